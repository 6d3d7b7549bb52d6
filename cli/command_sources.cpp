// sources: the list of sources, one line each; with --verbose, where each comes from; with
// --show N|NAME, one source's rule as a sources-file table.
#include <iostream>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/output_format.h"
#include "harvest/source_toml.h"

namespace harvester {
namespace {

// Replaced and File read source.rule without a test, so a source of either origin must have a
// rule. A built-in one returns before rule is touched. The result looks like "replaced by
// my.toml:12" or "my.toml:12".
std::string OriginText(const ActivitySource& source) {
  switch (source.Origin()) {
    case SourceOrigin::BuiltIn:
      return "built-in";
    case SourceOrigin::Replaced:
      return "replaced by " + source.rule->file + ":" + std::to_string(source.rule->line);
    case SourceOrigin::File:
      break;
  }
  return source.rule->file + ":" + std::to_string(source.rule->line);
}

}  // namespace

int RunSourcesCommand(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--show") {
    if (args.size() != 2) return UsageError("sources --show takes one source's number or name");
    const ActivitySource* source = CliSources().Find(args[1]);
    if (source == nullptr)
      return UsageError("there is no source \"" + args[1] + "\" (see the sources command)");
    std::cout << SourceTableToml(RuleOfSource(*source));
    return kExitOk;
  }
  // True only when --verbose is the sole argument; any other combination falls to the usage error
  // below.
  const bool verbose = args.size() == 1 && args[0] == "--verbose";
  if (!args.empty() && !verbose) return UsageError("sources takes only --verbose");
  const SourceList& list = CliSources();
  for (const ActivitySource& source : list.Sources()) {
    std::cout << source.position << '\t' << TerminalText(source.Name());
    if (verbose) {
      // A source with a rule shows the address as its rule writes it; one without shows its
      // listing address.
      std::cout << '\t' << TerminalText(OriginText(source)) << '\t'
                << (source.rule ? TerminalText(source.rule->url)
                                : TerminalField(ListingAddress(source)));
    }
    std::cout << '\n';
  }
  // Problems in the sources files do not hold back the list: it is printed in full first, and only
  // the status reports them.
  return list.Problems().empty() ? kExitOk : kExitSourcesProblem;
}

}  // namespace harvester
