// The programs a test starts end with the test: when their guard goes, with everything they
// started themselves, and when the test process dies without running any destructor.
#include "tests/common/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/scratch_folder.h"

namespace harvester::testing {
namespace {

// Whether the process is still running (a zombie waiting for its parent has ended).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] != 'Z';
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A shell command that writes the process id in pid (a shell word) to file, whole at once.
std::string WritePid(const std::string& pid, const std::filesystem::path& file) {
  const std::string name = "'" + file.string() + "'";
  return "echo " + pid + " >" + name + ".part && mv " + name + ".part " + name;
}

pid_t ReadPid(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t pid = 0;
  while (pid == 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream(file) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

TEST(ChildProcess, GoesWithItsGuardAndTakesWhatItStarted) {
  const ScratchFolder folder("child");
  pid_t sleeper = 0;
  {
    // A shell that starts a sleeper of its own and waits for it.
    ChildProcess child(
        {"/bin/sh", "-c", "sleep 600 & " + WritePid("$!", folder.Path() / "pid") + "; wait"},
        EnvironmentWith({}));
    ASSERT_TRUE(child.Running());
    sleeper = ReadPid(folder.Path() / "pid");
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(Running(sleeper));
  }
  EXPECT_TRUE(EndsWithin(sleeper, std::chrono::seconds(20)));
}

// The test process aborts (a child of this test, in gtest's death-test way) while its program
// runs, with no destructor run: the kernel ends the program.
TEST(ChildProcessDeathTest, EndsWhenTheTestProcessDies) {
  const ScratchFolder folder("child-death");
  const std::filesystem::path file = folder.Path() / "pid";
  EXPECT_DEATH(
      {
        ChildProcess child({"/bin/sh", "-c", WritePid("$$", file) + "; exec sleep 600"},
                           EnvironmentWith({}));
        ReadPid(file);
        std::abort();
      },
      "");
  const pid_t program = ReadPid(file);
  ASSERT_GT(program, 0);
  EXPECT_TRUE(EndsWithin(program, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace harvester::testing
