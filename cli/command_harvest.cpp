// harvest N|NAME|all: runs sources to their end and prints their rows; all runs several at once.
#include <algorithm>
#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/feed_output.h"
#include "cli/harvest_new_rows.h"
#include "cli/harvest_output.h"
#include "cli/history_access.h"
#include "cli/run_source.h"
#include "cli/terminal.h"

namespace harvester {
namespace {

// A source's rows, and what it has to say on standard error.
struct SourceReport {
  HarvestResult result;
  std::string messages;
};

SourceReport RunSource(const ActivitySource& source, bool oneOfAll, bool explain, bool progress) {
  HarvestRequest request;
  request.source = source;
  SourceReport report{progress ? RunWithProgress(std::move(request)) : RunHarvest(request), {}};
  std::ostringstream messages;
  ReportEmptyResult(source, report.result, oneOfAll, messages);
  if (explain) {
    ReportDiagnosis(source, report.result, messages);
  } else if (report.result.diagnosis.rowsCapped) {
    messages << SourceLabel(source) << ": " << RowCapText() << '\n';
  }
  report.messages = messages.str();
  return report;
}

// At most this many sources download at once, to be polite to a site that serves several.
constexpr std::size_t kParallelSources = 4;

// Every chosen source, several at a time; the reports stand in source order, as one after
// another would give them.
std::vector<SourceReport> RunAll(const std::vector<const ActivitySource*>& sources, bool explain) {
  std::vector<SourceReport> reports(sources.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < sources.size();)
      reports[i] = RunSource(*sources[i], true, explain, false);
  };
  std::vector<std::thread> helpers;
  for (std::size_t k = 1; k < std::min(kParallelSources, sources.size()); ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer at once; this thread still takes every source left
    }
  }
  work();
  for (std::thread& helper : helpers)
    helper.join();
  return reports;
}

}  // namespace

int RunHarvestCommand(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("harvest needs a source (a number or a name) or \"all\"");
  const bool all = args[0] == "all";
  std::string format = "tsv";
  bool explain = false;
  bool onlyNew = false;
  std::string consumer(kCliConsumer);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--new") {
      onlyNew = true;
    } else if (args[i] == "--as" && i + 1 < args.size()) {
      consumer = args[++i];
      if (!IsConsumerName(consumer)) return UsageError(ConsumerNameRule());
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

  std::vector<SourceReport> reports;
  if (all) {
    const bool terminal = StandardErrorIsTerminal();
    if (terminal) std::cerr << "Downloading every source ..." << std::flush;
    reports = RunAll(chosen, explain);
    if (terminal) std::cerr << "\r\x1b[K" << std::flush;
  } else {
    reports.push_back(RunSource(*chosen.front(), false, explain, true));
  }
  std::vector<SourceRows> results;
  bool anyFailed = false;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    std::cerr << reports[i].messages;
    const bool failed = HarvestFailed(reports[i].result);
    anyFailed = anyFailed || failed;
    std::string cause = CauseText(reports[i].result);
    results.push_back({chosen[i]->position, UnmarkedRows(std::move(reports[i].result.rows)), failed,
                       std::move(cause)});
  }
  // A feed's reader keeps its own read state: a feed marks nothing, unless --new asks for it.
  const bool feed = format == "atom" || format == "rss";
  HistoryRecorder history(CliHistoryFile());
  const int newRowsStatus =
      MarkNewRows(results, chosen, history, feed && !onlyNew ? kNoConsumer : consumer, onlyNew,
                  onlyNew || format == "json");
  if (feed) {
    PrintFeed(results, all, format == "atom" ? FeedFormat::Atom : FeedFormat::Rss, history);
  } else if (format == "json") {
    PrintJson(results, all);
  } else {
    PrintTsv(results, all);
  }
  if (anyFailed) return kExitSourceFailed;
  if (onlyNew) return newRowsStatus;
  for (const auto& result : results) {
    if (!result.rows.empty()) return kExitOk;
  }
  return kExitNoRows;
}

}  // namespace harvester
