#pragma once
// A program a test starts, which cannot outlive the test. It runs in a process group of its own:
// when the object goes (the test ends, fails an assertion or throws) the whole group is killed
// and reaped; when the test process dies on a signal or an abort, the kernel kills the child
// (PR_SET_PDEATHSIG). Start it from the test's own thread: the child ends with that thread.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace harvester::testing {

// Descriptors of the test's to give a child as standard input, output and error; -1 gives it
// /dev/null.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

class ChildProcess {
 public:
  // The child has the given environment (NAME=value), only that.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               ChildStreams streams = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0 || status_.has_value(); }
  bool Running() const { return pid_ > 0; }
  // Sends the signal to the child's group (nothing once it has been reaped).
  void Signal(int signal) const;
  // Waits up to limit for the child to end; its wait status, or none while it still runs.
  // usage, when given, receives the child's resource use.
  std::optional<int> WaitFor(std::chrono::milliseconds limit, rusage* usage = nullptr);
  // Waits as long as it takes.
  int Wait(rusage* usage = nullptr);
  // Kills the whole group and reaps the child.
  void Kill();

 private:
  int Reap(rusage* usage);

  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The process's environment with the given NAME=value settings in place of any of those names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings);

}  // namespace harvester::testing
