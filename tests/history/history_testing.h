#pragma once
// Scratch folders, rows and times for the history tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harvest/harvested_row.h"
#include "history/history.h"

namespace harvester::testing {

// A folder of its own under the test temp folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> count{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("history_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path File() const { return path_ / "history.sqlite3"; }

 private:
  std::filesystem::path path_;
};

// Rows whose links are "http://example.test/<key>" and titles "title <key>", in the given order.
inline std::vector<HarvestedRow> Rows(const std::vector<std::string>& keys) {
  std::vector<HarvestedRow> rows;
  for (const std::string& key : keys) {
    rows.push_back(
        {static_cast<int>(rows.size()) + 1, "title " + key, "12-15", "http://example.test/" + key});
  }
  return rows;
}

// A fixed moment plus the given seconds, so that runs have distinct, known times.
inline HistoryClock::time_point At(int seconds) {
  return HistoryClock::time_point(std::chrono::seconds(1'765'800'000 + seconds));
}

inline std::vector<bool> NewFlags(const RecordResult& result) {
  std::vector<bool> flags;
  for (const RowMark& row : result.rows)
    flags.push_back(row.isNew);
  return flags;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<History> OpenOrFail(const std::filesystem::path& file,
                                           const HistoryLimits& limits = {}) {
  OpenedHistory opened = History::Open(file, limits);
  EXPECT_TRUE(opened.history) << opened.error;
  EXPECT_EQ(opened.notice, "");
  return std::move(opened.history);
}

}  // namespace harvester::testing
