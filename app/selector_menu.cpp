/*
 * Gives the selector a context menu whose entries only call the hooks. Right-clicks arrive through
 * the custom context menu signal and the keyboard through an event filter; both end in ShowMenu,
 * which builds a new menu each time.
 */
#include "app/selector_menu.h"

#include <QKeyEvent>
#include <QMenu>
#include <utility>

#include "app/controls.h"

namespace harvester {

SelectorMenu::SelectorMenu(DropDown* selector, Hooks hooks)
    : QObject(selector), selector_(selector), hooks_(std::move(hooks)) {
  selector_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(selector_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowMenu(at); });
  selector_->installEventFilter(this);
  selector_->setToolTip(QStringLiteral("右键（或菜单键）可添加或删除来源"));
}

QMenu* SelectorMenu::ShowMenu(QPoint pos) {
  auto* menu = new QMenu(selector_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("sourceMenu"));
  menu->setAccessibleName(QStringLiteral("来源菜单"));
  menu->addAction(QStringLiteral("添加来源…"), this, [this] { hooks_.addSource(); });
  // Asked at every opening, so the entry names the source chosen now; an empty name leaves the
  // entry visible but disabled.
  const QString name = hooks_.removableName();
  QAction* remove = menu->addAction(
      name.isEmpty() ? QStringLiteral("删除来源…") : QStringLiteral("删除来源“%1”…").arg(name),
      this, [this] { hooks_.removeSource(); });
  remove->setEnabled(!name.isEmpty());
  menu->popup(selector_->mapToGlobal(pos));
  return menu;
}

bool SelectorMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != selector_ || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Modifiers must match exactly, so other combinations such as Ctrl+Shift+F10 pass through to the
  // selector.
  const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
  const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
  if (!menuKey && !shiftF10) return false;
  // A key press has no mouse position, so the menu opens at the selector's lower left corner.
  ShowMenu(QPoint(0, selector_->height()));
  return true;
}

}  // namespace harvester
