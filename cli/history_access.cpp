/*
 * Keeps the process's one choice of history file and opens the history from it. SetCliHistoryFile
 * has to run before OpenCliHistory or CliHistoryFile, which otherwise see a default choice. The
 * two name helpers check what a user typed before it is used as a key in the history.
 */
#include "cli/history_access.h"

#include <iostream>

#include "cli/cli_sources.h"

namespace harvester {
namespace {

HistoryFileChoice& Choice() {
  static HistoryFileChoice choice;
  return choice;
}

}  // namespace

void SetCliHistoryFile(HistoryFileChoice choice) {
  Choice() = std::move(choice);
}

const HistoryFileChoice& CliHistoryFile() {
  return Choice();
}

CliHistory OpenCliHistory() {
  CliHistory result;
  const HistoryFileChoice& choice = Choice();
  if (!choice.file) {
    // No file and no error means switched off on purpose; no file with an error means no place
    // could be settled.
    result.off = choice.error.empty();
    result.error = result.off ? "the history is off (HARVESTER_HISTORY_FILE=off)" : choice.error;
    return result;
  }
  OpenedHistory opened = History::Open(*choice.file);
  if (!opened.notice.empty()) std::cerr << "activity-harvester-cli: " << opened.notice << '\n';
  result.history = std::move(opened.history);
  result.error = opened.error;
  return result;
}

std::optional<std::string> HistoryIdentity(const std::string& numberOrName) {
  if (const ActivitySource* source = CliSources().Find(numberOrName)) return source->identity;
  if (numberOrName.starts_with("builtin:") || numberOrName.starts_with("file:")) {
    return numberOrName;
  }
  return std::nullopt;
}

bool IsConsumerName(std::string_view name) {
  constexpr std::size_t kMaxBytes = 64;
  if (name.empty() || name.size() > kMaxBytes) return false;
  for (const char c : name) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string ConsumerNameRule() {
  return "a consumer's name is 1 to 64 bytes without control characters";
}

}  // namespace harvester
