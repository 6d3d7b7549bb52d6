#pragma once
// What a window's harvest run writes to: the activity list, the progress bar, the selector's run
// flag and the notice window. Each call has taken effect when it returns. Rows and columns count
// from 1.

#include <string>

#include "text/gbk_text.h"

namespace harvester {

class HarvestView {
 public:
  virtual ~HarvestView() = default;

  virtual void RemoveAllRows() = 0;
  virtual void SetRunFlag(bool running) = 0;
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Appends an empty row and returns its number (old row count + 1).
  virtual int InsertRow() = 0;
  // A UTF-8 text; ignored for a row above the row count.
  virtual void SetCellText(int row, int column, const std::string& utf8) = 0;
  virtual void RedrawList() = 0;
  virtual int RowCount() = 0;
  virtual void ShowNotice(const Text& title, const Text& body) = 0;
  // Lets the window handle its pending events; nothing to do for views without a window.
  virtual void ProcessPendingEvents() {}
};

}  // namespace harvester
