#pragma once
// The history file and the files SQLite keeps beside it ("-wal", "-shm", "-journal"): whether
// the history can be kept at a path, which of them is read-only, and putting right a log or
// index left read-only by a run on a read-only history. Internal to history/.

#include <filesystem>
#include <optional>
#include <string>

namespace harvester::history_detail {

// Why path cannot hold the history (something other than a regular file is there: SQLite
// would make its journal files beside it, as "/dev/null-journal"); empty when it can (also
// when nothing is there yet).
std::string NotARegularFile(const std::filesystem::path& file);

// The first of file, "-wal", "-shm", "-journal" that is there and cannot be written.
std::optional<std::filesystem::path> ReadOnlyFile(const std::filesystem::path& file);

// A run on a read-only history leaves its log and index read-only as the file was (SQLite makes
// them with the file's permissions); once the file can be written again, this gives the ones
// this user owns the file's permissions back, or every later write would fail.
void MatchSidecarPermissions(const std::filesystem::path& file);

}  // namespace harvester::history_detail
