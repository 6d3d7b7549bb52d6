/*
 * Runs the server as a child whose standard error feeds a pipe, and learns the port from the line
 * it prints there. The constructor starts the program and reads up to that line; StopWith signals
 * it, waits for the exit and collects the rest. Both read through ReadErrorsUntil, which appends
 * to errors_.
 */
#include "tests/cli/serve_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>

#include "tests/common/child_process.h"

namespace harvester::testing {

ServeProcess::ServeProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {HARVESTER_CLI_PATH, "serve"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The user's history is never touched unless the test names a file; a given variable wins over
  // an inherited one.
  std::vector<std::string> settings(environment);
  // Appended after the test's own settings, so a history file the test names stands earlier, where
  // a first-match lookup such as glibc's getenv finds it.
  settings.push_back("HARVESTER_HISTORY_FILE=off");
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  program_ = std::make_unique<ChildProcess>(argv, EnvironmentWith(settings),
                                            ChildStreams{.err = pipeEnds[1]});
  // The child holds its own copy. With this one open, read would not see the pipe end when the
  // program exits, and the wait would run to its time limit.
  close(pipeEnds[1]);
  errorPipe_ = pipeEnds[0];
  if (!program_->Started()) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return;
  }
  ReadErrorsUntil("Serving feeds on", 20'000);
  std::smatch match;
  if (std::regex_search(errors_, match, std::regex("Serving feeds on http://[^ ]*:([0-9]+)/"))) {
    port_ = std::stoi(match[1]);
  }
}

ServeProcess::~ServeProcess() {
  program_.reset();  // killed and reaped, with anything it started
  if (errorPipe_ >= 0) close(errorPipe_);
}

std::string ServeProcess::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ServeProcess::ReadErrorsUntil(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The whole line that holds the text.
  const auto complete = [&] {
    // Searched from the start each time, so a text split over two reads is still found.
    const auto at = errors_.find(text);
    return at != std::string::npos && errors_.find('\n', at) != std::string::npos;
  };
  while (!complete()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ready{errorPipe_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(errorPipe_, buffer, sizeof buffer);
    if (got <= 0) return;
    errors_.append(buffer, static_cast<std::size_t>(got));
  }
}

int ServeProcess::StopWith(int signal) {
  if (!program_ || !program_->Running()) return -1;
  program_->Signal(signal);
  const std::optional<int> status = program_->WaitFor(std::chrono::seconds(20));
  if (!status) {
    program_->Kill();
    return -1;
  }
  // A text that is not expected keeps the reading going until the pipe ends or 200 ms pass.
  ReadErrorsUntil("\x01never", 200);  // whatever is left
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace harvester::testing
