#pragma once
// A view that only stores the cells it is given: as they come (a built-in's in code page 936, a
// file source's in UTF-8, as the window gets them), or all in UTF-8 as the command line keeps
// them. The run's own cost with the least a view can do.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "harvest/harvest_view.h"
#include "text/codepage.h"

namespace harvester::bench {

class StoringView : public HarvestView {
 public:
  explicit StoringView(bool keepsUtf8 = false) : keepsUtf8_(keepsUtf8) {}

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
  void SetCellText(int row, int column, const Text& text) override {
    Cell(row, column) = keepsUtf8_ ? GbkToUtf8(text) : text;
  }
  void SetCellTextUtf8(int row, int column, const std::string& utf8) override {
    Cell(row, column) = utf8;
  }
  bool KeepsUtf8Cells() const override { return keepsUtf8_; }
  void MoveCellTextUtf8(int row, int column, std::string&& utf8) override {
    Cell(row, column) = std::move(utf8);
  }
  void RedrawList() override {}
  int RowCount() override { return static_cast<int>(rows.size()); }
  void ShowNotice(const Text&, const Text&) override {}

  std::vector<std::array<std::string, 4>> rows;

 private:
  bool keepsUtf8_;

  std::string& Cell(int row, int column) {
    return rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
};

}  // namespace harvester::bench
