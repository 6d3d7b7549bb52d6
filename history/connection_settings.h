#pragma once
// Every setting of a history connection in one place (the table in history/README.md lists them).

#include <sqlite3.h>

#include <chrono>

namespace harvester::history_detail {

// The limits of a freshly opened connection; they touch nothing in the file.
void ApplyLimits(sqlite3* db, std::chrono::milliseconds busyTimeout);

// Switches the file to the write-ahead log (once the file is known to be ours: it changes the
// file's header) and sets the journal pragmas. Returns SQLite's result code.
int UseWriteAheadLog(sqlite3* db);

}  // namespace harvester::history_detail
