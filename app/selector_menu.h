#pragma once
// The source selector's context menu: 添加来源… opens the dialog that adds a site, and
// 删除来源“NAME”… takes the chosen source out of the user's sources file. A right-click opens
// it, and so do the Menu key and Shift+F10 while the selector has the keyboard. The selector
// is disabled during a run, so neither is offered then.

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QMenu;

namespace harvester {

class DropDown;

class SelectorMenu : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> addSource;
    std::function<void()> removeSource;
    // The chosen source's name when the user's sources file holds it; empty otherwise.
    std::function<QString()> removableName;
  };

  SelectorMenu(DropDown* selector, Hooks hooks);

  // Pops the menu up at pos (the selector's coordinates) without waiting for it; the menu
  // deletes itself once closed.
  QMenu* ShowMenu(QPoint pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DropDown* selector_;
  Hooks hooks_;
};

}  // namespace harvester
