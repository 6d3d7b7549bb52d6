#pragma once
// The command line's HarvestView: keeps the rows and the notice so they can be printed when the
// run ends, and shows a progress line on a terminal while the page downloads.

#include <array>
#include <mutex>
#include <vector>

#include "harvest/harvest_view.h"

namespace harvester {

using CollectedRow = std::array<Text, 4>;

class CollectingView : public HarvestView {
 public:
  // progressLabel, when not empty, is shown on standard error while the run is busy.
  explicit CollectingView(std::string progressLabel = {});

  void RemoveAllRows() override;
  void SetRunFlag(bool running) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  int InsertRow() override;
  void SetCellText(int row, int column, const Text& text) override;
  void RedrawList() override {}
  int RowCount() override;
  void ShowNotice(const Text& title, const Text& body) override;

  std::vector<CollectedRow> Rows() const;
  bool NoticeShown() const;
  Text NoticeTitle() const;
  Text NoticeBody() const;

 private:
  void ClearProgressLine();

  mutable std::mutex mutex_;
  std::string progressLabel_;
  bool progressShown_ = false;
  std::vector<CollectedRow> rows_;
  bool noticeShown_ = false;
  Text noticeTitle_;
  Text noticeBody_;
};

}  // namespace harvester
