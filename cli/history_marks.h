#pragma once
// Recording a harvest's rows in the history and marking the new ones, for the harvest command.

#include <string>
#include <string_view>
#include <vector>

#include "cli/history_access.h"
#include "harvest/harvested_row.h"

namespace harvester {

struct SourceMarks {
  bool marked = false;      // the history took the run: isNew is meaningful
  std::vector<bool> isNew;  // one per row; all false when not marked or on a first run
  std::vector<HistoryClock::time_point> firstSeen;  // one per row when marked, else empty
};

// Records one source's finished run (rows not empty) and returns its marks for consumer (see
// History::Record; kNoConsumer marks nothing). Tells standard error, in one line, when the run
// cannot be marked and, when tellFirstRun, that a first run marks nothing. sourceLabel names the
// source in those lines.
SourceMarks RecordAndMark(const CliHistory& history, const std::string& identity,
                          const std::string& sourceLabel, const std::vector<HarvestedRow>& rows,
                          std::string_view consumer, bool tellFirstRun);

}  // namespace harvester
