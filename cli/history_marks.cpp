/*
 * Records one source's rows and turns the answer into marks that run parallel to those rows.
 * Trouble with the history costs only the marks: it is told on standard error and the caller still
 * gets a usable result.
 */
#include "cli/history_marks.h"

#include <iostream>

namespace harvester {

SourceMarks RecordAndMark(const CliHistory& history, const std::string& identity,
                          const std::string& sourceLabel, const std::vector<HarvestedRow>& rows,
                          std::string_view consumer, bool tellFirstRun) {
  SourceMarks marks;
  // Sized before the first return, so a caller may index isNew by row on every path.
  marks.isNew.assign(rows.size(), false);
  if (!history.history) return marks;

  const RecordResult result =
      history.history->Record(identity, rows, HistoryClock::now(), consumer);
  if (!result.recorded) {
    std::cerr << "activity-harvester-cli: history: " << result.error << "; new activities of "
              << sourceLabel << " are not marked this time\n";
    return marks;
  }
  marks.marked = true;
  for (const RowMark& row : result.rows)
    marks.firstSeen.push_back(row.firstSeen);
  // A first run counts as marked and has its firstSeen times, yet isNew stays all false.
  if (result.firstRun) {
    if (tellFirstRun) {
      std::cerr << "activity-harvester-cli: history: first run of " << sourceLabel
                << (consumer == kCliConsumer ? std::string()
                                             : " for \"" + std::string(consumer) + "\"")
                << ": its " << rows.size() << " activities are recorded and none is marked new\n";
    }
    return marks;
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    marks.isNew[i] = result.rows[i].isNew;
  return marks;
}

}  // namespace harvester
