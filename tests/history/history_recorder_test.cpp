// The front ends' recorder: opened at the first run and again while it cannot be, one notice for
// a file set aside, the state of each run, and its rows given back in order with their marks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "history/history_recorder.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::HistoryIn;
using testing::Rows;
using testing::ScratchFolder;

std::vector<std::string> Titles(const RecordedRun& run) {
  std::vector<std::string> titles;
  for (const MarkedRow& marked : run.rows)
    titles.push_back(marked.row.title);
  return titles;
}

std::vector<bool> NewFlags(const RecordedRun& run) {
  std::vector<bool> flags;
  for (const MarkedRow& marked : run.rows)
    flags.push_back(marked.isNew);
  return flags;
}

TEST(HistoryRecorder, FirstRunMarksNothingTheNextMarksExactlyTheAddedRow) {
  ScratchFolder folder;
  HistoryRecorder recorder({HistoryIn(folder), {}});
  EXPECT_FALSE(std::filesystem::exists(HistoryIn(folder)));  // nothing opened before a run

  const RecordedRun first = recorder.Record("builtin:3", Rows({"a", "b"}), kWindowConsumer);
  EXPECT_EQ(first.state, MarkState::FirstRun);
  EXPECT_TRUE(first.Recorded());
  EXPECT_EQ(NewFlags(first), (std::vector<bool>{false, false}));
  ASSERT_TRUE(first.rows[0].firstSeen.has_value());

  const RecordedRun second = recorder.Record("builtin:3", Rows({"b", "n", "a"}), kWindowConsumer);
  EXPECT_EQ(second.state, MarkState::Marked);
  EXPECT_EQ(Titles(second), (std::vector<std::string>{"title b", "title n", "title a"}));
  EXPECT_EQ(NewFlags(second), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(NewCount(second.rows), 1);
  EXPECT_EQ(second.rows[2].firstSeen, first.rows[0].firstSeen);  // "a" keeps its first sighting
  EXPECT_EQ(second.notice, "");
  EXPECT_EQ(second.error, "");

  // Another consumer keeps its own marks: its first run of the source marks nothing.
  EXPECT_EQ(recorder.Record("builtin:3", Rows({"a"}), kTrayConsumer).state, MarkState::FirstRun);
}

// Without a usable file every row still comes back, in order, unmarked and undated.
TEST(HistoryRecorder, RunsWithoutAHistoryKeepTheirRowsUnmarked) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    HistoryFileChoice choice;
    MarkState state;
    const char* error;  // a part of it
  };
  const Case cases[] = {
      {"off", {std::nullopt, {}}, MarkState::Off, ""},
      {"no place for it",
       {std::nullopt, "HOME is not set"},
       MarkState::Unopened,
       "HOME is not set"},
      {"not a regular file", {folder.Path(), {}}, MarkState::Unopened, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryRecorder recorder(c.choice);
    EXPECT_EQ(recorder.Off(), c.state == MarkState::Off);
    for (int run = 0; run < 2; ++run) {  // said at every run, not once
      const RecordedRun marked = recorder.Record("builtin:3", Rows({"a", "b"}), kWindowConsumer);
      EXPECT_EQ(marked.state, c.state);
      EXPECT_NE(marked.error.find(c.error), std::string::npos) << marked.error;
      EXPECT_EQ(Titles(marked), (std::vector<std::string>{"title a", "title b"}));
      for (const MarkedRow& row : marked.rows) {
        EXPECT_FALSE(row.isNew);
        EXPECT_FALSE(row.firstSeen.has_value());
      }
    }
  }
}

// A folder that cannot be made now may be made at a later run: the recorder tries again.
TEST(HistoryRecorder, AHistoryThatCannotBeOpenedIsTriedAgainAtTheNextRun) {
  ScratchFolder folder;
  const std::filesystem::path blocker = folder.Path() / "data";
  std::ofstream(blocker) << "a file where the folder should be\n";
  HistoryRecorder recorder({blocker / "history.sqlite3", {}});

  const RecordedRun blocked = recorder.Record("builtin:3", Rows({"a"}), kCliConsumer);
  EXPECT_EQ(blocked.state, MarkState::Unopened);
  EXPECT_NE(blocked.error, "");

  std::filesystem::remove(blocker);
  const RecordedRun opened = recorder.Record("builtin:3", Rows({"a"}), kCliConsumer);
  EXPECT_EQ(opened.state, MarkState::FirstRun) << opened.error;
  EXPECT_EQ(recorder.Record("builtin:3", Rows({"a", "b"}), kCliConsumer).state, MarkState::Marked);
}

