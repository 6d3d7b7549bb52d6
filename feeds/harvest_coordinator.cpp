/*
 * Queues harvests by source number, runs them on worker threads and keeps what each source last
 * yielded. StartDue queues the due numbers through StartIfDue; Work takes them out, calls the
 * harvest function without the lock and hands the outcome to Finish, which updates the source's
 * state. Snapshots and Peek copy that state out. mutex_ guards the sources, the queue and the
 * worker list, and the epoch a queued harvest carries is compared with the source's before its
 * outcome is stored.
 */
#include "feeds/harvest_coordinator.h"

#include <algorithm>

namespace harvester {
namespace {

// Order counts, and the marks around the rows do not: a run that differs only in its marks is the
// same feed.
bool SameRows(const std::vector<MarkedRow>& a, const std::vector<MarkedRow>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const MarkedRow& markedX, const MarkedRow& markedY) {
                      const HarvestedRow& x = markedX.row;
                      const HarvestedRow& y = markedY.row;
                      return x.number == y.number && x.title == y.title && x.date == y.date &&
                             x.link == y.link;
                    });
}

}  // namespace

// Relies on result being declared before rows in the struct: result is built first, then its rows
// are moved on.
MarkedHarvest::MarkedHarvest(HarvestResult run)
    : result(std::move(run)), rows(UnmarkedRows(std::move(result.rows))) {
  result.rows.clear();
}

HarvestCoordinator::HarvestCoordinator(std::vector<int> numbers, HarvestFunction harvest,
                                       FeedClock clock, std::chrono::seconds minInterval,
                                       std::function<void()> onChange)
    : harvest_(std::move(harvest)),
      clock_(std::move(clock)),
      minInterval_(minInterval),
      onChange_(std::move(onChange)) {
  for (int number : numbers)
    sources_[number];
}

HarvestCoordinator::~HarvestCoordinator() {
  Stop();
}

void HarvestCoordinator::Changed() const {
  if (onChange_) onChange_();
}

void HarvestCoordinator::StartIfDue(int number, SourceState& state) {
  if (state.harvesting || stopping_) return;
  const FeedTime now = clock_();
  if (state.lastHarvest && now - *state.lastHarvest < minInterval_) return;
  state.harvesting = true;
  // The interval counts from queueing, not from the end, and a failed run uses it up too. With 600
  // s, a request 599 s later starts nothing and one at 600 s does.
  state.lastHarvest = now;
  queue_.push_back({number, state.epoch});
  if (liveWorkers_ >= kConcurrentHarvests) return;
  // Threads of finished workers are joined here, so they never pile up.
  std::erase_if(workers_, [](const Worker& worker) { return *worker.finished; });
  ++liveWorkers_;
  // Set under mutex_ as the thread's last step, so whoever holds the lock and reads true can join
  // without blocking a thread that still needs the lock.
  auto finished = std::make_shared<bool>(false);
  workers_.push_back({finished, std::jthread([this, finished](std::stop_token stop) {
                        Work(stop);
                        std::lock_guard lock(mutex_);
                        --liveWorkers_;
                        *finished = true;
                      })});
}

void HarvestCoordinator::Work(std::stop_token stop) {
  for (;;) {
    Queued next{};
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || stopping_) return;
      next = queue_.front();
      queue_.pop_front();
    }
    // If the harvest function throws, this is still the default value, without rows, and the catch
    // block only adds the cause.
    MarkedHarvest run;
    try {
      run = harvest_(next.number, stop);
    } catch (...) {
      run.result.cause = EmptyCause::NotRun;
      run.result.detail = "the harvest failed unexpectedly";
    }
    // Read before run is moved from. A run that completes after a stop request counts as cancelled
    // too, and its rows are dropped.
    const bool stopped = run.result.stopped || stop.stop_requested();
    Finish(next, std::move(run), stopped);
  }
}

