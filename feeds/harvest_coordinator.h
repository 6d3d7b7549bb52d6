#pragma once
// The feed server's harvests: each source is harvested at most once per minimum interval however
// many readers ask, readers asking while a harvest runs share it, and the last good rows are kept
// for when a later harvest fails. At most kConcurrentHarvests run at once, on threads of their
// own; the others wait for their turn in the order they were asked for. Stopping cancels running
// harvests through their stop token and drops the waiting ones.
//
//   HarvestCoordinator coordinator(numbers, harvest, clock, 10min, onChange);
//   if (coordinator.StartDue(numbers)) { ...wait: onChange() is called when a harvest ends... }
//   coordinator.Snapshots(numbers)     the rows and causes as they stand
//
// Every member may be called from any thread; onChange is called without the lock held.

#include <chrono>
#include <cstdint>
#include <deque>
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
#include "history/marked_row.h"

namespace harvester {

// A finished harvest: how the run went, and its rows with when the history first saw each.
struct MarkedHarvest {
  MarkedHarvest() = default;
  // A run no history took: its rows, none dated. Implicit, so that a function giving a plain
  // run serves as a HarvestFunction.
  MarkedHarvest(HarvestResult run);

  HarvestResult result;  // its rows are in rows
  std::vector<MarkedRow> rows;
  // A failed run as a history keeps it, so that a restarted server goes on where it stopped:
  // the failing episode (its first failure and cause) and the source's latest good rows.
  std::optional<SourceFailure> episode;
  std::vector<MarkedRow> latestRows;
};

// Runs the source with that number to its end (RunHarvest) and records it; gives up early once
// stop is requested.
using HarvestFunction = std::function<MarkedHarvest(int number, std::stop_token stop)>;
using FeedClock = std::function<FeedTime()>;

// What is known about a source at one moment.
struct SourceSnapshot {
  int number = 0;
  std::shared_ptr<const std::vector<MarkedRow>> rows;  // the last good rows; null when none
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
  // As many harvests at once as `harvest all` runs.
  static constexpr std::size_t kConcurrentHarvests = 4;

  HarvestCoordinator(std::vector<int> numbers, HarvestFunction harvest, FeedClock clock,
                     std::chrono::seconds minInterval, std::function<void()> onChange = {});
  ~HarvestCoordinator();
  HarvestCoordinator(const HarvestCoordinator&) = delete;
  HarvestCoordinator& operator=(const HarvestCoordinator&) = delete;

  // Asks for a harvest of each source whose last one began at least the minimum interval ago;
  // true when any of them is still harvesting (running or waiting for its turn) afterwards.
  bool StartDue(const std::vector<int>& numbers);
  bool Harvesting(const std::vector<int>& numbers) const;
  // What is known about these sources (unknown numbers are left out), or about all of them.
  std::vector<SourceSnapshot> Snapshots(const std::vector<int>& numbers) const;
  std::vector<SourceSnapshot> Peek() const;

  // The sources now served: new numbers start empty, numbers gone are forgotten, and the
  // numbers in `changed` (another source under an old number) forget their rows.
  void SetNumbers(const std::vector<int>& numbers, const std::vector<int>& changed);

  // Cancels running harvests, drops waiting ones and waits for the threads; later calls start
  // nothing.
  void Stop();

 private:
  struct SourceState {
    bool harvesting = false;  // running or waiting for its turn
    std::shared_ptr<const std::vector<MarkedRow>> rows;
    FeedTime changedAt{};
    std::uint64_t generation = 0;
    std::optional<FeedTime> lastHarvest;
    std::string error;
    std::optional<SourceFailure> failure;
    std::optional<FeedTime> lastSuccess;
    std::optional<SourceFailure> lastError;
    std::uint64_t epoch = 0;  // changes when another source takes the number
  };
  struct Queued {
    int number;
    std::uint64_t epoch;
  };
  struct Worker {
    std::shared_ptr<bool> finished;  // guarded by mutex_
    std::jthread thread;
  };

  void StartIfDue(int number, SourceState& state);  // mutex_ held
  void Work(std::stop_token stop);                  // a worker: harvests from the queue
  void Finish(Queued harvest, MarkedHarvest run, bool cancelled);
  SourceSnapshot Snapshot(int number, const SourceState& state) const;  // mutex_ held
  void Changed() const;

  const HarvestFunction harvest_;
  const FeedClock clock_;
  const std::chrono::seconds minInterval_;
  const std::function<void()> onChange_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::map<int, SourceState> sources_;
  std::uint64_t nextEpoch_ = 0;
  std::deque<Queued> queue_;  // harvests waiting for their turn
  std::size_t liveWorkers_ = 0;
  std::list<Worker> workers_;
};

}  // namespace harvester
