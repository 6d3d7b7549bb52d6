#include "tests/cli/run_cli.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/child_process.h"
#include "tests/common/rule_table.h"
#include "tests/common/scratch_folder.h"

namespace harvester::testing {
namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

CliRun RunCli(const std::string& args, const std::string& environment) {
  const ScratchFolder folder("cli-run");
  const std::string base = (folder.Path() / "run").string();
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
  run.out = Read(base + ".out");
  run.err = Read(base + ".err");
  return run;
}

ActivitySource BuiltInServedBy(int position, const FixtureSite& site) {
  ActivitySource source = *SourceAt(position);
  source.siteRoot = site.Root();
  return source;
}

std::string WriteTestFile(const std::string& name, const std::string& text) {
  static const ScratchFolder folder("cli-files");
  return folder.Write(name, text).string();
}

std::string Rule(const std::string& name, const std::string& url, const std::string& extra,
                 const std::string& start) {
  return RuleTable{.name = name, .url = url, .start = start, .extra = extra}.Toml();
}

}  // namespace harvester::testing
