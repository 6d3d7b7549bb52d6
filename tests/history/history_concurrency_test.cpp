#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "tests/common/sanitizer_time.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using testing::At;
using testing::HistoryIn;
using testing::Rows;
using testing::ScratchFolder;

// Rows only this writer and run produce, plus one every writer shares.
std::vector<HarvestedRow> RunRows(int writer, int run) {
  std::vector<std::string> keys = {"shared"};
  for (int i = 0; i < 20; ++i) {
    keys.push_back("w" + std::to_string(writer) + "-r" + std::to_string(run) + "-" +
                   std::to_string(i));
  }
  return Rows(keys);
}

// Programs with a connection each (the window and command lines) plus threads sharing one
// connection, all writing one fresh file at once: every run is recorded, nothing is lost, and
// an activity is new to exactly one of them.
TEST(HistoryConcurrency, WritersOnOneFileLoseNothing) {
  ScratchFolder folder;
  constexpr int kConnections = 4;
  constexpr int kSharedUsers = 2;
  constexpr int kRuns = 25;
  {
    // The source has history, so the shared row's first recording is a mark, not a first run.
    OpenedHistory seed = History::Open(HistoryIn(folder));
    ASSERT_TRUE(seed.history) << seed.error;
    seed.history->Record("builtin:1", Rows({"seed"}), At(0), "cli");
  }
  // A writer waits its turn longer under a sanitizer, which slows every writer down.
  const HistoryLimits limits{.busyTimeout = testing::Scaled(std::chrono::milliseconds(5000))};
  OpenedHistory shared = History::Open(HistoryIn(folder), limits);
  ASSERT_TRUE(shared.history) << shared.error;

  std::vector<std::vector<RecordResult>> results(kConnections + kSharedUsers);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kConnections + kSharedUsers; ++writer) {
    writers.emplace_back([&, writer] {
      std::unique_ptr<History> own;
      History* history = shared.history.get();
      if (writer < kConnections) {
        OpenedHistory opened = History::Open(HistoryIn(folder), limits);
        ASSERT_TRUE(opened.history) << opened.error;
        own = std::move(opened.history);
        history = own.get();
      }
      for (int run = 0; run < kRuns; ++run) {
        results[writer].push_back(
            history->Record("builtin:1", RunRows(writer, run), At(run), "cli"));
      }
    });
  }
  for (std::thread& writer : writers)
    writer.join();

  int sharedNew = 0;
  for (const auto& runs : results) {
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kRuns));
    for (const RecordResult& run : runs) {
      EXPECT_TRUE(run.recorded) << run.error;
      EXPECT_EQ(run.NewCount(), 20 + (run.rows[0].isNew ? 1 : 0));
      sharedNew += run.rows[0].isNew ? 1 : 0;
    }
  }
  EXPECT_EQ(sharedNew, 1);
  const HistoryListing all = shared.history->List({"builtin:1", 0, std::nullopt, false});
  EXPECT_EQ(all.entries.size(), 2u + (kConnections + kSharedUsers) * kRuns * 20u);
}

}  // namespace
}  // namespace harvester
