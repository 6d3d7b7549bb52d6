/*
 * Sends each source's rows through the history recorder and puts the marked rows it returns in
 * their place, dropping those not new when onlyNew is set. results and sources run in parallel:
 * entry s of one belongs to entry s of the other. Trouble with the history is told on standard
 * error and does not stop the remaining sources.
 */
#include "cli/harvest_new_rows.h"

#include <iostream>

#include "cli/commands.h"
#include "cli/run_source.h"

namespace harvester {
namespace {

bool AnyRows(const std::vector<SourceRows>& results) {
  for (const SourceRows& result : results) {
    if (!result.rows.empty()) return true;
  }
  return false;
}

// Strips the marks, since Record takes plain rows, and leaves the given vector empty until the
// caller refills it.
std::vector<HarvestedRow> TakeRows(std::vector<MarkedRow>& marked) {
  std::vector<HarvestedRow> rows;
  rows.reserve(marked.size());
  for (MarkedRow& row : marked)
    rows.push_back(std::move(row.row));
  marked.clear();
  return rows;
}

}  // namespace

int MarkNewRows(std::vector<SourceRows>& results, const std::vector<const ActivitySource*>& sources,
                HistoryRecorder& history, std::string_view consumer, bool onlyNew,
                bool tellFirstRun) {
  // A run without rows records nothing, so it needs no history file either.
  if (!AnyRows(results)) return kExitNoRows;

  const char* const unusable = onlyNew ? "; --new cannot tell new activities from old\n"
                                       : "; new activities are not marked this time\n";
  // Told once before the loop, whose Off case stays silent. Without onlyNew an history switched
  // off is no trouble and goes unmentioned.
  if (history.Off() && onlyNew) {
    std::cerr << "activity-harvester-cli: history: the history is off "
                 "(HARVESTER_HISTORY_FILE=off)"
              << unusable;
  }
  bool toldUnopened = false;
  bool anyNew = false;
  bool anyUnmarked = false;
  for (std::size_t s = 0; s < results.size(); ++s) {
    SourceRows& result = results[s];
    if (result.rows.empty()) continue;
    const ActivitySource& source = *sources[s];
    RecordedRun run = history.Record(source.identity, TakeRows(result.rows), consumer);
    if (!run.notice.empty()) std::cerr << "activity-harvester-cli: " << run.notice << '\n';
    switch (run.state) {
      case MarkState::Off:
      case MarkState::Marked:
        break;
      case MarkState::Unopened:
        // The same error would come up for each source, so only the first prints it.
        if (!toldUnopened)
          std::cerr << "activity-harvester-cli: history: " << run.error << unusable;
        toldUnopened = true;
        break;
      case MarkState::Unrecorded:
        std::cerr << "activity-harvester-cli: history: " << run.error << "; new activities of "
                  << SourceLabel(source) << " are not marked this time\n";
        break;
      case MarkState::FirstRun:
        // Leaves the switch, not the loop: the rows are still taken over below.
        if (!tellFirstRun) break;
        std::cerr << "activity-harvester-cli: history: first run of " << SourceLabel(source)
                  << (consumer == kCliConsumer ? std::string()
                                               : " for \"" + std::string(consumer) + "\"")
                  << ": its " << run.rows.size()
                  << " activities are recorded and none is marked new\n";
        break;
    }
    anyUnmarked = anyUnmarked || !run.Recorded();
    result.rows = std::move(run.rows);
    if (!onlyNew) continue;
    std::erase_if(result.rows, [](const MarkedRow& row) { return !row.isNew; });
    anyNew = anyNew || !result.rows.empty();
  }
  // New rows of one source outweigh a history failure of another. Without any, the failure
  // decides, so that "nothing new" is not reported when it could not be known.
  if (anyNew) return kExitOk;
  return anyUnmarked ? kExitNoHistory : kExitNoRows;
}

}  // namespace harvester
