#include "tests/common/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

namespace harvester::testing {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeTheProgram(pid_t parent, const ChildStreams& streams, char* const* argv,
                                   char* const* envp) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the test is already gone
#else
  (void)parent;
#endif
  setpgid(0, 0);
  const int null = open("/dev/null", O_RDWR);
  const int given[3] = {streams.in, streams.out, streams.err};
  // Move the given descriptors out of the way of 0-2 first, so that none overwrites another.
  int moved[3];
  for (int i = 0; i < 3; ++i)
    moved[i] = fcntl(given[i] >= 0 ? given[i] : null, F_DUPFD, 3);
  for (int i = 0; i < 3; ++i)
    dup2(moved[i], i);
  // What the test blocked or caught is no business of the program's.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    sigaction(signal, &standard, nullptr);
  close_range(3, ~0U, 0);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, ChildStreams streams) {
  std::vector<std::string> args(argv);
  std::vector<std::string> env(environment);
  const std::vector<char*> argp = Pointers(args);
  const std::vector<char*> envp = Pointers(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) BecomeTheProgram(parent, streams, argp.data(), envp.data());
  if (pid < 0) return;
  setpgid(pid, pid);  // also here, so that a kill right after the start reaches the group
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  Kill();
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) kill(-pid_, signal);
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit, rusage* usage) {
  if (pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Seen ended but not reaped yet: its group stays its own until then.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Reap(usage);
}

int ChildProcess::Wait(rusage* usage) {
  if (pid_ <= 0) return status_.value_or(-1);
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  return Reap(usage);
}

int ChildProcess::Reap(rusage* usage) {
  // Whatever the program left running in its group goes with it.
  kill(-pid_, SIGKILL);
  int status = 0;
  pid_t done = 0;
  while ((done = wait4(pid_, &status, 0, usage)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  status_ = done > 0 ? status : -1;
  return *status_;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  Wait();
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> result(settings);
  const auto given = [&settings](std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    return std::any_of(settings.begin(), settings.end(),
                       [name](const std::string& set) { return set.starts_with(name); });
  };
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!given(*variable)) result.push_back(*variable);
  }
  return result;
}

}  // namespace harvester::testing
