#pragma once
// A harvested row with what the history says of it: the type every front end shows or serves.

#include <chrono>
#include <optional>
#include <vector>

#include "harvest/harvested_row.h"

namespace harvester {

using HistoryClock = std::chrono::system_clock;

struct MarkedRow {
  HarvestedRow row;
  bool isNew = false;  // the consumer that recorded the run had not shown it before
  // When the history first recorded the row (the run's time for a new one); none when the
  // history did not take the run.
  std::optional<HistoryClock::time_point> firstSeen;
};

// Rows no history has looked at: none new, no first-seen time.
std::vector<MarkedRow> UnmarkedRows(std::vector<HarvestedRow> rows);

int NewCount(const std::vector<MarkedRow>& rows);

}  // namespace harvester
