#include "feeds/harvest_coordinator.h"

#include <algorithm>

namespace harvester {
namespace {

bool SameRows(const std::vector<HarvestedRow>& a, const std::vector<HarvestedRow>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(), [](const HarvestedRow& x, const HarvestedRow& y) {
        return x.number == y.number && x.title == y.title && x.date == y.date && x.link == y.link;
      });
}

}  // namespace

HarvestCoordinator::HarvestCoordinator(std::vector<int> numbers, HarvestFunction harvest,
                                       FeedClock clock, std::chrono::seconds minInterval)
    : harvest_(std::move(harvest)), clock_(std::move(clock)), minInterval_(minInterval) {
  for (int number : numbers)
    sources_[number];
}

HarvestCoordinator::~HarvestCoordinator() {
  Stop();
}

void HarvestCoordinator::StartIfDue(int number, SourceState& state) {
  if (state.harvesting || stopping_.stop_requested()) return;
  const FeedTime now = clock_();
  if (state.lastHarvest && now - *state.lastHarvest < minInterval_) return;
  state.harvesting = true;
  state.lastHarvest = now;
  // Threads of finished harvests are joined here, so they never pile up.
  std::erase_if(threads_, [](const HarvestThread& thread) { return *thread.finished; });
  auto finished = std::make_shared<bool>(false);
  threads_.push_back({finished, std::jthread([this, number, finished](std::stop_token stop) {
                        HarvestResult result;
                        try {
                          result = harvest_(number, stop);
                        } catch (...) {
                          result.emptyCause = "the harvest failed unexpectedly";
                        }
                        const bool stopped = result.stopped || stop.stop_requested();
                        Finish(number, std::move(result), stopped);
                        std::lock_guard lock(mutex_);
                        *finished = true;
                      })});
}

void HarvestCoordinator::Finish(int number, HarvestResult result, bool cancelled) {
  {
    std::lock_guard lock(mutex_);
    SourceState& state = sources_.at(number);
    state.harvesting = false;
    if (cancelled) {
      state.error = "the harvest was cancelled";
    } else if (result.rows.empty()) {
      state.error = result.emptyCause.empty() ? "no activity found" : result.emptyCause;
      if (HarvestFailed(result)) {
        const FeedTime now = clock_();
        state.lastError = SourceFailure{now, state.error};
        // A failing episode starts once: its entry keeps its id until a good harvest.
        if (!state.failure) {
          state.failure = state.lastError;
          ++state.generation;
        }
      }
    } else {
      state.error.clear();
      state.lastSuccess = clock_();
      if (state.failure) {
        state.failure.reset();
        ++state.generation;
      }
      if (!state.rows || !SameRows(*state.rows, result.rows)) {
        state.rows = std::make_shared<const std::vector<HarvestedRow>>(std::move(result.rows));
        state.changedAt = clock_();
        ++state.generation;
      }
    }
  }
  changed_.notify_all();
}

SourceSnapshot HarvestCoordinator::Snapshot(int number, const SourceState& state) const {
  SourceSnapshot snapshot{number,           state.rows,        state.changedAt,
                          state.generation, state.lastHarvest, state.error,
                          state.failure,    state.lastSuccess, state.lastError};
  if (state.harvesting) {
    snapshot.error = state.rows ? "a new harvest is still running" : "the harvest is still running";
  }
  return snapshot;
}

std::vector<SourceSnapshot> HarvestCoordinator::Fetch(const std::vector<int>& numbers,
                                                      std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  for (int number : numbers) {
    const auto state = sources_.find(number);
    if (state != sources_.end()) StartIfDue(number, state->second);
  }
  const auto noneHarvesting = [&] {
    return std::none_of(numbers.begin(), numbers.end(), [&](int number) {
      const auto state = sources_.find(number);
      return state != sources_.end() && state->second.harvesting;
    });
  };
  changed_.wait_until(lock, stopping_.get_token(), deadline, noneHarvesting);
  std::vector<SourceSnapshot> snapshots;
  for (int number : numbers) {
    const auto state = sources_.find(number);
    if (state != sources_.end()) snapshots.push_back(Snapshot(number, state->second));
  }
  return snapshots;
}

std::vector<SourceSnapshot> HarvestCoordinator::Peek() const {
  std::lock_guard lock(mutex_);
  std::vector<SourceSnapshot> snapshots;
  for (const auto& [number, state] : sources_)
    snapshots.push_back(Snapshot(number, state));
  return snapshots;
}

void HarvestCoordinator::Stop() {
  std::list<HarvestThread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_.request_stop();
    threads.swap(threads_);
  }
  changed_.notify_all();
  for (HarvestThread& thread : threads)
    thread.thread.request_stop();
  threads.clear();  // joins
}

}  // namespace harvester
