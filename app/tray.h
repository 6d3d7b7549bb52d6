#pragma once
// The window's place in the desktop's system tray: an icon with a menu, and messages shown from
// it (desktop notifications where the desktop has them). The program uses Qt's system-tray
// icon; tests put a fake in its place.

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;

namespace harvester {

class Tray : public QObject {
  Q_OBJECT

 public:
  // Shows the icon with its tool tip and menu (which the caller keeps).
  virtual void Show(const QIcon& icon, const QString& toolTip, QMenu* menu) = 0;
  virtual void ShowMessage(const QString& title, const QString& text) = 0;

 signals:
  void MessageClicked();
  void IconActivated();  // clicked or double-clicked
};

// The desktop's tray, or none when the desktop offers no tray.
std::unique_ptr<Tray> MakeSystemTray();

}  // namespace harvester
