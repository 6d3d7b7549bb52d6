#pragma once
// A view that only stores the cells it is given, as the window gets them: the cost of a window's
// run with the least a view can do.

#include <array>
#include <string>
#include <vector>

#include "harvest/harvest_view.h"

namespace harvester::bench {

class StoringView : public HarvestView {
 public:
  void RemoveAllRows() override { rows.clear(); }
  void SetRunFlag(bool) override {}
  // The run announces its row count before the first row, as a list would take it.
  void SetProgressMaximum(int maximum) override {
    if (maximum > 0) rows.reserve(rows.size() + static_cast<std::size_t>(maximum));
  }
  void SetProgressPosition(int) override {}
  int InsertRow() override {
    rows.emplace_back();
    return static_cast<int>(rows.size());
  }
  void SetCellText(int row, int column, const std::string& utf8) override {
    rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = utf8;
  }
  void RedrawList() override {}
  int RowCount() override { return static_cast<int>(rows.size()); }
  void ShowNotice(const Text&, const Text&) override {}

  std::vector<std::array<std::string, 4>> rows;
};

}  // namespace harvester::bench
