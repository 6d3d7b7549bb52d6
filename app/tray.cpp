/*
 * Adapts Qt's tray icon to the Tray interface, forwarding its clicks as Tray's signals. Callers
 * obtain it through MakeSystemTray and must handle a null result.
 */
#include "app/tray.h"

#include <QSystemTrayIcon>

namespace harvester {
namespace {

class SystemTray : public Tray {
 public:
  SystemTray() {
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &Tray::MessageClicked);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                emit IconActivated();
            });
  }
  void Show(const QIcon& icon, const QString& toolTip, QMenu* menu) override {
    icon_.setIcon(icon);
    icon_.setToolTip(toolTip);
    icon_.setContextMenu(menu);
    icon_.show();
  }
  void ShowMessage(const QString& title, const QString& text) override {
    // Show has to come first: it sets the icon reused here, and Qt shows no message for a hidden
    // tray icon.
    icon_.showMessage(title, text, icon_.icon());
  }

 private:
  QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<Tray> MakeSystemTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<SystemTray>();
}

}  // namespace harvester
