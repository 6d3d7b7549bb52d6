// The real program, run as a process against the loopback services with the autopilot choosing a
// source and closing the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_testing.h"

extern char** environ;

namespace harvester {
namespace {

using testing::Site;

struct Ending {
  bool ended = false;  // false: still running at the limit, then killed
  bool exited = false;
  int code = -1;
};

// Runs the program with the test's environment plus extra variables; a program still running
// after limit counts as hung.
Ending RunProgram(const std::map<std::string, std::string>& extra,
                  std::chrono::seconds limit = std::chrono::seconds(30)) {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string variable(*v);
    if (!extra.contains(variable.substr(0, variable.find('=')))) variables.push_back(variable);
  }
  for (const auto& [name, value] : extra)
    variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = HARVESTER_APP_PATH;
  char* argv[] = {program.data(), nullptr};

  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {true, WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Autopilot(int source, int closeAfterMs) {
  return "source=" + std::to_string(source) + ";close-after-ms=" + std::to_string(closeAfterMs);
}

void ServeListing(int position, int rows) {
  const ActivitySource source = *SourceAt(position);
  Site().Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(rows)));
}

// Closing while the run downloads or fills the list ends the process with code 0 every time:
// no hang, no crash, no sanitizer report (a report ends the process with an error).
TEST(Program, ClosingDuringARunEndsWithCodeZeroEveryTime) {
  testing::ServeStartPages("今天访问：1&#累计访问：2&#", "quorvatide-1.0-");
  ServeListing(8, 3000);
  for (int attempt = 0; attempt < 50; ++attempt) {
    const Ending ending = RunProgram(
        {{"QT_QPA_PLATFORM", "offscreen"}, {"HARVESTER_AUTOPILOT", Autopilot(8, attempt)}});
    ASSERT_TRUE(ending.ended) << "still running, close after " << attempt << " ms";
    EXPECT_TRUE(ending.exited) << attempt;
    EXPECT_EQ(ending.code, 0) << attempt;
  }
}

// With both start-up services refusing connections the program starts all the same: the chosen
// source's page is asked for.
TEST(Program, StartsWithoutTheCounterAndNoteServices) {
  std::string refused;
  {
    testing::FixtureSite gone;
    refused = gone.Root();
  }
  ServeListing(6, 3);
  const Ending ending = RunProgram({{"QT_QPA_PLATFORM", "offscreen"},
                                    {"HARVESTER_COUNTER_SITE_ROOT", refused},
                                    {"HARVESTER_NOTE_SITE_ROOT", refused},
                                    {"HARVESTER_AUTOPILOT", Autopilot(6, 300)}});
  ASSERT_TRUE(ending.ended);
  EXPECT_EQ(ending.code, 0);
  const std::vector<std::string> paths = Site().RequestedPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), SourceAt(6)->listingPath), paths.end());
}

}  // namespace
}  // namespace harvester
