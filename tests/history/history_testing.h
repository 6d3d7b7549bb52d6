#pragma once
// The history file in a scratch folder, a version-1 file written through SQLite, rows and
// times for the history tests.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harvest/harvested_row.h"
#include "history/history.h"
#include "tests/common/scratch_folder.h"

namespace harvester::testing {

// The history file in a test's scratch folder.
inline std::filesystem::path HistoryIn(const ScratchFolder& folder) {
  return folder.Path() / "history.sqlite3";
}

// Runs sql on the file through SQLite itself, as an older program or another tool would.
inline void RunSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

// A history as the first released schema wrote it: two activities, no listing indexes.
inline constexpr const char* kVersion1History = R"sql(
  CREATE TABLE activity (
    id INTEGER PRIMARY KEY, source TEXT NOT NULL, key TEXT NOT NULL, title TEXT NOT NULL,
    date TEXT NOT NULL, link TEXT NOT NULL, first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL, UNIQUE (source, key));
  INSERT INTO activity (source, key, title, date, link, first_seen, last_seen) VALUES
    ('builtin:3', 'http://example.test/a', 'title a', '12-15', 'http://example.test/a',
     1765800000000, 1765800000000),
    ('builtin:3', 'http://example.test/b', 'title b', '12-15', 'http://example.test/b',
     1765800060000, 1765800060000);
  PRAGMA user_version = 1;
)sql";

// Rows whose links are "http://example.test/<key>" and titles "title <key>", in the given order.
// The source the tests record their rows under.
inline constexpr const char* kSource = "builtin:3";

inline std::vector<HarvestedRow> Rows(const std::vector<std::string>& keys) {
  std::vector<HarvestedRow> rows;
  for (const std::string& key : keys) {
    rows.push_back(
        {static_cast<int>(rows.size()) + 1, "title " + key, "12-15", "http://example.test/" + key});
  }
  return rows;
}

// A fixed moment plus the given seconds, so that runs have distinct, known times.
inline HistoryClock::time_point At(int seconds) {
  return HistoryClock::time_point(std::chrono::seconds(1'765'800'000 + seconds));
}

inline std::vector<bool> NewFlags(const RecordResult& result) {
  std::vector<bool> flags;
  for (const RowMark& row : result.rows)
    flags.push_back(row.isNew);
  return flags;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<History> OpenOrFail(const std::filesystem::path& file,
                                           const HistoryLimits& limits = {}) {
  OpenedHistory opened = History::Open(file, limits);
  EXPECT_TRUE(opened.history) << opened.error;
  EXPECT_EQ(opened.notice, "");
  return std::move(opened.history);
}

}  // namespace harvester::testing
