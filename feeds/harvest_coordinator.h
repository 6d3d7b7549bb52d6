#pragma once
// The feed server's harvests: each source is harvested at most once per minimum interval however
// many readers ask, readers asking while a harvest runs share it, and the last good rows are kept
// for when a later harvest fails. Harvests run on threads of their own and are cancelled through
// their stop token when the coordinator stops.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "feeds/feed_model.h"
#include "harvest/harvest_request.h"
#include "harvest/harvested_row.h"

namespace harvester {

// Runs the source with that number to its end (RunHarvest); gives up early once stop is
// requested.
using HarvestFunction = std::function<HarvestResult(int number, std::stop_token stop)>;
using FeedClock = std::function<FeedTime()>;

// What is known about a source at one moment.
struct SourceSnapshot {
  int number = 0;
  std::shared_ptr<const std::vector<HarvestedRow>> rows;  // the last good rows; null when none
  FeedTime changedAt{};          // when the last good rows first came (they may have come again)
  std::uint64_t generation = 0;  // changes whenever the rows change
  std::optional<FeedTime> lastHarvest;  // when the last harvest started, if any
  std::string error;  // why the rows are not fresh: the last harvest failed or still runs
  std::optional<SourceFailure> failure;    // the latest finished harvest failed: since when, why
  std::optional<FeedTime> lastSuccess;     // when the last harvest with rows ended
  std::optional<SourceFailure> lastError;  // the last failed harvest (since: when it ended)
};

class HarvestCoordinator {
 public:
  HarvestCoordinator(std::vector<int> numbers, HarvestFunction harvest, FeedClock clock,
                     std::chrono::seconds minInterval);
  ~HarvestCoordinator();
  HarvestCoordinator(const HarvestCoordinator&) = delete;
  HarvestCoordinator& operator=(const HarvestCoordinator&) = delete;

  // Starts a harvest of each source whose last one began at least the minimum interval ago,
  // then waits until none of them is harvesting, wait has passed or the coordinator stops.
  // Unknown numbers are left out of the result.
  std::vector<SourceSnapshot> Fetch(const std::vector<int>& numbers,
                                    std::chrono::milliseconds wait);
  // What is known, without harvesting or waiting.
  std::vector<SourceSnapshot> Peek() const;

  // Cancels running harvests and waits for their threads; later fetches start nothing.
  void Stop();

 private:
  struct SourceState {
    bool harvesting = false;
    std::shared_ptr<const std::vector<HarvestedRow>> rows;
    FeedTime changedAt{};
    std::uint64_t generation = 0;
    std::optional<FeedTime> lastHarvest;
    std::string error;
    std::optional<SourceFailure> failure;
    std::optional<FeedTime> lastSuccess;
    std::optional<SourceFailure> lastError;
  };
  struct HarvestThread {
    std::shared_ptr<bool> finished;  // guarded by mutex_
    std::jthread thread;
  };

  void StartIfDue(int number, SourceState& state);  // mutex_ held
  void Finish(int number, HarvestResult result, bool cancelled);
  SourceSnapshot Snapshot(int number, const SourceState& state) const;  // mutex_ held

  const HarvestFunction harvest_;
  const FeedClock clock_;
  const std::chrono::seconds minInterval_;
  std::stop_source stopping_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<int, SourceState> sources_;
  std::list<HarvestThread> threads_;
};

}  // namespace harvester
