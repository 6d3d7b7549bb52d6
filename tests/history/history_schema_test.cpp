/*
 * Checks what History::Open does with a file that already exists under another schema. RunSql
 * writes the file through SQLite first, so the history meets tables it did not create, then Open
 * runs on the same path. Files at version 1 or 2 must come out at version 3 with their records and
 * each consumer's marks usable; files it cannot place must be refused with an error and stay the
 * same byte for byte.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "history/history.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using testing::At;
using testing::HistoryIn;
using testing::NewFlags;
using testing::OpenOrFail;
using testing::ReadBytes;
using testing::Rows;
using testing::RunSql;
using testing::ScratchFolder;

// Reads the version over a connection of its own, so it sees what is in the file and not what the
// history holds in memory. -1 means that no row came back.
int UserVersion(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.string().c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  const int version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return version;
}

// Schema 2 added the listing indexes to schema 1.
constexpr const char* kVersion2Steps = R"sql(
  CREATE INDEX activity_newest ON activity (first_seen DESC, id);
  CREATE INDEX activity_source_newest ON activity (source, first_seen DESC, id);
  PRAGMA user_version = 2;
)sql";

// From each earlier schema: the records stay, and what was recorded counts as shown to the
// window, tray checks and the command line (so none of them starts over), not to a new name.
TEST(HistorySchema, AnOlderFileIsBroughtUpToDateKeepingItsRecords) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE("schema " + std::to_string(version));
    ScratchFolder folder;
    RunSql(HistoryIn(folder), testing::kVersion1History);
    // A version-2 file is the version-1 file plus the later steps, so both passes start from the
    // same two rows.
    if (version == 2) RunSql(HistoryIn(folder), kVersion2Steps);

    auto history = OpenOrFail(HistoryIn(folder));
    ASSERT_TRUE(history);
    EXPECT_EQ(UserVersion(HistoryIn(folder)), 3);
    const HistoryListing listing = history->List({"builtin:3", 0, std::nullopt, false});
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].title, "title b");
    // Newest first: At(0) is the 1765800000000 ms stored for "title a", so it comes after "title
    // b", seen a minute later.
    EXPECT_EQ(listing.entries[1].firstSeen, At(0));

    for (const std::string_view consumer : {kWindowConsumer, kTrayConsumer, kCliConsumer}) {
      const RecordResult run =
          history->Record("builtin:3", Rows({"c", "a", "b"}), At(120), consumer);
      EXPECT_FALSE(run.firstRun) << consumer;
      // Each of the three gets "c" as new, though the window's run has already recorded it: a row
      // is new to a consumer, not to the file.
      EXPECT_EQ(NewFlags(run), std::vector<bool>({true, false, false})) << consumer;
    }
    EXPECT_TRUE(history->Record("builtin:3", Rows({"c", "a", "b"}), At(180), "script").firstRun);
    EXPECT_TRUE(history->RecordFailure("builtin:3", "request failed", At(200)).ok);
  }
}

TEST(HistorySchema, AFileThisProgramDoesNotKnowIsLeftUntouched) {
  struct Case {
    const char* name;
    const char* sql;
    const char* errorText;
  };
  const Case cases[] = {
      {"written by a newer version", "CREATE TABLE activity (x); PRAGMA user_version = 99;",
       "newer version"},
      {"another program's database", "CREATE TABLE bookmarks (url TEXT);", "another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    RunSql(HistoryIn(folder), c.sql);
    const std::string before = ReadBytes(HistoryIn(folder));

    const OpenedHistory opened = History::Open(HistoryIn(folder));
    EXPECT_FALSE(opened.history);
    EXPECT_NE(opened.error.find(c.errorText), std::string::npos) << opened.error;
    EXPECT_EQ(opened.notice, "");
    EXPECT_TRUE(ReadBytes(HistoryIn(folder)) == before);
    // One entry in the folder: nothing was set aside and no journal stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  }
}

}  // namespace
}  // namespace harvester