void HarvestCoordinator::Finish(Queued harvest, MarkedHarvest run, bool cancelled) {
  const HarvestResult& result = run.result;
  {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(harvest.number);
    // The number may have gone, or gone to another source, while the harvest ran.
    if (found == sources_.end() || found->second.epoch != harvest.epoch) return;
    SourceState& state = found->second;
    state.harvesting = false;
    // A cancelled run changes only the error text; rows, failure and generation stay.
    if (cancelled) {
      state.error = "the harvest was cancelled";
    } else if (run.rows.empty()) {
      state.error = result.cause == EmptyCause::None ? "no activity found" : CauseText(result);
      if (HarvestFailed(result)) {
        const FeedTime now = clock_();
        // Moves with every failure, while failure keeps the first. Failing at 10:00 and 10:10
        // leaves failure at 10:00, or at the earlier start the run's episode gives, and lastError
        // at 10:10.
        state.lastError = SourceFailure{now, state.error};
        // A failing episode starts once: its entry keeps its id until a good harvest.
        if (!state.failure) {
          state.failure = run.episode ? *run.episode : state.lastError;
          ++state.generation;
        }
        // The good rows of a run before this server started.
        if (!state.rows && !run.latestRows.empty()) {
          state.rows = std::make_shared<const std::vector<MarkedRow>>(std::move(run.latestRows));
          state.changedAt = now;
          ++state.generation;
        }
      }
    } else {
      state.error.clear();
      state.lastSuccess = clock_();
      // The end of a failure counts as a change even when the rows are the same, so recovering
      // with new rows raises generation by 2.
      if (state.failure) {
        state.failure.reset();
        ++state.generation;
      }
      if (!state.rows || !SameRows(*state.rows, run.rows)) {
        // A new vector replaces the old one instead of being edited in place, as snapshots handed
        // out earlier still share the old one.
        state.rows = std::make_shared<const std::vector<MarkedRow>>(std::move(run.rows));
        state.changedAt = clock_();
        ++state.generation;
      }
    }
  }
  // Called after the lock is released, so onChange may call Snapshots; mutex_ is not recursive.
  Changed();
}

SourceSnapshot HarvestCoordinator::Snapshot(int number, const SourceState& state) const {
  // Filled by position, so the order must follow SourceSnapshot's fields; failure and lastError
  // have the same type and could be swapped unnoticed.
  SourceSnapshot snapshot{number,           state.rows,        state.changedAt,
                          state.generation, state.lastHarvest, state.error,
                          state.failure,    state.lastSuccess, state.lastError};
  if (state.harvesting) {
    snapshot.error = state.rows ? "a new harvest is still running" : "the harvest is still running";
  }
  return snapshot;
}

bool HarvestCoordinator::StartDue(const std::vector<int>& numbers) {
  {
    std::lock_guard lock(mutex_);
    for (int number : numbers) {
      const auto state = sources_.find(number);
      if (state != sources_.end()) StartIfDue(number, state->second);
    }
  }
  // Harvesting takes the lock itself, hence the block above. It also reports harvests that an
  // earlier request started.
  return Harvesting(numbers);
}

bool HarvestCoordinator::Harvesting(const std::vector<int>& numbers) const {
  std::lock_guard lock(mutex_);
  return std::any_of(numbers.begin(), numbers.end(), [&](int number) {
    const auto state = sources_.find(number);
    return state != sources_.end() && state->second.harvesting;
  });
}

std::vector<SourceSnapshot> HarvestCoordinator::Snapshots(const std::vector<int>& numbers) const {
  std::lock_guard lock(mutex_);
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

void HarvestCoordinator::SetNumbers(const std::vector<int>& numbers,
                                    const std::vector<int>& changed) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [&](const auto& entry) {
      return std::find(numbers.begin(), numbers.end(), entry.first) == numbers.end();
    });
    // Adds an empty state for a new number and leaves a known one untouched.
    for (int number : numbers)
      sources_[number];
    for (int number : changed) {
      const auto state = sources_.find(number);
      if (state == sources_.end()) continue;
      SourceState fresh;
      // Epochs begin at 0 and this counter gives 1 first. If number 7 is replaced while its
      // harvest with epoch 0 runs, Finish finds epoch 1 and discards the result; the new source
      // may be harvested at once.
      fresh.epoch = ++nextEpoch_;
      state->second = std::move(fresh);
    }
    // Queued harvests of numbers gone or changed are skipped when their turn comes.
    std::erase_if(queue_, [&](const Queued& queued) {
      const auto state = sources_.find(queued.number);
      return state == sources_.end() || state->second.epoch != queued.epoch;
    });
  }
  Changed();
}

// Must not be called from the harvest function or from onChange on a worker, which would then join
// itself. A second call finds nothing left to stop.
void HarvestCoordinator::Stop() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // No worker will call Finish for these, so their harvesting flag is cleared here.
    for (const Queued& queued : queue_) {
      const auto state = sources_.find(queued.number);
      if (state == sources_.end() || state->second.epoch != queued.epoch) continue;
      state->second.harvesting = false;
      state->second.error = "the harvest was cancelled";
    }
    queue_.clear();
    // Taken out so that the joins happen without the lock, which the workers need in order to
    // finish.
    workers.swap(workers_);
  }
  // All are asked to stop before the first join, so they wind down together, not one after
  // another.
  for (Worker& worker : workers)
    worker.thread.request_stop();
  workers.clear();  // joins
  Changed();
}

}  // namespace harvester
