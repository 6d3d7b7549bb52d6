#include "cli/harvest_new_rows.h"

#include <chrono>
#include <iostream>

#include "cli/commands.h"
#include "cli/history_marks.h"
#include "cli/run_source.h"

namespace harvester {
namespace {

bool AnyRows(const std::vector<SourceRows>& results) {
  for (const SourceRows& result : results) {
    if (!result.rows.empty()) return true;
  }
  return false;
}

}  // namespace

int MarkNewRows(std::vector<SourceRows>& results, const std::vector<const ActivitySource*>& sources,
                std::string_view consumer, bool onlyNew, bool tellFirstRun) {
  for (SourceRows& result : results)
    result.isNew.assign(result.rows.size(), false);
  // A run without rows records nothing, so it needs no history file either.
  if (!AnyRows(results)) return kExitNoRows;

  const CliHistory history = OpenCliHistory();
  if (!history.history && (onlyNew || !history.off)) {
    std::cerr << "activity-harvester-cli: history: " << history.error
              << (onlyNew ? "; --new cannot tell new activities from old\n"
                          : "; new activities are not marked this time\n");
  }

  bool anyNew = false;
  bool anyUnmarked = false;
  for (std::size_t s = 0; s < results.size(); ++s) {
    SourceRows& result = results[s];
    if (result.rows.empty()) continue;
    const ActivitySource& source = *sources[s];
    const SourceMarks marks = RecordAndMark(history, source.identity, SourceLabel(source),
                                            result.rows, consumer, tellFirstRun);
    result.isNew = marks.isNew;
    result.firstSeen = marks.firstSeen;
    anyUnmarked = anyUnmarked || !marks.marked;
    if (!onlyNew) continue;
    std::vector<HarvestedRow> kept;
    std::vector<std::chrono::system_clock::time_point> keptFirstSeen;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
      if (!marks.isNew[i]) continue;
      kept.push_back(std::move(result.rows[i]));
      keptFirstSeen.push_back(marks.firstSeen[i]);
    }
    result.rows = std::move(kept);
    result.firstSeen = std::move(keptFirstSeen);
    result.isNew.assign(result.rows.size(), true);
    anyNew = anyNew || !result.rows.empty();
  }
  if (anyNew) return kExitOk;
  return anyUnmarked ? kExitNoHistory : kExitNoRows;
}

}  // namespace harvester
