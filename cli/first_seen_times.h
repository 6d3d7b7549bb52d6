#pragma once
// When the history first saw each row of a source's latest recorded run: the time a feed entry
// carries, so that an activity keeps its time from one feed to the next.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "feeds/feed_builder.h"
#include "harvest/harvested_row.h"

namespace harvester {

class FirstSeenTimes {
 public:
  // Replaces what is known of the source's rows; firstSeen holds one time per row.
  void Remember(const std::string& identity, const std::vector<HarvestedRow>& rows,
                const std::vector<std::chrono::system_clock::time_point>& firstSeen);

  // The feeds' lookup, safe from any thread; this object must outlive it.
  FirstSeenLookup Lookup() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, FeedTime>> times_;  // identity, row key
};

}  // namespace harvester
