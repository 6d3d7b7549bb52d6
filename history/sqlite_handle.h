#pragma once
// Owners for SQLite's C handles, and the few calls the history makes through them. Internal to
// history/: nothing outside this folder sees sqlite3.h.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace harvester::history_detail {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// A prepared statement, reset and unbound after every use so it can be kept and reused.
class Statement {
 public:
  Statement() = default;
  // Prepares sql for db; ok() tells whether it worked (error() then holds SQLite's message).
  Statement(sqlite3* db, std::string_view sql, bool persistent = false);

  bool ok() const { return stmt_ != nullptr; }
  int prepareCode() const { return prepareCode_; }

  // SQLite reads the text where it is, without a copy: it must stay alive until Reset().
  void Bind(int index, std::string_view text);
  void Bind(int index, std::int64_t value);

  // Steps once: SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Steps to the end, then resets: SQLITE_DONE or an error code.
  int Run();
  void Reset();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  int prepareCode_ = SQLITE_MISUSE;
};

// Runs one statement with no parameters and no rows to read (pragmas, BEGIN, COMMIT); returns
// SQLite's result code (SQLITE_DONE and SQLITE_ROW count as SQLITE_OK).
int Execute(sqlite3* db, std::string_view sql);

// The primary result code's meaning plus SQLite's message, e.g. "database is locked (...)".
std::string Describe(sqlite3* db, int code);

// True for the codes that mean the file is damaged or not a database at all.
inline bool IsCorruption(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace harvester::history_detail
