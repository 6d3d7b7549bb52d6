#pragma once
// Where the history lives, from the values main() reads (HARVESTER_HISTORY_FILE, XDG_DATA_HOME,
// HOME); the caller passes them so that nothing here reads the environment.

#include <filesystem>
#include <optional>
#include <string>

namespace harvester {

struct HistoryFileChoice {
  std::optional<std::filesystem::path> file;  // none: the history is off (or no place for it)
  std::string error;                          // why there is no place, when not switched off
};

// historyFile: "off" switches the history off; any other non-empty value is the file. Otherwise
// $XDG_DATA_HOME/activity-harvester/history.sqlite3, where an unset, empty or relative
// XDG_DATA_HOME means $HOME/.local/share. Null stands for an unset variable.
HistoryFileChoice HistoryFileSetting(const char* historyFile, const char* xdgDataHome,
                                     const char* home);

}  // namespace harvester
