/*
 * Renames a damaged history file to a free, time-stamped name, provided it is still the file the
 * caller examined. IdentityOf gives the snapshot that SetAside compares against just before
 * renaming. The main file moves first; its journal files follow only once that has worked.
 */
#include "history/set_aside.h"

#include <sys/stat.h>

#include <ctime>
#include <system_error>

namespace harvester::history_detail {
namespace {

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
  std::filesystem::path result = file;
  result += suffix;
  return result;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.string().c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino),
                      static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtime)};
}

SetAsideResult SetAside(const std::filesystem::path& file, const FileIdentity& expected) {
  SetAsideResult result;
  // A failed stat gives nullopt, which never equals expected, so a vanished file also ends here.
  if (IdentityOf(file) != expected) return result;

  const std::string base = ".corrupt-" + LocalStamp();
  result.aside = WithSuffix(file, base);
  for (int attempt = 2; std::filesystem::exists(result.aside); ++attempt) {
    result.aside = WithSuffix(file, base + "." + std::to_string(attempt));
  }
  std::error_code error;
  std::filesystem::rename(file, result.aside, error);
  // aside is already filled in at this point, so only moved tells whether the file went there.
  if (error) {
    result.error = "cannot rename " + file.string() + ": " + error.message();
    return result;
  }
  result.moved = true;
  // SQLite finds these by the database's name plus a suffix, so h.db-wal must become
  // h.db.corrupt-<stamp>-wal to stay paired. A failure here is not reported.
  for (const char* sidecar : {"-wal", "-journal"}) {
    const auto from = WithSuffix(file, sidecar);
    if (std::filesystem::exists(from, error)) {
      std::filesystem::rename(from, WithSuffix(result.aside, sidecar), error);
    }
  }
  std::filesystem::remove(WithSuffix(file, "-shm"), error);
  return result;
}

}  // namespace harvester::history_detail
