#pragma once
// Moving a damaged history file out of the way, with its journal files.

#include <filesystem>
#include <optional>
#include <string>

namespace harvester::history_detail {

// What identifies the file at a path: checked again before renaming, so that a file another
// program has just put there in place of the damaged one is never moved aside.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = -1;
  long long modified = 0;

  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file);

struct SetAsideResult {
  bool moved = false;
  std::filesystem::path aside;  // where the file went
  std::string error;
};

// Renames file to "<file>.corrupt-YYYYMMDD-HHMMSS" (local time; ".2", ".3"... when taken) if it
// is still the file described by expected; its write-ahead log and rollback journal go along
// under the same new name, and the shared-memory index, which only describes the old file, is
// removed. When the file is no longer the expected one nothing is renamed and moved is false
// with no error.
SetAsideResult SetAside(const std::filesystem::path& file, const FileIdentity& expected);

}  // namespace harvester::history_detail
