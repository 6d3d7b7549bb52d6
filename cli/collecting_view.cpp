/*
 * Stores a run's rows and notice under one mutex, and the getters hand out copies made under the
 * same lock, so a reader never holds a reference into data that a run is changing. The progress
 * label is drawn when the run flag goes up and erased when the row maximum arrives or the flag
 * goes down, whichever is first.
 */
#include "cli/collecting_view.h"

#include <cstdio>

namespace harvester {

CollectingView::CollectingView(std::string progressLabel)
    : progressLabel_(std::move(progressLabel)) {}

void CollectingView::RemoveAllRows() {
  std::lock_guard lock(mutex_);
  rows_.clear();
}

void CollectingView::SetRunFlag(bool running) {
  std::lock_guard lock(mutex_);
  if (running && !progressLabel_.empty() && !progressShown_) {
    std::fprintf(stderr, "%s", progressLabel_.c_str());
    std::fflush(stderr);
    progressShown_ = true;
  }
  if (!running) ClearProgressLine();
}

void CollectingView::SetProgressMaximum(int) {
  std::lock_guard lock(mutex_);
  ClearProgressLine();
}

void CollectingView::SetProgressPosition(int) {}

// The result counts from 1, as SetCellText expects: the first row is number 1 and lies at index 0.
int CollectingView::InsertRow() {
  std::lock_guard lock(mutex_);
  rows_.emplace_back();
  return static_cast<int>(rows_.size());
}

void CollectingView::SetCellText(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (row < 1 || row > static_cast<int>(rows_.size()) || column < 1 || column > 4) return;
  rows_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = text;
}

int CollectingView::RowCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

void CollectingView::ShowNotice(const Text& title, const Text& body) {
  std::lock_guard lock(mutex_);
  noticeShown_ = true;
  noticeTitle_ = title;
  noticeBody_ = body;
}

std::vector<CollectedRow> CollectingView::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

bool CollectingView::NoticeShown() const {
  std::lock_guard lock(mutex_);
  return noticeShown_;
}

Text CollectingView::NoticeTitle() const {
  std::lock_guard lock(mutex_);
  return noticeTitle_;
}

Text CollectingView::NoticeBody() const {
  std::lock_guard lock(mutex_);
  return noticeBody_;
}

// Callers already hold mutex_, which is not recursive, so locking it here again would hang.
void CollectingView::ClearProgressLine() {
  if (!progressShown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  progressShown_ = false;
}

}  // namespace harvester
