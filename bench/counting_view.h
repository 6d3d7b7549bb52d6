#pragma once
// A view that takes each cell as the window's view does and only counts it: the run's own cost
// on the window's path, with the least a view can do (bench_app_fill measures the list's).

#include <cstddef>
#include <string>

#include "harvest/harvest_view.h"

namespace harvester::bench {

class CountingView : public HarvestView {
 public:
  void RemoveAllRows() override { rows = 0; }
  void SetRunFlag(bool) override {}
  void SetProgressMaximum(int) override {}
  void SetProgressPosition(int) override {}
  int InsertRow() override { return ++rows; }
  void SetCellText(int, int, const std::string& utf8) override { bytes += utf8.size(); }
  void RedrawList() override {}
  int RowCount() override { return rows; }
  void ShowNotice(const Text&, const Text&) override {}

  int rows = 0;
  std::size_t bytes = 0;  // of every cell taken
};

}  // namespace harvester::bench
