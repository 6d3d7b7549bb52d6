// Bringing a file of an older schema up to date when a step fails part of the way through, and
// when several programs open the same older file at once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "history/schema.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using testing::At;
using testing::HistoryIn;
using testing::OpenOrFail;
using testing::RunSql;
using testing::ScratchFolder;

// The rows of a query's first column, as text, or the error text.
std::vector<std::string> Column(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> values;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql,
        [](void* out, int, char** columns, char**) {
          static_cast<std::vector<std::string>*>(out)->push_back(columns[0] ? columns[0] : "");
          return 0;
        },
        &values, nullptr);
  }
  sqlite3_close(db);
  return values;
}

constexpr const char* kIndexes =
    "SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE 'activity_%' ORDER BY name";

// Step 2 makes two indexes; an object in the way of the second fails it after the first is made.
// Nothing of the step stays: the file keeps its version and records, and once the obstacle is
// gone the next opening brings it up to date.
TEST(HistoryMigration, AStepThatFailsHalfWayLeavesTheFileAsItWas) {
  ScratchFolder folder;
  RunSql(HistoryIn(folder), std::string(testing::kVersion1History) +
                                "CREATE VIEW activity_source_newest AS SELECT 1;");

  const OpenedHistory failed = History::Open(HistoryIn(folder));
  EXPECT_FALSE(failed.history);
  EXPECT_NE(failed.error.find("updating the schema"), std::string::npos) << failed.error;
  EXPECT_EQ(Column(HistoryIn(folder), "PRAGMA user_version"), std::vector<std::string>{"1"});
  EXPECT_TRUE(Column(HistoryIn(folder), kIndexes).empty()) << "the step's first index stayed";
  EXPECT_EQ(Column(HistoryIn(folder), "SELECT count(*) FROM activity"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
      << "the file was set aside or left a log";

  RunSql(HistoryIn(folder), "DROP VIEW activity_source_newest;");
  auto history = OpenOrFail(HistoryIn(folder));
  ASSERT_TRUE(history);
  EXPECT_EQ(Column(HistoryIn(folder), "PRAGMA user_version"),
            std::vector<std::string>{std::to_string(history_detail::kSchemaVersion)});
  EXPECT_EQ(Column(HistoryIn(folder), kIndexes),
            (std::vector<std::string>{"activity_newest", "activity_source_newest"}));
  EXPECT_EQ(history->List({"builtin:3", 0, std::nullopt, false}).entries.size(), 2u);
}

// Programs that find the same older file at once each open it; it is migrated once, keeping
// its records, and every one of them can record in it.
TEST(HistoryConcurrency, ProgramsOpeningAnOlderFileAtOnceMigrateItOnce) {
  constexpr int kPrograms = 4;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ScratchFolder folder;
    RunSql(HistoryIn(folder), testing::kVersion1History);
    std::latch start(kPrograms);
    std::vector<std::string> errors(kPrograms);
    std::vector<int> recorded(kPrograms, 0);
    std::vector<std::thread> programs;
    for (int i = 0; i < kPrograms; ++i) {
      programs.emplace_back([&, i] {
        start.arrive_and_wait();
        OpenedHistory opened = History::Open(HistoryIn(folder));
        errors[i] = opened.error;
        if (!opened.history) return;
        const RecordResult run = opened.history->Record("builtin:" + std::to_string(i + 4),
                                                        testing::Rows({"x"}), At(round), "cli");
        recorded[i] = run.recorded ? 1 : 0;
      });
    }
    for (std::thread& program : programs)
      program.join();
    for (int i = 0; i < kPrograms; ++i) {
      EXPECT_EQ(errors[i], "") << "program " << i;
      EXPECT_EQ(recorded[i], 1) << "program " << i;
    }
    EXPECT_EQ(Column(HistoryIn(folder), "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(history_detail::kSchemaVersion)});
    EXPECT_EQ(Column(HistoryIn(folder), kIndexes),
              (std::vector<std::string>{"activity_newest", "activity_source_newest"}));
    EXPECT_EQ(Column(HistoryIn(folder), "SELECT count(*) FROM activity WHERE source = 'builtin:3'"),
              std::vector<std::string>{"2"});
  }
}

}  // namespace
}  // namespace harvester
