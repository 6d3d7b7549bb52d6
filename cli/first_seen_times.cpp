/*
 * Keeps first-seen times by source identity and row key. Remember replaces one source's times
 * whole; the function Lookup returns reads them, both under mutex_.
 */
#include "cli/first_seen_times.h"

#include "history/history.h"

namespace harvester {

void FirstSeenTimes::Remember(const std::string& identity, const std::vector<HarvestedRow>& rows,
                              const std::vector<std::chrono::system_clock::time_point>& firstSeen) {
  std::map<std::string, FeedTime> times;
  // The shorter vector ends the loop, and of rows with equal keys the last one's time stays.
  for (std::size_t i = 0; i < rows.size() && i < firstSeen.size(); ++i)
    times[HistoryKey(rows[i])] = std::chrono::floor<std::chrono::seconds>(firstSeen[i]);
  // Built first, so the lock covers only the replacement.
  const std::lock_guard lock(mutex_);
  times_[identity] = std::move(times);
}

FirstSeenLookup FirstSeenTimes::Lookup() const {
  return [this](const FeedSource& source, const HarvestedRow& row) -> std::optional<FeedTime> {
    const std::lock_guard lock(mutex_);
    const auto rowsOfSource = times_.find(source.identity);
    if (rowsOfSource == times_.end()) return std::nullopt;
    const auto time = rowsOfSource->second.find(HistoryKey(row));
    if (time == rowsOfSource->second.end()) return std::nullopt;
    return time->second;
  };
}

}  // namespace harvester
