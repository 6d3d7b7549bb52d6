#pragma once
// What a harvest run writes to: the activity list, the progress bar, the selector's run flag and
// the notice window. Each call has taken effect when it returns. Rows and columns count from 1.

#include <string>

#include "text/codepage.h"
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
  // Ignored for a row above the row count; row 0 sets a column title.
  virtual void SetCellText(int row, int column, const Text& text) = 0;
  // The same for a UTF-8 text (a file source's cells, which may hold characters that code page
  // 936 lacks). A view that shows UTF-8 overrides this; the default stores the text in code
  // page 936, each missing character as "?".
  virtual void SetCellTextUtf8(int row, int column, const std::string& utf8) {
    SetCellText(row, column, Utf8TextToGbk(utf8));
  }
  // A view that keeps every cell in UTF-8 (SetCellText(text) stores GbkToUtf8(text)) answers
  // true: a run then hands every cell over with MoveCellTextUtf8, built-ins' cells already in
  // UTF-8, and the view may keep the text's memory.
  virtual bool KeepsUtf8Cells() const { return false; }
  virtual void MoveCellTextUtf8(int row, int column, std::string&& utf8) {
    SetCellTextUtf8(row, column, utf8);
  }
  virtual void RedrawList() = 0;
  virtual int RowCount() = 0;
  virtual void ShowNotice(const Text& title, const Text& body) = 0;
  // Lets the window handle its pending events; nothing to do for views without a window.
  virtual void ProcessPendingEvents() {}
};

}  // namespace harvester
