// What a screen reader announces for the windows' controls: every control has a name, read
// through the same accessibility interface an assistive tool queries.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <map>

#include "app/main_window.h"
#include "app/notice_window.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::RecordedServices;
using testing::Utf;

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Every control of the window, each with the name a screen reader announces, by object name
// (several windows' controls share an object name, so the window's own children only).
std::multimap<QString, QString> ControlNames(QWidget* window) {
  std::multimap<QString, QString> names;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (child->window() != window) continue;
    // A list's headings and corner button are parts of the list, not controls of their own.
    if (qobject_cast<QAbstractItemView*>(child->parentWidget())) continue;
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
                         qobject_cast<QProgressBar*>(child) || qobject_cast<QGroupBox*>(child) ||
                         qobject_cast<QAbstractItemView*>(child);
    if (control) names.emplace(child->objectName(), AccessibleName(child));
  }
  return names;
}

TEST(AccessibleNames, EveryControlOfBothWindowsHasOne) {
  App();
  RecordedServices services;
  MainWindow main(services.Make());
  main.show();
  NoticeWindow notice;

  const std::map<QString, QString> expected = {
      {"closeButton", Utf("关闭")},
      {"minimiseButton", Utf("最小化")},
  };
  struct WindowCase {
    const char* name;
    QWidget* window;
    std::size_t atLeast;  // the controls the design places in it
  };
  for (const WindowCase& c : {WindowCase{"main", &main, 8}, WindowCase{"notice", &notice, 2}}) {
    SCOPED_TRACE(c.name);
    const std::multimap<QString, QString> names = ControlNames(c.window);
    EXPECT_GE(names.size(), c.atLeast);
    for (const auto& [object, name] : names) {
      EXPECT_FALSE(name.trimmed().isEmpty())
          << "\"" << object.toStdString() << "\" has no accessible name";
      const auto known = expected.find(object);
      if (known != expected.end()) {
        EXPECT_EQ(name, known->second) << object.toStdString();
      }
    }
  }
  // The title-bar buttons are there to be named: both in the main window, close in the notice.
  EXPECT_EQ(ControlNames(&main).count("minimiseButton"), 1u);
  EXPECT_EQ(ControlNames(&main).count("closeButton"), 1u);
  EXPECT_EQ(ControlNames(&notice).count("closeButton"), 1u);
  EXPECT_EQ(AccessibleName(notice.findChild<QAbstractButton*>(Utf("按钮EX1"))), Utf("确定"));
}

}  // namespace
}  // namespace harvester
