/*
 * Recorded calls take one mutex, update plain fields and append a short text to calls, so calls
 * from different threads end up in one ordered list. SetCellText fills rows without an entry in
 * that list, while RedrawList and RowCount leave no trace. Reading the public fields directly
 * takes no lock, so do it when no other thread still calls the view.
 */
#pragma once
// A HarvestView that records every call in order, for checking what a run did and when.

#include <array>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harvest/harvest_view.h"

namespace harvester::testing {

class RecordingView : public HarvestView {
 public:
  void RemoveAllRows() override {
    std::lock_guard lock(mutex_);
    rows.clear();
    calls.push_back("clear");
  }
  void SetRunFlag(bool running) override {
    std::lock_guard lock(mutex_);
    runFlag = running;
    calls.push_back(running ? "flag on" : "flag off");
    // A default thread id belongs to no thread, so it means "not set yet" and later runs keep the
    // first id.
    if (running && firstFlagThread == std::thread::id{})
      firstFlagThread = std::this_thread::get_id();
  }
  void SetProgressMaximum(int maximum) override {
    std::lock_guard lock(mutex_);
    progressMaximum = maximum;
    calls.push_back("maximum " + std::to_string(maximum));
  }
  void SetProgressPosition(int position) override {
    std::lock_guard lock(mutex_);
    progressPosition = position;
    calls.push_back("position " + std::to_string(position));
  }
  int InsertRow() override {
    std::lock_guard lock(mutex_);
    rows.emplace_back();
    calls.push_back("row");
    return static_cast<int>(rows.size());
  }
  void SetCellText(int row, int column, const std::string& text) override {
    std::lock_guard lock(mutex_);
    // Rows and columns count from 1, so row 1, column 4 is rows[0][3]; a cell outside is dropped
    // silently.
    if (row >= 1 && row <= static_cast<int>(rows.size()) && column >= 1 && column <= 4) {
      rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = text;
    }
  }
  void RedrawList() override {}
  int RowCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows.size());
  }
  void ShowNotice(const Text& title, const Text& body) override {
    std::lock_guard lock(mutex_);
    noticeTitle = title;
    noticeBody = body;
    calls.push_back("notice");
  }

  std::mutex mutex_;
  std::vector<std::array<std::string, 4>> rows;  // UTF-8
  std::vector<std::string> calls;
  bool runFlag = false;
  std::thread::id firstFlagThread;
  int progressMaximum = -1;
  int progressPosition = -1;
  Text noticeTitle;
  Text noticeBody;
};

}  // namespace harvester::testing
