// harvest N|NAME|all: runs sources to their end and prints their rows.
#include <iostream>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/feed_output.h"
#include "cli/harvest_new_rows.h"
#include "cli/harvest_output.h"
#include "cli/run_source.h"

namespace harvester {

int RunHarvestCommand(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("harvest needs a source (a number or a name) or \"all\"");
  const bool all = args[0] == "all";
  std::string format = "tsv";
  bool explain = false;
  bool onlyNew = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--new") {
      onlyNew = true;
    } else if (args[i] == "--format" && i + 1 < args.size()) {
      format = args[++i];
      if (format != "tsv" && format != "json" && format != "atom" && format != "rss") {
        return UsageError("unknown format \"" + format + "\"");
      }
    } else if (args[i] == "--explain") {
      explain = true;
    } else {
      return UsageError("unknown option \"" + args[i] + "\"");
    }
  }
  const SourceList& list = CliSources();
  std::vector<const ActivitySource*> chosen;
  if (all) {
    for (const ActivitySource& source : list.Sources())
      chosen.push_back(&source);
  } else if (const ActivitySource* source = list.Find(args[0])) {
    chosen.push_back(source);
  } else {
    return UsageError("there is no source \"" + args[0] + "\" (see the sources command)");
  }

  std::vector<SourceRows> results;
  for (const ActivitySource* source : chosen) {
    HarvestRequest request;
    request.source = *source;
    HarvestResult result = RunWithProgress(std::move(request));
    ReportEmptyResult(*source, result, all);
    if (explain) ReportDiagnosis(*source, result);
    results.push_back({source->position, std::move(result.rows), {}});
  }
  const int newRowsStatus = MarkNewRows(results, chosen, onlyNew, onlyNew || format == "json");
  if (format == "atom" || format == "rss") {
    PrintFeed(results, all, format == "atom" ? FeedFormat::Atom : FeedFormat::Rss);
  } else if (format == "json") {
    PrintJson(results, all);
  } else {
    PrintTsv(results, all);
  }
  if (onlyNew) return newRowsStatus;
  for (const auto& result : results) {
    if (!result.rows.empty()) return kExitOk;
  }
  return kExitNoRows;
}

}  // namespace harvester
