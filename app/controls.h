#pragma once
// The skinned controls both windows are built from: report list, drop-down, progress bar, and
// the helpers that place controls and carry texts across the Qt boundary. Rows, columns and
// entries count from 1; 0 means none. Every text is shown as plain text.

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QTableWidget>
#include <QTimer>
#include <string_view>
#include <vector>

#include "text/gbk_text.h"

namespace harvester {

// The largest width or height a control keeps.
inline constexpr int kMaxExtent = 32627;

int ClampExtent(int value);  // into 0..kMaxExtent

// Left, top, width and height in one step, the size clamped.
void PlaceControl(QWidget* control, int x, int y, int width, int height);
void SetControlHeight(QWidget* control, int height);

// Code-page-936 text to and from Qt's strings.
QString ToQString(std::string_view gbk);
Text FromQString(const QString& text);

// A text for a label: CR LF line ends become the single line feed Qt breaks lines at.
QString DisplayText(std::string_view gbk);

// Keeps a control from repainting more often than a screen refreshes while its content changes
// fast (a run fills hundreds of rows a second): the control's state changes at once, its picture
// follows at most every interval. Call Changing() before each change.
class PaintPacer : public QObject {
 public:
  PaintPacer(QWidget* target, int intervalMs);
  void Changing();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* target_;
  int intervalMs_;
  QElapsedTimer sincePaint_;
  QTimer resume_;
};

// The design font "微软雅黑", falling back to a face that covers Chinese on Linux or Windows.
QFont DesignFont(int pixelSize = 12);

// A label that shows its text as plain text, whatever it holds.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);

// A plain-text label for a block of lines, wrapped at its width, with a fixed line pitch so that a
// block laid out for the design font fits its box with the fallback face as well.
class BlockLabel : public QLabel {
  Q_OBJECT

 public:
  BlockLabel(QWidget* parent, const char* name, const QString& text, int linePitch);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int linePitch_;
};

// Enter, the keypad's Enter or Esc: the keys that close a notice-like window as its one button
// does.
bool IsCloseKey(const QKeyEvent& event);

// 0 left, 1 centred, 2 right; anything else counts as left.
Qt::Alignment ColumnAlignment(int alignment);

// A report list (超级列表框EX): a header of titled columns over rows of plain-text cells.
class ReportList : public QTableWidget {
  Q_OBJECT

 public:
  explicit ReportList(QWidget* parent = nullptr);

  // Inserts a column at position (1..count+1) before any row exists. A column of width 0 is
  // never painted and cannot be dragged open.
  void InsertColumn(int position, int width, const Text& title, int titleAlignment,
                    int cellAlignment);
  // Appends an empty row and returns its number (old count + 1).
  int InsertRow();
  // Row 0 sets the column title; a row above the count or an unknown column is ignored.
  void SetCellText(int row, int column, const QString& text);
  void SetCellText(int row, int column, const Text& text) {
    SetCellText(row, column, ToQString(text));
  }
  // A copy of the cell; row 0 gives the column title; a row above the count gives empty text.
  Text CellText(int row, int column) const;
  void RemoveAllRows();
  int RowCount() const;
  void Redraw();
  int SelectedRow() const;
  // Where row (1-based) stands in the viewport.
  QRect RowRect(int row) const;
  // The row under the pointer (0-based), -1 when none.
  int HoverRow() const { return hoverRow_; }
  // Rows end this many pixels above the list's bottom edge, leaving room for a field there.
  void SetBottomReserve(int pixels);

 signals:
  // A double-click over a row (never over the header or empty space), after its press selected it.
  void RowDoubleClicked(int row, int column);

 protected:
  // The table sets the viewport's margins for its headers; the bottom reserve is kept on top.
  void updateGeometries() override;

 private:
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void SetHoverRow(int row);

  std::vector<Qt::Alignment> cellAlignments_;
  PaintPacer* pacer_;
  int hoverRow_ = -1;
  int bottomReserve_ = 0;
};

// A drop-down list (组合框EX) whose run flag keeps it from offering a choice during a run.
class DropDown : public QComboBox {
  Q_OBJECT

 public:
  explicit DropDown(QWidget* parent = nullptr);

  void AddEntry(const Text& text) { AddEntry(ToQString(text)); }
  void AddEntry(const QString& text);
  int CurrentEntry() const;  // in the order added; 0 when nothing is chosen
  void SetRunFlag(bool running);
  bool RunFlag() const { return running_; }

 signals:
  // The user picked an entry; the current entry and the shown text are already set.
  void Picked();
  void RunFlagChanged(bool running);

 protected:
  // Arrows on the closed list open it rather than pick the next entry: every pick starts a run.
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool running_ = false;
};

// A progress bar (进度条EX) whose position stays within 0..maximum; a maximum of 0 shows an empty
// bar rather than a busy one.
class ProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr);

  void SetMaximum(int maximum);
  void SetPosition(int position);
  int Maximum() const { return maximum_; }
  int Position() const { return position_; }
  // While the list is filtered its text says "shown / total" rows; the bar itself still follows
  // the run. A negative shown ends it.
  void SetFilteredCount(int shown, int total);

 private:
  void Show();

  int maximum_ = 100;
  int position_ = 0;
  int filteredShown_ = -1;
  int filteredTotal_ = 0;
  PaintPacer* pacer_;
};

}  // namespace harvester
