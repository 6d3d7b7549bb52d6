#include "app/list_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidgetItem>
#include <QToolButton>

#include "app/controls.h"

namespace harvester {

QString FilterKey(const QString& text) {
  return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

bool TitleMatches(const QString& title, const QString& typed) {
  return FilterKey(title).contains(FilterKey(typed));
}

ListFilter::ListFilter(ReportList* list, int titleColumn)
    : QLineEdit(list), list_(list), noMatch_(new QLabel(list)), titleColumn_(titleColumn) {
  setObjectName(QStringLiteral("activityFilter"));
  setAccessibleName(QStringLiteral("筛选活动名称"));
  setPlaceholderText(QStringLiteral("筛选活动名称（Esc 清除）"));
  setClearButtonEnabled(true);
  for (QToolButton* clear : findChildren<QToolButton*>())
    clear->setAccessibleName(QStringLiteral("清除筛选"));
  hide();
  noMatch_->setObjectName(QStringLiteral("noMatch"));
  noMatch_->setText(QStringLiteral("没有匹配的活动"));
  noMatch_->setTextFormat(Qt::PlainText);
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->setEnabled(false);  // drawn greyed, as a hint rather than a row
  noMatch_->hide();
  connect(this, &QLineEdit::textChanged, this, [this] {
    key_ = FilterKey(text());
    Apply();
  });
  // Rows a run adds while the field is open are filtered as their titles arrive.
  connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!isVisible() || item->column() != titleColumn_ - 1) return;
    ApplyToRow(item->row());
    Count();
  });
  connect(list_->model(), &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            if (!isVisible()) return;
            for (int row = first; row <= last; ++row)
              ApplyToRow(row);
            Count();
          });
  connect(list_->model(), &QAbstractItemModel::rowsRemoved, this, [this] {
    if (isVisible()) Count();
  });
}

void ListFilter::Begin(const QString& typed) {
  Place();
  // The rows above the field stay reachable: the list's rows end where the field begins.
  list_->SetBottomReserve(kHeight + 4);
  show();
  raise();
  setText(text() + typed);
  Count();
  // Not a shortcut's focus, which would select the text and let the next key replace it.
  setFocus(Qt::OtherFocusReason);
}

void ListFilter::End() {
  clear();
  hide();
  noMatch_->hide();
  list_->SetBottomReserve(0);
  for (int row = 0; row < list_->rowCount(); ++row)
    list_->setRowHidden(row, false);
  list_->setFocus(Qt::OtherFocusReason);
  emit Ended();
}

void ListFilter::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    End();
    return;
  }
  // Arrows and Enter act on the list, so that a row can be found and opened without leaving the
  // field.
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      list_->setFocus(Qt::OtherFocusReason);
      QCoreApplication::sendEvent(list_, event);
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void ListFilter::Apply() {
  for (int row = 0; row < list_->rowCount(); ++row)
    ApplyToRow(row);
  if (isVisible()) Count();
}

void ListFilter::Count() {
  const int total = list_->rowCount();
  int shown = 0;
  for (int row = 0; row < total; ++row)
    shown += list_->isRowHidden(row) ? 0 : 1;
  // An empty list has its own line that says why; only rows that all fail to match get this one.
  if (total > 0 && shown == 0) {
    const QRect rows = list_->viewport()->geometry();
    noMatch_->setGeometry(rows.left(), rows.top() + 16, rows.width(), 24);
    noMatch_->show();
    noMatch_->raise();
  } else {
    noMatch_->hide();
  }
  emit Counted(shown, total);
}

void ListFilter::ApplyToRow(int row) {
  const QTableWidgetItem* title = list_->item(row, titleColumn_ - 1);
  const bool shown =
      key_.isEmpty() || (title != nullptr && FilterKey(title->text()).contains(key_));
  list_->setRowHidden(row, !shown);
}

void ListFilter::Place() {
  const QRect inside = list_->contentsRect();
  setGeometry(inside.left() + 2, inside.bottom() - kHeight - 1, inside.width() - 4, kHeight);
}

}  // namespace harvester
