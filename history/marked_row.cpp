/*
 * Wraps harvested rows as not new and undated, and counts those flagged new.
 */
#include "history/marked_row.h"

#include <algorithm>

namespace harvester {

std::vector<MarkedRow> UnmarkedRows(std::vector<HarvestedRow> rows) {
  std::vector<MarkedRow> marked;
  marked.reserve(rows.size());
  // rows is the function's own vector, so its elements can be moved from.
  for (HarvestedRow& row : rows)
    marked.push_back({std::move(row), false, std::nullopt});
  return marked;
}

int NewCount(const std::vector<MarkedRow>& rows) {
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [](const MarkedRow& row) { return row.isNew; }));
}

}  // namespace harvester
