/*
 * Decides which checks may start, with all state kept per source in states_. Due and Now mark a
 * source running as they return it, so the caller must report each one to Finished, or that source
 * is never started again.
 */
#include "app/check_scheduler.h"

namespace harvester {

std::vector<std::string> CheckScheduler::Due(const std::vector<std::string>& sources,
                                             Clock::time_point now) {
  std::vector<std::string> due;
  for (const std::string& source : sources) {
    State& state = states_[source];
    if (!state.nextTurn) {
      state.nextTurn = now + kInterval;
      continue;
    }
    if (now < *state.nextTurn) continue;
    // The next turn is set before the running test, so a slow check loses this turn instead of
    // starting again the moment it ends.
    state.nextTurn = now + kInterval;
    if (state.running) continue;
    state.running = true;
    due.push_back(source);
  }
  return due;
}

std::vector<std::string> CheckScheduler::Now(const std::vector<std::string>& sources,
                                             Clock::time_point now) {
  std::vector<std::string> started;
  for (const std::string& source : sources) {
    State& state = states_[source];
    if (state.running) continue;
    state.running = true;
    state.nextTurn = now + kInterval;
    started.push_back(source);
  }
  return started;
}

bool CheckScheduler::Finished(const std::string& source, bool failed) {
  State& state = states_[source];
  state.running = false;
  state.failuresInARow = failed ? state.failuresInARow + 1 : 0;
  // Equality makes the third failure return true and the fourth false.
  return state.failuresInARow == kFailuresReported;
}

void CheckScheduler::Forget() {
  for (auto& [source, state] : states_)
    state.nextTurn.reset();
}

bool CheckScheduler::Running(const std::string& source) const {
  const auto found = states_.find(source);
  return found != states_.end() && found->second.running;
}

}  // namespace harvester
