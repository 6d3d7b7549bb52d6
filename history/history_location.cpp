/*
 * Picks the history file from three values passed in as C strings: an explicit setting wins, then
 * an absolute data folder, then the home folder, and with none of these an error is returned.
 */
#include "history/history_location.h"

#include <string_view>

namespace harvester {
namespace {

bool Given(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

HistoryFileChoice HistoryFileSetting(const char* historyFile, const char* xdgDataHome,
                                     const char* home) {
  if (Given(historyFile)) {
    // Only this exact spelling counts; "OFF" would be taken as a file name.
    if (std::string_view(historyFile) == "off") return {};
    return {std::filesystem::path(historyFile), {}};
  }
  std::filesystem::path dataHome;
  // A relative XDG_DATA_HOME means nothing fixed (it would follow the working folder): ignored.
  if (Given(xdgDataHome) && std::filesystem::path(xdgDataHome).is_absolute()) {
    dataHome = xdgDataHome;
  } else if (Given(home)) {
    dataHome = std::filesystem::path(home) / ".local" / "share";
  } else {
    return {std::nullopt,
            "no place for the history: neither XDG_DATA_HOME nor HOME is set "
            "(HARVESTER_HISTORY_FILE names a file)"};
  }
  return {dataHome / "activity-harvester" / "history.sqlite3", {}};
}

}  // namespace harvester
