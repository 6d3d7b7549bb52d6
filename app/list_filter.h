#pragma once
// The activity list's filter: a small field over the bottom of the list. Rows whose title does
// not contain the typed text are hidden; the rows keep their harvested numbers. While the field
// is open it reports how many rows it shows, and says so over the rows when none matches.

#include <QLineEdit>
#include <QString>

class QLabel;

namespace harvester {

class ReportList;

// The form a title and a typed text are compared in: full-width and half-width forms alike
// (compatibility normalisation turns "Ｑ" into "Q" and the ideographic space into a space) and
// letters without case.
QString FilterKey(const QString& text);

// Whether title contains typed in that form; an empty typed text matches every title.
bool TitleMatches(const QString& title, const QString& typed);

class ListFilter : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;

  // titleColumn is 1-based, as the list counts.
  ListFilter(ReportList* list, int titleColumn);

  // Shows the field with typed as its text and gives it the keyboard.
  void Begin(const QString& typed);
  // Clears and hides the field, shows every row again and gives the list the keyboard back.
  void End();

  // Over the rows when the list has rows and none matches.
  QLabel* NoMatch() const { return noMatch_; }

 signals:
  // While the field is open: the rows shown of all the list's rows.
  void Counted(int shown, int total);
  void Ended();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Apply();
  void ApplyToRow(int row);  // 0-based
  void Place();
  void Count();

  ReportList* list_;
  QLabel* noMatch_;
  int titleColumn_;
  QString key_;  // FilterKey of the text
};

}  // namespace harvester
