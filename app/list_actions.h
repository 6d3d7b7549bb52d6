#pragma once
// What a person does to the activity list besides double-clicking a row: Enter (or the keypad's)
// opens the selected row as a double-click does, Ctrl+C copies its link, a context menu opens or
// copies, and Ctrl+F or simply typing filters the rows by title.

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;

namespace harvester {

class ListFilter;
class ReportList;

// The rows of list that the filter leaves shown, as tab-separated lines "n<TAB>title<TAB>date<TAB>
// link" after a header line naming the columns, each ending in a line feed; control characters
// inside a cell become spaces, so a cell cannot break its line. Empty when no row is shown.
QString ShownRowsAsTsv(const ReportList& list);

class ListActions : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> openSelected;  // what a double-click on the selected row does
    std::function<void(const QString&)> copyText;
  };

  ListActions(ReportList* list, Hooks hooks);

  // The selected row's link or title; nothing is copied without a selected row or an empty cell.
  void CopyLink();
  void CopyTitle();
  void CopyAll();

  // Selects the row at viewportPos (when there is one) and pops the row menu up there without
  // waiting for it; the menu deletes itself once closed.
  QMenu* ShowMenu(QPoint viewportPos);

  ListFilter* Filter() const { return filter_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString SelectedCell(int column) const;
  void CopyIfAny(const QString& text);

  ReportList* list_;
  Hooks hooks_;
  ListFilter* filter_;
};

}  // namespace harvester
