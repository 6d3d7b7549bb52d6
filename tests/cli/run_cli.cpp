#include "tests/cli/run_cli.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/common/child_process.h"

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
  // history is never touched: it is off unless the test names a file. The shell replaces itself
  // with env and env with the program, so the child the test waits for is the program.
  const std::string isolated =
      "XDG_CONFIG_DIRS=/nonexistent XDG_CONFIG_HOME=/nonexistent HARVESTER_SOURCES_FILE= "
      "HARVESTER_HISTORY_FILE=off ";
  const std::string command = "exec env " + isolated + environment + " " + HARVESTER_CLI_PATH +
                              " " + args + " >" + base + ".out 2>" + base + ".err";
  CliRun run;
  const auto begin = std::chrono::steady_clock::now();
  ChildProcess program({"/bin/sh", "-c", command}, EnvironmentWith({}));
  if (!program.Started()) {
    ADD_FAILURE() << "cannot start " << command;
    return run;
  }
  rusage usage{};
  const int status = program.Wait(&usage);
  run.took = std::chrono::steady_clock::now() - begin;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakResidentBytes = usage.ru_maxrss * 1024L;
  run.out = ReadAndRemove(base + ".out");
  run.err = ReadAndRemove(base + ".err");
  return run;
}

}  // namespace harvester::testing
