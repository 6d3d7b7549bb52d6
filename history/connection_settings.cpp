#include "history/connection_settings.h"

#include "history/sqlite_handle.h"

namespace harvester::history_detail {

void ApplyLimits(sqlite3* db, std::chrono::milliseconds busyTimeout) {
  // Waits for another program's write instead of failing with "database is locked".
  sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
  // The history never attaches another file; a tampered file's schema cannot run our functions
  // and SQL cannot write the schema behind SQLite's back.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

int UseWriteAheadLog(sqlite3* db) {
  // Write-ahead log: readers never wait for a writer, and writers queue on the busy timeout.
  // SQLite answers with the mode it is in; anything but "wal" (a read-only folder, for one)
  // would bring back "database is locked" between programs, so it counts as a failure.
  Statement journal(db, "PRAGMA journal_mode=WAL");
  if (!journal.ok()) return journal.prepareCode();
  const int code = journal.Step();
  if (code != SQLITE_ROW) return code;
  if (journal.Text(0) != "wal") return SQLITE_READONLY_DIRECTORY;
  journal.Reset();

  // synchronous=NORMAL is the documented safe pairing with WAL (no corruption on power loss;
  // at most the last run is lost); the log is cut back to 4 MiB after a large run. A 32 MiB page
  // cache holds a large run's changed pages until the commit instead of spilling them to the log
  // one by one mid-run (SQLite's default is 2 MiB).
  for (const char* pragma : {"PRAGMA synchronous=NORMAL", "PRAGMA journal_size_limit=4194304",
                             "PRAGMA cache_size=-32768"}) {
    const int pragmaCode = Execute(db, pragma);
    if (pragmaCode != SQLITE_OK) return pragmaCode;
  }
  return SQLITE_OK;
}

}  // namespace harvester::history_detail
