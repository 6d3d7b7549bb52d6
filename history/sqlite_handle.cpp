/*
 * Wraps SQLite's prepare, bind, step and reset calls, and words result codes for a user. A
 * Statement is prepared on construction, bound, then either stepped with columns read after each
 * row, or run to its end. Failures come back as codes, which Describe combines with the
 * connection's latest error.
 */
#include "history/sqlite_handle.h"

#include <cerrno>
#include <system_error>

namespace harvester::history_detail {

Statement::Statement(sqlite3* db, std::string_view sql, bool persistent) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is compiled, as the tail pointer is null.
  prepareCode_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
  stmt_.reset(stmt);
  if (prepareCode_ != SQLITE_OK) stmt_.reset();
}

void Statement::Bind(int index, std::string_view text) {
  sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_.get(), index, value);
}

int Statement::Step() {
  return sqlite3_step(stmt_.get());
}

int Statement::Run() {
  int code = SQLITE_ROW;
  while (code == SQLITE_ROW)
    code = Step();
  Reset();
  return code;
}

void Statement::Reset() {
  // sqlite3_reset keeps the bindings; clearing them drops pointers to text the caller may free
  // next.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

std::int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_.get(), column);
}

std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_.get(), column);
  // Asked after sqlite3_column_text, so the size is that of the UTF-8 form.
  const int size = sqlite3_column_bytes(stmt_.get(), column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

int Execute(sqlite3* db, std::string_view sql) {
  Statement statement(db, sql);
  if (!statement.ok()) return statement.prepareCode();
  const int code = statement.Run();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Call this before anything else uses db: a ROLLBACK, for instance, would replace the error it
// reads.
std::string Describe(sqlite3* db, int code) {
  // Plain words for the faults a user can do something about.
  const int primary = code & 0xff;
  const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
  if (code == SQLITE_READONLY_DIRECTORY) {
    return "the folder is read-only (SQLite keeps its journal files beside the history file)";
  }
  // SQLITE_IOERR_WRITE is compared whole because its low byte, 10, is shared by every I/O error.
  if (primary == SQLITE_FULL || code == SQLITE_IOERR_WRITE || systemError == ENOSPC ||
      systemError == EFBIG) {
    return "could not write to the disk (it is full, or a size limit is reached)";
  }
  std::string text = sqlite3_errstr(code);
  const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  if (message != nullptr && text != message) text += std::string(" (") + message + ")";
  // The operating system's reason says more than "disk I/O error" or "unable to open".
  if (systemError != 0) text += ": " + std::generic_category().message(systemError);
  return text;
}

}  // namespace harvester::history_detail
