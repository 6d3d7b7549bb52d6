// feeds [--opml] [--base URL | --exec]: every source's feed address, or an OPML list of them for
// a reader's import.
#include <iostream>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/output_format.h"
#include "feeds/feed_address.h"
#include "feeds/opml_writer.h"
#include "text/codepage.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// One shell word: the reader runs an exec: feed through the shell, so a name holding quotes or
// "$" must stay one argument.
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string FeedAddress(const ActivitySource& source, const std::string& base, bool exec) {
  if (exec) {
    return "exec:activity-harvester-cli harvest " + ShellWord(source.slug) + " --format atom";
  }
  return base + SlugFeedPath(source.slug, FeedFormat::Atom);
}

}  // namespace

int RunFeedsCommand(const std::vector<std::string>& args) {
  bool opml = false;
  bool exec = false;
  std::string base(kDefaultFeedBase);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--opml") {
      opml = true;
    } else if (args[i] == "--exec") {
      exec = true;
    } else if (args[i] == "--base" && i + 1 < args.size()) {
      base = args[++i];
      while (base.ends_with('/'))
        base.pop_back();
      if (!IsHttpAddress(base)) return UsageError("--base must be an http or https address");
    } else {
      return UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  const SourceList& list = CliSources();
  if (!opml) {
    for (const ActivitySource& source : list.Sources()) {
      std::cout << source.position << '\t' << TerminalText(source.slug) << '\t'
                << TerminalText(FeedAddress(source, base, exec)) << '\n';
    }
    return kExitOk;
  }
  std::vector<OpmlFeed> feeds;
  for (const ActivitySource& source : list.Sources()) {
    feeds.push_back(
        {source.Name(), GbkToUtf8(ListingAddress(source)), FeedAddress(source, base, exec)});
  }
  std::cout << WriteOpml("Activity harvester feeds", feeds);
  return kExitOk;
}

}  // namespace harvester
