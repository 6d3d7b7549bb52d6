#include "tests/cli/run_cli.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace harvester::testing {
namespace {

std::string ReadAndRemove(const std::string& path) {
  std::stringstream content;
  {
    std::ifstream file(path, std::ios::binary);
    content << file.rdbuf();
  }
  std::remove(path.c_str());
  return content.str();
}

}  // namespace

CliRun RunCli(const std::string& args, const std::string& environment) {
  static std::atomic<int> runs{0};
  const std::string base =
      ::testing::TempDir() + "cli_" + std::to_string(::getpid()) + "_" + std::to_string(runs++);
  // No sources file of the machine's reaches a test unless the test names one, and the user's
  // history is never touched: it is off unless the test names a file.
  const std::string isolated =
      "XDG_CONFIG_DIRS=/nonexistent XDG_CONFIG_HOME=/nonexistent HARVESTER_SOURCES_FILE= "
      "HARVESTER_HISTORY_FILE=off ";
  const std::string command = isolated + environment + " " + HARVESTER_CLI_PATH + " " + args +
                              " >" + base + ".out 2>" + base + ".err </dev/null";
  CliRun run;
  const auto begin = std::chrono::steady_clock::now();
  // wait4 rather than system(), for this one child's peak memory.
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t shell = 0;
  if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    ADD_FAILURE() << "cannot start " << command;
    return run;
  }
  int status = 0;
  rusage usage{};
  wait4(shell, &status, 0, &usage);
  run.took = std::chrono::steady_clock::now() - begin;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakResidentBytes = usage.ru_maxrss * 1024L;
  run.out = ReadAndRemove(base + ".out");
  run.err = ReadAndRemove(base + ".err");
  return run;
}

}  // namespace harvester::testing