TEST(HistoryRecorder, ADamagedFileSetAsideIsToldWithOneRunOnly) {
  ScratchFolder folder;
  std::ofstream(HistoryIn(folder), std::ios::binary) << "just some text\n";
  HistoryRecorder recorder({HistoryIn(folder), {}});

  const RecordedRun first = recorder.Record("builtin:3", Rows({"a"}), kWindowConsumer);
  EXPECT_NE(first.notice.find("corrupt-"), std::string::npos) << first.notice;
  EXPECT_EQ(first.state, MarkState::FirstRun);
  const RecordedRun second = recorder.Record("builtin:3", Rows({"a"}), kWindowConsumer);
  EXPECT_EQ(second.notice, "");
  EXPECT_EQ(second.state, MarkState::Marked);
}

// Another program holding the write lock past the busy timeout: this run alone goes unmarked.
TEST(HistoryRecorder, ARunTheHistoryCannotTakeIsUnrecordedAndTheNextOneIs) {
  ScratchFolder folder;
  HistoryRecorder recorder({HistoryIn(folder), {}}, HistoryLimits{50ms});
  ASSERT_EQ(recorder.Record("builtin:3", Rows({"a"}), kCliConsumer).state, MarkState::FirstRun);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(HistoryIn(folder).string().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const RecordedRun locked = recorder.Record("builtin:3", Rows({"a", "b"}), kCliConsumer);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(locked.state, MarkState::Unrecorded);
  EXPECT_NE(locked.error, "");
  EXPECT_EQ(NewFlags(locked), (std::vector<bool>{false, false}));
  EXPECT_FALSE(locked.rows[1].firstSeen.has_value());

  const RecordedRun after = recorder.Record("builtin:3", Rows({"a", "b"}), kCliConsumer);
  EXPECT_EQ(after.state, MarkState::Marked);
  EXPECT_EQ(NewFlags(after), (std::vector<bool>{false, true}));
}

TEST(HistoryRecorder, AFailureKeepsItsEpisodeAndGivesTheLatestGoodRows) {
  ScratchFolder folder;
  HistoryRecorder recorder({HistoryIn(folder), {}});
  const RecordedRun good = recorder.Record("builtin:3", Rows({"a", "b"}), kNoConsumer);

  const RecordedFailure first = recorder.RecordFailure("builtin:3", "HTTP 404");
  const RecordedFailure again = recorder.RecordFailure("builtin:3", "HTTP 500");
  ASSERT_TRUE(first.episode && again.episode);
  EXPECT_EQ(again.episode->since, first.episode->since);
  EXPECT_EQ(again.episode->cause, "HTTP 404");
  ASSERT_EQ(again.latestRows.size(), 2u);
  EXPECT_EQ(again.latestRows[0].row.link, "http://example.test/a");
  EXPECT_EQ(again.latestRows[0].firstSeen, good.rows[0].firstSeen);

  const RecordedFailure off = HistoryRecorder({std::nullopt, {}}).RecordFailure("builtin:3", "x");
  EXPECT_FALSE(off.episode.has_value());
  EXPECT_TRUE(off.latestRows.empty());
}

// Several threads share one recorder, as the window's runs and the tray's checks do: the file
// is opened once and every run is recorded.
TEST(HistoryConcurrency, ThreadsSharingOneRecorderAllRecord) {
  ScratchFolder folder;
  HistoryRecorder recorder({HistoryIn(folder), {}});
  constexpr int kThreads = 4;
  constexpr int kRuns = 10;
  std::vector<std::vector<MarkState>> states(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const std::string source = "builtin:" + std::to_string(t + 1);
        for (int run = 0; run < kRuns; ++run) {
          states[static_cast<std::size_t>(t)].push_back(
              recorder.Record(source, Rows({"a" + std::to_string(run)}), kWindowConsumer).state);
        }
      });
    }
  }
  std::vector<MarkState> expected(kRuns, MarkState::Marked);
  expected[0] = MarkState::FirstRun;
  for (const auto& ofThread : states)
    EXPECT_EQ(ofThread, expected);
}

}  // namespace
}  // namespace harvester
