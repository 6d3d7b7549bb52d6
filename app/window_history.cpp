#include "app/window_history.h"

#include <chrono>
#include <utility>

namespace harvester {

WindowHistory::WindowHistory(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

MarkedRun WindowHistory::Record(const std::string& identity, const std::vector<HarvestedRow>& rows,
                                std::string_view consumer) {
  std::lock_guard lock(mutex_);
  MarkedRun marked;
  // A history that could not be opened is tried again at the next run: the folder may have
  // become writable meanwhile, and each run unmarked says why.
  if (!history_ && file_) {
    OpenedHistory opened = History::Open(*file_);
    history_ = std::move(opened.history);
    marked.notice = opened.notice;
    marked.error = opened.error;
  }
  if (!history_ || rows.empty()) return marked;
  marked.result = history_->Record(identity, rows, HistoryClock::now(), consumer);
  if (!marked.result.recorded) marked.error = marked.result.error;
  return marked;
}

}  // namespace harvester
