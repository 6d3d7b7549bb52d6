#include "history/schema.h"

#include <array>
#include <string_view>

#include "history/sqlite_handle.h"

namespace harvester::history_detail {
namespace {

// Step i brings a file from user_version i to i + 1. Steps are only ever appended: a released
// step never changes, so every older file takes the same path to the current schema.
struct Step {
  std::array<std::string_view, 4> statements;  // an empty one is skipped
};
constexpr auto kSteps = std::to_array<Step>({
    // 1: one row per activity and source. key is the link, or "title:" and the title for a row
    // without a link; times are milliseconds since 1970 (UTC).
    {{"CREATE TABLE activity ("
      "  id INTEGER PRIMARY KEY,"
      "  source TEXT NOT NULL,"
      "  key TEXT NOT NULL,"
      "  title TEXT NOT NULL,"
      "  date TEXT NOT NULL,"
      "  link TEXT NOT NULL,"
      "  first_seen INTEGER NOT NULL,"
      "  last_seen INTEGER NOT NULL,"
      "  UNIQUE (source, key))"}},
    // 2: the listing, newest first, reads an index instead of sorting every row.
    {{"CREATE INDEX activity_newest ON activity (first_seen DESC, id)",
      "CREATE INDEX activity_source_newest ON activity (source, first_seen DESC, id)"}},
    // 3: what is new is decided per consumer (the window, tray checks, each named command-line
    // consumer): a mark per activity each has shown. What was recorded before had been shown
    // to all three who marked then. A source's failing episode: since when, and why.
    {{"CREATE TABLE seen ("
      "  consumer TEXT NOT NULL,"
      "  activity INTEGER NOT NULL,"
      "  PRIMARY KEY (consumer, activity)) WITHOUT ROWID",
      "CREATE INDEX seen_activity ON seen (activity)",
      "INSERT INTO seen (consumer, activity) SELECT consumer.column1, activity.id"
      " FROM activity, (VALUES ('window'), ('cli'), ('tray')) AS consumer",
      "CREATE TABLE failure ("
      "  source TEXT PRIMARY KEY,"
      "  since INTEGER NOT NULL,"
      "  cause TEXT NOT NULL)"}},
});
static_assert(kSteps.size() == kSchemaVersion, "one step per schema version");

int ReadVersion(sqlite3* db, int& version) {
  Statement statement(db, "PRAGMA user_version");
  if (!statement.ok()) return statement.prepareCode();
  const int code = statement.Step();
  if (code != SQLITE_ROW) return code;
  version = static_cast<int>(statement.Int(0));
  return SQLITE_OK;
}

// A database of another program that happens to sit at the history's path.
bool HasTables(sqlite3* db) {
  Statement statement(db, "SELECT EXISTS (SELECT 1 FROM sqlite_schema)");
  return statement.ok() && statement.Step() == SQLITE_ROW && statement.Int(0) != 0;
}

SchemaResult Failure(sqlite3* db, int code, const char* what) {
  return {SchemaState::Failed, code, std::string(what) + ": " + Describe(db, code)};
}

}  // namespace

SchemaResult BringSchemaUpToDate(sqlite3* db) {
  int version = 0;
  int code = ReadVersion(db, version);
  if (code != SQLITE_OK) return Failure(db, code, "reading the schema version");
  if (version == kSchemaVersion) return {SchemaState::Current, SQLITE_OK, {}};
  if (version == 0 && HasTables(db)) {
    return {SchemaState::Foreign, SQLITE_OK,
            "the file is an SQLite database of another program; it is left as it is"};
  }
  if (version > kSchemaVersion) {
    return {SchemaState::Newer, SQLITE_OK,
            "the file was written by a newer version of this program (schema " +
                std::to_string(version) + ", this one knows up to " +
                std::to_string(kSchemaVersion) + ")"};
  }

  // Another program may be migrating the same file: take the write lock, then look again.
  code = Execute(db, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return Failure(db, code, "starting the schema update");
  code = ReadVersion(db, version);
  if (code == SQLITE_OK && version > kSchemaVersion) {
    Execute(db, "ROLLBACK");
    return BringSchemaUpToDate(db);  // reports the newer schema
  }
  for (int step = version; code == SQLITE_OK && step < kSchemaVersion; ++step) {
    for (const std::string_view sql : kSteps[static_cast<std::size_t>(step)].statements) {
      if (code == SQLITE_OK && !sql.empty()) code = Execute(db, sql);
    }
  }
  // A pragma takes no parameter; the value is our own constant.
  if (code == SQLITE_OK && version < kSchemaVersion) {
    code = Execute(db, "PRAGMA user_version = " + std::to_string(kSchemaVersion));
  }
  if (code == SQLITE_OK) code = Execute(db, "COMMIT");
  if (code != SQLITE_OK) {
    SchemaResult failure = Failure(db, code, "updating the schema");
    Execute(db, "ROLLBACK");
    return failure;
  }
  return {SchemaState::Current, SQLITE_OK, {}};
}

}  // namespace harvester::history_detail
