#pragma once
// The history's tables and the steps that bring an older file up to date.

#include <sqlite3.h>

#include <string>

namespace harvester::history_detail {

// The schema this program writes; PRAGMA user_version holds it in the file.
inline constexpr int kSchemaVersion = 3;

enum class SchemaState {
  Current,
  Newer,    // written by a newer program: left untouched
  Foreign,  // another program's database: left untouched
  Failed,
};

struct SchemaResult {
  SchemaState state = SchemaState::Failed;
  int code = SQLITE_OK;  // SQLite's result code when Failed
  std::string error;
};

// Creates the tables in an empty file, or runs each missing step on an older one, in one write
// transaction; leaves a file from a newer program, or another program's database, untouched.
SchemaResult BringSchemaUpToDate(sqlite3* db);

}  // namespace harvester::history_detail
