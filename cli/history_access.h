#pragma once
// The history the command line works with: main() decides where it lives (HARVESTER_HISTORY_FILE
// or the XDG data folder). `harvest` and `serve` record through a HistoryRecorder on that choice;
// `history` opens it to list and forget, with its troubles told on standard error.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "history/history.h"
#include "history/history_location.h"

namespace harvester {

void SetCliHistoryFile(HistoryFileChoice choice);
const HistoryFileChoice& CliHistoryFile();

struct CliHistory {
  std::unique_ptr<History> history;  // none: off, or it could not be opened
  bool off = false;                  // HARVESTER_HISTORY_FILE=off
  std::string error;                 // why there is none
};

// Opens the chosen file. A damaged file set aside is told on standard error here, once.
CliHistory OpenCliHistory();

// The identity of the source a user named by number or name. A text that is already an identity
// ("builtin:3", "file:NAME") stands for itself, so that the history of a source that has left
// the list can still be named. None when nothing matches.
std::optional<std::string> HistoryIdentity(const std::string& numberOrName);

// A consumer's name (harvest --as, history --new-for): 1 to 64 bytes, no control character.
bool IsConsumerName(std::string_view name);
std::string ConsumerNameRule();

}  // namespace harvester
