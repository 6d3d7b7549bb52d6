#include "tests/cli/serve_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <string_view>
#include <thread>

namespace harvester::testing {

ServeProcess::ServeProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> argStrings = {HARVESTER_CLI_PATH, "serve"};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argStrings)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The user's history is never touched unless the test names a file; a given variable wins over
  // an inherited one.
  std::vector<std::string> envStrings(environment);
  envStrings.push_back("HARVESTER_HISTORY_FILE=off");
  const auto given = [&envStrings](std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    return std::any_of(envStrings.begin(), envStrings.end(),
                       [name](const std::string& set) { return set.starts_with(name); });
  };
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!given(*variable)) envStrings.push_back(*variable);
  }
  std::vector<char*> envp;
  for (auto& variable : envStrings)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  errorPipe_ = pipeEnds[0];
  if (pid_ < 0) {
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
  if (pid_ > 0) StopWith(SIGKILL);
  if (errorPipe_ >= 0) close(errorPipe_);
}

std::string ServeProcess::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ServeProcess::ReadErrorsUntil(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The whole line that holds the text.
  const auto complete = [&] {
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
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  ReadErrorsUntil("\x01never", 200);  // whatever is left
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace harvester::testing
