/*
 * Checks through file system calls whether a SQLite database file and the files beside it can be
 * used, and repairs the permissions of two of those. The first two functions only report, with an
 * empty result meaning no objection; the last one changes modes and reports nothing.
 */
#include "history/file_access.h"

#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <system_error>

namespace harvester::history_detail {
namespace {

// += appends to the name itself, "h.db" to "h.db-wal"; / would add a path component.
std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path result = file;
  result += suffix;
  return result;
}

bool Writable(const std::filesystem::path& file) {
#if defined(_WIN32)
  std::error_code error;
  const auto perms = std::filesystem::status(file, error).permissions();
  return !error && (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
#else
  // With the effective user and rights, as SQLite's open would be judged. (Opening the file to
  // find out would do, but closing it would drop this process's locks on it.)
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace

std::string NotARegularFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  // A missing file passes, and status follows links, so a link to a regular file passes too.
  if (status.type() == std::filesystem::file_type::not_found ||
      status.type() == std::filesystem::file_type::regular) {
    return {};
  }
  return file.string() + " is not a regular file (SQLite keeps its journal files beside it)";
}

std::optional<std::filesystem::path> ReadOnlyFile(const std::filesystem::path& file) {
  // The empty suffix tests the database file itself, and first, so it is the one named when
  // several are read-only.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::filesystem::path candidate = WithSuffix(file, suffix);
    std::error_code error;
    if (std::filesystem::exists(candidate, error) && !Writable(candidate)) return candidate;
  }
  return std::nullopt;
}

void MatchSidecarPermissions(const std::filesystem::path& file) {
#if !defined(_WIN32)
  struct stat main {};
  if (::stat(file.c_str(), &main) != 0 || !S_ISREG(main.st_mode) || !Writable(file)) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path sidecar = WithSuffix(file, suffix);
    struct stat info {};
    // lstat does not follow links, so a sidecar that is a link is skipped.
    if (::lstat(sidecar.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Changing a mode takes ownership, and a writable sidecar needs no help. The mask below passes
    // on only read and write bits: 0755 becomes 0644.
    if (info.st_uid != ::geteuid() || Writable(sidecar)) continue;
    ::chmod(sidecar.c_str(), main.st_mode & 0666);
  }
#else
  (void)file;
#endif
}

}  // namespace harvester::history_detail
