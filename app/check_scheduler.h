#pragma once
// When the tray's scheduled checks run, as plain logic over an injected clock: every source is
// checked one interval after the last start of its check, never twice at once; a failing source
// simply waits for its next interval, and the third failure in a row is reported once.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harvester {

class CheckScheduler {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::minutes(30);
  static constexpr int kFailuresReported = 3;

  // The sources (by identity) whose check is due at now, each marked running. A source seen for
  // the first time is due one interval later; a source still running when due skips that turn.
  std::vector<std::string> Due(const std::vector<std::string>& sources, Clock::time_point now);
  // Check now: every one of sources that is not running; their next turn is an interval away.
  std::vector<std::string> Now(const std::vector<std::string>& sources, Clock::time_point now);
  // The check of source has ended. True when this failure is the kFailuresReported-th in a row,
  // so that a source that keeps failing is reported once; a success starts the count again.
  bool Finished(const std::string& source, bool failed);
  // Scheduled checks were turned off: no turn is due until they are on again.
  void Forget();

  bool Running(const std::string& source) const;

 private:
  struct State {
    std::optional<Clock::time_point> nextTurn;
    bool running = false;
    int failuresInARow = 0;
  };
  std::map<std::string, State> states_;
};

}  // namespace harvester
