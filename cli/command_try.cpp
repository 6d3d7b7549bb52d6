// try PAGE|URL: runs one rule on a saved page (or one fetched now), prints the rows and a
// diagnosis.
#include <iostream>
#include <optional>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/harvest_output.h"
#include "cli/output_format.h"
#include "cli/run_source.h"
#include "cli/saved_page.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// An empty string means the option was not given, so --source "" counts as no --source at all.
struct TryOptions {
  std::string page;
  std::string source;  // --source N|NAME
  std::string rule;    // --rule FILE
  std::string name;    // --name NAME
  std::string save;    // --save FILE: keep a fetched page
  bool json = false;
};

// The options, or the usage error's exit status.
std::optional<TryOptions> ParseOptions(const std::vector<std::string>& args, int& status) {
  TryOptions options;
  // Set once for every early return below, each of which prints through UsageError and ignores the
  // status it returns.
  status = kExitUsage;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // False for the last argument: an option there without its value matches no branch above the
    // unknown-option one and is reported by it.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--source" && hasValue) {
      options.source = args[++i];
    } else if (arg == "--rule" && hasValue) {
      options.rule = args[++i];
    } else if (arg == "--name" && hasValue) {
      options.name = args[++i];
    } else if (arg == "--save" && hasValue) {
      options.save = args[++i];
    } else if (arg == "--format" && hasValue) {
      const std::string& format = args[++i];
      if (format != "tsv" && format != "json") {
        UsageError("unknown format \"" + format + "\"");
        return std::nullopt;
      }
      options.json = format == "json";
    } else if (arg.starts_with("--") || !options.page.empty()) {
      // Also reached by a second page, since only one can be tried at a time.
      UsageError("unknown option \"" + arg + "\"");
      return std::nullopt;
    } else {
      options.page = arg;
    }
  }
  if (options.page.empty()) {
    UsageError("try needs a saved page or an address");
    return std::nullopt;
  }
  if (!options.save.empty() && !IsHttpAddress(options.page)) {
    UsageError("--save keeps a page fetched from an address");
    return std::nullopt;
  }
  // The two tests are equal when both options are missing or both are given, so exactly one of
  // them passes.
  if (options.source.empty() == options.rule.empty()) {
    UsageError("try needs either --source N|NAME or --rule FILE");
    return std::nullopt;
  }
  if (!options.name.empty() && options.rule.empty()) {
    UsageError("--name picks a source of a --rule file");
    return std::nullopt;
  }
  return options;
}

// The source a --rule file names: the one called name, or its only one.
std::optional<ActivitySource> RuleSource(const TryOptions& options, int& status) {
  // Problems are printed but do not end the command: a rule that could be read is still tried
  // beside a broken one.
  SourcesFileContent content = ReadSourcesFile(options.rule, /*mustExist=*/true);
  for (const SourcesProblem& problem : content.problems)
    std::cerr << "activity-harvester-cli: " << TerminalText(ProblemText(problem)) << '\n';
  for (FileRule& rule : content.rules) {
    // Without --name the file must hold exactly one rule; with it the first rule of that name
    // wins. A rule is moved from only when the function returns it, so the names listed further
    // down are intact.
    if (options.name.empty() ? content.rules.size() == 1 : rule.name == options.name)
      return FileSource(std::move(rule), 0);
  }
  // Reached only when no rule was picked. The message then depends on why: no rules at all, none
  // with the given name, or several and no name to choose by.
  status = kExitSourcesProblem;
  std::cerr << "activity-harvester-cli: " << options.rule;
  if (content.rules.empty()) {
    std::cerr << " has no usable source";
    if (!options.name.empty())
      std::cerr << " (looked for \"" << TerminalText(options.name) << "\")";
    std::cerr << '\n';
    return std::nullopt;
  }
  if (!options.name.empty()) {
    std::cerr << " has no usable source \"" << TerminalText(options.name) << "\"; its sources:";
  } else {
    std::cerr << " has several sources; pick one with --name:";
  }
  for (const FileRule& rule : content.rules)
    std::cerr << " \"" << TerminalText(rule.name) << '"';
  std::cerr << '\n';
  return std::nullopt;
}

// The row from which cells may belong to other rows, as it came out, for the rule's writer to
// compare with the page.
void ReportMispairedRow(const char* cell, int row, const std::vector<HarvestedRow>& rows) {
  // Rows count from 1, so row 3 is rows[2]. A number below 1 or past the last row prints nothing.
  if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return;
  const HarvestedRow& shown = rows[static_cast<std::size_t>(row) - 1];
  std::cerr << "first row whose title and " << cell
            << " lie farther apart in the page than the others': " << row << '\t'
            << TerminalText(shown.title) << '\t' << TerminalText(shown.date) << '\t'
            << TerminalText(shown.link) << '\n';
}

}  // namespace

// Rows go to standard output, while the diagnosis, the mispaired rows and the cause go to standard
// error, so the rows can be piped on their own.
int RunTryCommand(const std::vector<std::string>& args) {
  int status = kExitUsage;
  const std::optional<TryOptions> options = ParseOptions(args, status);
  if (!options) return status;

  std::optional<ActivitySource> source;
  if (!options->rule.empty()) {
    source = RuleSource(*options, status);
    if (!source) return status;
  } else if (const ActivitySource* listed = CliSources().Find(options->source)) {
    // A copy, so that a listed source and one from a --rule file are handled alike from here on.
    source = *listed;
  } else {
    return UsageError("there is no source \"" + options->source + "\" (see the sources command)");
  }

  HarvestRequest request;
  request.source = *source;
  std::optional<FetchedPage> page = LoadPage(options->page);
  // No page at all ends the command. A page that carries an error goes on, so that the run still
  // yields a diagnosis.
  if (!page) return kExitUsage;
  // Must come before the body is moved into the request below. A page with an error is not saved.
  if (!options->save.empty() && page->error.empty()) SavePage(options->save, page->body);
  request.savedPage = std::move(page->body);
  request.savedPageUrl = std::move(page->finalUrl);
  request.savedPageContentType = std::move(page->contentType);
  HarvestResult result = RunWithProgress(std::move(request));
  // With a failed fetch the run had no proper page to read, so the fetch's own error replaces
  // whatever cause the run gave. The error was not moved out of page with the other fields and is
  // still readable.
  if (!page->error.empty() && result.rows.empty()) {
    result.cause = EmptyCause::RequestFailed;
    result.detail = page->error;
  }
  std::cerr << DiagnosisText(result.diagnosis);
  // Both reports read result.rows and so have to precede the move into results below.
  ReportMispairedRow("date", result.diagnosis.datesOffFrom, result.rows);
  ReportMispairedRow("link", result.diagnosis.linksOffFrom, result.rows);
  if (result.rows.empty() && result.cause != EmptyCause::None)
    std::cerr << "cause: " << CauseText(result) << '\n';
  // One element, always, which is why front() needs no check at the end. The rows are unmarked
  // because this command never consults the history.
  const std::vector<SourceRows> results = {
      {source->position, UnmarkedRows(std::move(result.rows)), false, {}}};
  if (options->json) {
    PrintJson(results, false);
  } else {
    PrintTsv(results, false);
  }
  return results.front().rows.empty() ? kExitNoRows : kExitOk;
}

}  // namespace harvester
