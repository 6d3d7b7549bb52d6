/*
 * Sets the look of the whole program in one call: base style, font, then a single style sheet. The
 * sheet picks out widgets by class and, for exceptions, by object name, so the names set in the
 * window constructors are part of its contract: renaming a widget there silently drops its rules
 * here. The button name 按钮EX1 is shared by several windows, so its special colours are tied to the
 * enclosing window's name as well. The problems window has no such rule, and its button gets the
 * general push button look.
 */
#include "app/skin.h"

#include <QApplication>
#include <QStyleFactory>

#include "app/controls.h"

namespace harvester {
namespace {

// Blue title band and accents, white panels on a pale blue-grey body, one warm accent for the
// promotional button.
constexpr const char* kStyleSheet = R"(
QWidget { color: #243447; }
QToolTip { color: #243447; background: #ffffff; border: 1px solid #9db4d0; padding: 3px; }

QGroupBox {
  background: #ffffff;
  border: 1px solid #cfdae8;
  border-radius: 6px;
  margin-top: 9px;
}
QGroupBox::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 10px;
  padding: 0 5px;
  color: #1f5fa8;
  font-weight: bold;
}
QGroupBox#分组框EX1 { background: transparent; border: none; margin-top: 0; }
QLabel { background: transparent; }
QLabel#标签EX7, QLabel#标签EX8 { color: #4a5d73; }

QPushButton {
  color: #1d4f8d;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e7eef7);
  border: 1px solid #9db4d0;
  border-radius: 4px;
  padding: 3px 10px;
}
QPushButton:hover { background: #e6f0fc; border-color: #2f78d0; }
QPushButton:pressed { background: #cfe1f7; border-color: #1d5aa6; }
QPushButton:focus { outline: none; }
QWidget#mainWindow QPushButton#按钮EX1 {
  color: #ffffff;
  font-weight: bold;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffa552, stop:1 #f07a1a);
  border: 1px solid #d9650c;
  border-radius: 6px;
}
QWidget#mainWindow QPushButton#按钮EX1:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffb46b, stop:1 #f58a2e);
}
QWidget#mainWindow QPushButton#按钮EX1:pressed { background: #e06d12; }
QWidget#noticeWindow QPushButton#按钮EX1 {
  color: #ffffff;
  font-weight: bold;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a90e2, stop:1 #2b6cc0);
  border: 1px solid #1f5aa3;
}
QWidget#noticeWindow QPushButton#按钮EX1:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5ea0ee, stop:1 #3479cf);
}
QWidget#noticeWindow QPushButton#按钮EX1:pressed { background: #2461ad; }

QComboBox {
  color: #1d3a5c;
  background: #ffffff;
  border: 1px solid #9db4d0;
  border-radius: 4px;
  padding: 2px 2px 2px 8px;
}
QComboBox:hover { border-color: #2f78d0; background: #f7fbff; }
QComboBox:on { border-color: #1d5aa6; }
QComboBox:disabled { color: #8d9bb0; background: #eef2f7; border-color: #c8d3e1; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow { image: none; width: 0; height: 0; }
QComboBox QAbstractItemView {
  background: #ffffff;
  border: 1px solid #9db4d0;
  selection-background-color: #2f78d0;
  selection-color: #ffffff;
  outline: none;
  padding: 2px;
}

QProgressBar {
  color: #1d3a5c;
  background: #e8eef6;
  border: 1px solid #b4c6dc;
  border-radius: 5px;
  text-align: center;
}
QProgressBar::chunk {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #63a8f2, stop:1 #2f78d0);
  border-radius: 4px;
}

QTableWidget {
  background: #ffffff;
  alternate-background-color: #f4f8fd;
  border: 1px solid #b4c6dc;
  border-radius: 4px;
  selection-background-color: #bcd6f6;
  selection-color: #0d2a47;
  outline: none;
}
QTableWidget::item { border: none; padding: 0 3px; }
QTableWidget::item:selected { background: #bcd6f6; }
QHeaderView { background: #eaf0f8; }
QHeaderView::section {
  color: #1d4f8d;
  font-weight: bold;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f8fbff, stop:1 #e3ebf5);
  border: none;
  border-right: 1px solid #d0dbe8;
  border-bottom: 1px solid #b4c6dc;
  padding: 4px 4px;
}

QScrollBar:vertical { background: #f1f5fa; width: 12px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: #bccde2; min-height: 28px; border-radius: 5px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: #8eabcf; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }

QMessageBox { background: #f3f6fa; }
)";

}  // namespace

// Works on the application object, so it reaches every window without their help. If Fusion cannot
// be created, the platform's style stays and the font and sheet are still applied on top of it.
// The application takes ownership of the style.
void ApplySkin(QApplication& application) {
  // Fusion draws the same on every platform, so the style sheet lands on a known base.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    application.setStyle(fusion);
  // The default for widgets that set no font of their own; the problems window's text, for one,
  // sets its own.
  application.setFont(DesignFont(12));
  // Decoded as UTF-8 because the selectors hold Chinese object names, which would match nothing if
  // read as Latin-1. Order inside the sheet matters too: a pressed button is usually also hovered,
  // and between equally specific rules the later one wins, so each :pressed rule has to stay below
  // its :hover rule.
  application.setStyleSheet(QString::fromUtf8(kStyleSheet));
}

}  // namespace harvester
