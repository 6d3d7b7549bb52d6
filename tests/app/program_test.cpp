// The real program, run as a process against the loopback services with the autopilot choosing a
// source and closing the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_testing.h"
#include "tests/common/fault_server.h"
#include "tests/common/scratch_folder.h"

extern char** environ;

namespace harvester {
namespace {

using testing::Site;

struct Ending {
  bool ended = false;  // false: still running at the limit, then killed
  bool exited = false;
  int code = -1;
};

// A folder of its own for the programs' settings and sources, never the user's.
const std::filesystem::path& ScratchHome() {
  static const testing::ScratchFolder home("harvester");
  return home.Path();
}

// Runs the program (through command, when given: the program's path follows it as "$0") with the
// test's environment plus extra variables; a program still running after limit counts as hung.
Ending RunProgram(std::map<std::string, std::string> extra,
                  std::chrono::seconds limit = std::chrono::seconds(30),
                  const std::string& command = {}) {
  extra.try_emplace("XDG_CONFIG_HOME", ScratchHome().string());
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
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string script = command;
  char* direct[] = {program.data(), nullptr};
  char* wrapped[] = {shell.data(), dashC.data(), script.data(), program.data(), nullptr};
  char** argv = command.empty() ? direct : wrapped;

  // Signals the test's own runner may ignore take their default action in the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], nullptr, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {};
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

// Start-up services that accept and never answer hold nothing up: the chosen source is harvested
// and the window closes as asked, long before those requests would give up.
TEST(Program, StartsAtOnceWhileTheServicesNeverAnswer) {
  Site();  // its addresses in the settings before the catalogue first reads them
  testing::FaultServer hanging(testing::Fault::kNeverAnswers,
                               [](const std::string&) { return std::string_view(); });
  ServeListing(7, 3);
  const auto listingRequests = [] {
    const std::vector<std::string> paths = Site().RequestedPaths();
    return std::count(paths.begin(), paths.end(), SourceAt(7)->listingPath);
  };
  const auto before = listingRequests();
  const Ending ending = RunProgram({{"QT_QPA_PLATFORM", "offscreen"},
                                    {"HARVESTER_COUNTER_SITE_ROOT", hanging.Root()},
                                    {"HARVESTER_NOTE_SITE_ROOT", hanging.Root()},
                                    {"HARVESTER_AUTOPILOT", Autopilot(7, 500)}},
                                   std::chrono::seconds(30));
  ASSERT_TRUE(ending.ended) << "still waiting for the services";
  EXPECT_EQ(ending.code, 0);
  EXPECT_EQ(listingRequests(), before + 1);
  EXPECT_GE(hanging.Requests(), 1u);  // the counter was asked for and never answered
}

// A file-size limit fails the history's writes; the program shows its rows unmarked and ends as
// usual instead of being ended by the limit's signal.
TEST(Program, AFileSizeLimitDoesNotEndIt) {
  testing::ServeStartPages("今天访问：1&#累计访问：2&#", "quorvatide-1.0-");
  ServeListing(5, 40);
  const std::filesystem::path history = ScratchHome() / "limited" / "history.sqlite3";
  const Ending ending = RunProgram({{"QT_QPA_PLATFORM", "offscreen"},
                                    {"HARVESTER_HISTORY_FILE", history.string()},
                                    {"HARVESTER_AUTOPILOT", Autopilot(5, 2000)}},
                                   std::chrono::seconds(30), "ulimit -f 8; exec \"$0\"");
  ASSERT_TRUE(ending.ended);
  EXPECT_TRUE(ending.exited);
  EXPECT_EQ(ending.code, 0);
  EXPECT_TRUE(std::filesystem::exists(history));  // the run did reach the history
}

}  // namespace
}  // namespace harvester
