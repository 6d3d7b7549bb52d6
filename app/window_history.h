#pragma once
// The window's use of the harvest history: one file, opened at its first use (and again at each
// use until it opens) and written by the runs' and checks' own threads, never by the window
// thread.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harvest/harvested_row.h"
#include "history/history.h"

namespace harvester {

struct MarkedRun {
  RecordResult result;
  std::string notice;  // the damaged file was set aside: said once
  std::string error;   // the history cannot be used this time
};

class WindowHistory {
 public:
  // none: the history is off.
  explicit WindowHistory(std::optional<std::filesystem::path> file);

  // Off the window thread: records a run's rows and says which are new for consumer (the
  // window, or tray checks: each has its own marks).
  MarkedRun Record(const std::string& identity, const std::vector<HarvestedRow>& rows,
                   std::string_view consumer);

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> file_;
  std::unique_ptr<History> history_;
};

}  // namespace harvester
