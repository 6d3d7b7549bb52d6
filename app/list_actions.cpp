/*
 * Leads keys, the context menu and Ctrl+F on the list to two hooks and the filter field. An event
 * filter sees the list's key presses before the table does, and those it handles go no further.
 * Menu entries and keys share the same methods, and every copy passes through CopyIfAny. Both
 * hooks must be set, since calling an empty std::function throws.
 */
#include "app/list_actions.h"

#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <utility>

#include "app/controls.h"
#include "app/list_filter.h"

namespace harvester {
namespace {

// Counted from 1 like the rest of ReportList's interface; SelectedCell subtracts one for the
// table's own indexes.
constexpr int kTitleColumn = 2;
constexpr int kLinkColumn = 4;

QString OneLine(QString text) {
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  return text;
}

// Plain printable text with no command key held: the start of a filter.
bool StartsFilter(const QKeyEvent& key) {
  // Shift is not tested, so a capital letter starts a filter too.
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key.text();
  return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
}

}  // namespace

QString ShownRowsAsTsv(const ReportList& list) {
  QString tsv;
  for (int row = 0; row < list.rowCount(); ++row) {
    if (list.isRowHidden(row)) continue;
    QStringList cells;
    for (int column = 0; column < list.columnCount(); ++column) {
      // A cell never filled has no item; it still adds an empty field, so later columns keep their
      // place.
      const QTableWidgetItem* cell = list.item(row, column);
      cells << OneLine(cell != nullptr ? cell->text() : QString());
    }
    tsv += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  if (tsv.isEmpty()) return tsv;
  return QStringLiteral("序号\t活动名称\t活动日期\t活动地址\n") + tsv;
}

ListActions::ListActions(ReportList* list, Hooks hooks)
    : QObject(list),
      list_(list),
      hooks_(std::move(hooks)),
      filter_(new ListFilter(list, kTitleColumn)) {
  list_->installEventFilter(this);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowMenu(at); });
  // Ctrl+F anywhere in the window, once the list stands in the info panel's place.
  auto* find = new QShortcut(QKeySequence::Find, list_->window());
  connect(find, &QShortcut::activated, this, [this] {
    if (list_->isVisible()) filter_->Begin(QString());
  });
}

void ListActions::CopyLink() {
  CopyIfAny(SelectedCell(kLinkColumn));
}

void ListActions::CopyTitle() {
  CopyIfAny(SelectedCell(kTitleColumn));
}

void ListActions::CopyAll() {
  CopyIfAny(ShownRowsAsTsv(*list_));
}

QMenu* ListActions::ShowMenu(QPoint viewportPos) {
  // Below the last row rowAt gives -1; an earlier selection then stays, and the row entries act on
  // that.
  const int row = list_->rowAt(viewportPos.y());
  if (row >= 0) list_->selectRow(row);
  const bool onRow = list_->SelectedRow() > 0;

  auto* menu = new QMenu(list_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("activityMenu"));
  menu->setAccessibleName(QStringLiteral("活动菜单"));
  QAction* open =
      menu->addAction(QStringLiteral("打开链接"), this, [this] { hooks_.openSelected(); });
  QAction* link = menu->addAction(QStringLiteral("复制链接"), this, &ListActions::CopyLink);
  QAction* title = menu->addAction(QStringLiteral("复制标题"), this, &ListActions::CopyTitle);
  menu->addSeparator();
  QAction* all = menu->addAction(QStringLiteral("复制全部"), this, &ListActions::CopyAll);
  for (QAction* action : {open, link, title})
    action->setEnabled(onRow);
  bool anyShown = false;
  for (int r = 0; r < list_->rowCount() && !anyShown; ++r)
    anyShown = !list_->isRowHidden(r);
  all->setEnabled(anyShown);
  menu->popup(list_->viewport()->mapToGlobal(viewportPos));
  return menu;
}

bool ListActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // Enter typed in the filter field arrives here as well, because ListFilter sends that event on
    // to the list.
    hooks_.openSelected();
    return true;
  }
  if (key->matches(QKeySequence::Copy)) {
    CopyLink();
    return true;
  }
  if (StartsFilter(*key)) {
    // The key is consumed here, so its text is handed over; otherwise the first character typed
    // would be lost.
    filter_->Begin(key->text());
    return true;
  }
  return false;
}

QString ListActions::SelectedCell(int column) const {
  const int row = list_->SelectedRow();
  // Row 3, column 4 reads item(2, 3); a row of 0 means no selection and gives empty text.
  const QTableWidgetItem* cell = row > 0 ? list_->item(row - 1, column - 1) : nullptr;
  return cell != nullptr ? cell->text() : QString();
}

void ListActions::CopyIfAny(const QString& text) {
  if (!text.isEmpty()) hooks_.copyText(text);
}

}  // namespace harvester
