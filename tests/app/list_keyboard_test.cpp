// The activity list as people use it from the keyboard and the context menu: focus after a run,
// arrows, Enter, Ctrl+C and the menu on the system clipboard (the offscreen platform's), the
// filter, and choosing a source without the mouse.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/empty_reason.h"
#include "app/list_actions.h"
#include "app/list_filter.h"
#include "app/main_window.h"
#include "app/window_gate.h"
#include "harvest/harvest_view.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::Site;
using testing::Utf;
using testing::WaitUntil;

struct ListWindow : testing::WindowFixture {
  ListWindow() {
    Start({}, /*started=*/false);
    window->activateWindow();
    window->OnMainWindowCreated();
    // The keyboard tests need the window active, as a person's window is.
    EXPECT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }));
  }
  ReportList* List() const { return window->List(); }

  // Rows as a run leaves them, the list standing in the info panel's place; the run flag goes
  // up and down around them as a run's does.
  void Fill(const std::vector<std::pair<const char*, std::string>>& rows) {
    window->List()->move(8, 96);
    window->InfoPanel()->hide();
    window->List()->show();
    HarvestView& view = *window->View();
    view.SetRunFlag(true);
    view.SetProgressMaximum(static_cast<int>(rows.size()));
    for (const auto& [title, link] : rows) {
      const int row = view.InsertRow();
      view.SetProgressPosition(row);
      view.SetCellText(row, 1, std::to_string(row));
      view.SetCellText(row, 2, title);
      view.SetCellText(row, 3, "12-15");
      view.SetCellText(row, 4, link);
    }
    view.SetRunFlag(false);
  }
  // Row numbers (column 1) of the rows not hidden.
  std::vector<std::string> ShownNumbers() const {
    std::vector<std::string> numbers;
    for (int row = 1; row <= List()->RowCount(); ++row) {
      if (!List()->isRowHidden(row - 1)) numbers.push_back(List()->CellText(row, 1));
    }
    return numbers;
  }
};

void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(target, key, modifiers);
}

QAction* MenuAction(QMenu* menu, const char* text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == Utf(text)) return action;
  }
  return nullptr;
}

TEST(ListKeyboard, AfterARunTheListHasTheKeysAndEnterOpensLikeADoubleClick) {
  ListWindow w;
  w.Fill({{"免费领取QQ会员", "http://127.0.0.1:1/1.html"},
          {"", "http://127.0.0.1:1/2.html"},
          {"话费充值", "http://127.0.0.1:1/3.html"}});
  ReportList* list = w.List();
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->SelectedRow(), 1);

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int selected;
    std::vector<std::string> opened;
  };
  const Step steps[] = {
      {Qt::Key_Return, Qt::NoModifier, 1, {"open http://127.0.0.1:1/1.html"}},
      {Qt::Key_Down, Qt::NoModifier, 2, {}},
      {Qt::Key_Return, Qt::NoModifier, 2, {}},  // no title: a double-click opens nothing either
      {Qt::Key_Down, Qt::NoModifier, 3, {}},
      {Qt::Key_Enter, Qt::KeypadModifier, 3, {"open http://127.0.0.1:1/3.html"}},
      {Qt::Key_Up, Qt::NoModifier, 2, {}},
  };
  for (const Step& step : steps) {
    w.services.calls.clear();
    Press(list, step.key, step.modifiers);
    EXPECT_EQ(list->SelectedRow(), step.selected) << step.key;
    EXPECT_EQ(w.services.calls, step.opened) << step.key;
  }
}

TEST(ListKeyboard, CopyingPutsTheRowOnTheSystemClipboard) {
  ListWindow w;
  w.Fill({{"免费领取QQ会员", "http://127.0.0.1:1/1.html"},
          {"带\t制表符的\n标题", "http://127.0.0.1:1/2.html?a=1&b=2"}});
  ReportList* list = w.List();
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QPoint row2 = list->RowRect(2).center();

  clipboard->setText(QStringLiteral("before"));
  list->clearSelection();
  Press(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "no selected row, nothing copied";

  struct Case {
    const char* how;
    QString copied;
  };
  const Case cases[] = {
      {"Ctrl+C", QStringLiteral("http://127.0.0.1:1/2.html?a=1&b=2")},
      {"复制链接", QStringLiteral("http://127.0.0.1:1/2.html?a=1&b=2")},
      {"复制标题", Utf("带\t制表符的\n标题")},
      {"复制全部", Utf("序号\t活动名称\t活动日期\t活动地址\n"
                       "1\t免费领取QQ会员\t12-15\thttp://127.0.0.1:1/1.html\n"
                       "2\t带 制表符的 标题\t12-15\thttp://127.0.0.1:1/2.html?a=1&b=2\n")},
  };
  for (const Case& c : cases) {
    clipboard->setText(QStringLiteral("before"));
    list->selectRow(0);
    if (std::string(c.how) == "Ctrl+C") {
      list->selectRow(1);
      Press(list, Qt::Key_C, Qt::ControlModifier);
    } else {
      QMenu* menu = w->Actions()->ShowMenu(row2);
      EXPECT_EQ(list->SelectedRow(), 2) << c.how << ": the menu acts on the row under the pointer";
      QAction* action = MenuAction(menu, c.how);
      ASSERT_NE(action, nullptr) << c.how;
      action->trigger();
      menu->close();
    }
    EXPECT_EQ(clipboard->text(), c.copied) << c.how;
  }

  w.services.calls.clear();
  QMenu* menu = w->Actions()->ShowMenu(row2);
  MenuAction(menu, "打开链接")->trigger();
  menu->close();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"open http://127.0.0.1:1/2.html?a=1&b=2"});

  // Below the last row only copying everything is offered.
  list->clearSelection();
  menu = w->Actions()->ShowMenu(QPoint(20, list->viewport()->height() - 4));
  for (const char* text : {"打开链接", "复制链接", "复制标题"}) {
    EXPECT_FALSE(MenuAction(menu, text)->isEnabled()) << text;
  }
  EXPECT_TRUE(MenuAction(menu, "复制全部")->isEnabled());
  menu->close();
}

TEST(ListKeyboard, FilterHidesRowsWhoseTitleLacksTheTypedText) {
  struct Case {
    const char* typed;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"qq", {"1", "2"}},     // Latin letters without case, full-width ｑｑ too
      {"ＱＱ", {"1", "2"}},   // typed full-width
      {"q币", {"4"}},         // Ｑ币
      {"红包　活动", {"3"}},  // an ideographic space is a space
      {"(限时)", {"5"}},      // half-width parentheses find full-width ones
      {"vip", {"6"}},         // ＶＩＰ
      {"会员", {"1"}},       {"没有这个", {}},
  };
  for (const Case& c : cases) {
    ListWindow w;
    w.Fill({{"QQ会员免费领", ""},
            {"ｑｑ音乐绿钻", ""},
            {"微信红包 活动", ""},
            {"Ｑ币充值", ""},
            {"话费（限时）", ""},
            {"腾讯视频ＶＩＰ", ""}});
    ListFilter* filter = w->Actions()->Filter();
    filter->Begin(Utf(c.typed));
    EXPECT_TRUE(filter->isVisible()) << c.typed;
    EXPECT_EQ(w.ShownNumbers(), c.shown) << c.typed;
  }
}

// While filtering, the progress text counts the rows shown of all, a line says when none matches,
// and 复制全部 copies what is shown, under a header line.
TEST(ListKeyboard, TheFilterCountsWhatItShowsAndCopyAllFollowsIt) {
  ListWindow w;
  w.Fill({{"QQ会员", "http://127.0.0.1:1/1.html"},
          {"微信红包", "http://127.0.0.1:1/2.html"},
          {"QQ音乐", "http://127.0.0.1:1/3.html"}});
  ListFilter* filter = w->Actions()->Filter();
  ProgressBar* progress = w->Progress();
  const QString before = progress->text();
  EXPECT_EQ(before, QStringLiteral("3 / 3")) << "as the run left it";
  const QPoint row1 = w.List()->RowRect(1).center();
  struct Case {
    const char* typed;
    QString progress;
    bool noMatch;
    QString copied;  // empty: 复制全部 is not offered
  };
  const Case cases[] = {
      {"qq", QStringLiteral("2 / 3"), false,
       Utf("序号\t活动名称\t活动日期\t活动地址\n1\tQQ会员\t12-15\thttp://127.0.0.1:1/1.html\n"
           "3\tQQ音乐\t12-15\thttp://127.0.0.1:1/3.html\n")},
      {"红包", QStringLiteral("1 / 3"), false,
       Utf("序号\t活动名称\t活动日期\t活动地址\n2\t微信红包\t12-15\thttp://127.0.0.1:1/2.html\n")},
      {"没有这个", QStringLiteral("0 / 3"), true, QString()},
  };
  for (const Case& c : cases) {
    filter->End();
    filter->Begin(Utf(c.typed));
    EXPECT_EQ(progress->text(), c.progress) << c.typed;
    EXPECT_EQ(filter->NoMatch()->isVisible(), c.noMatch) << c.typed;
    EXPECT_EQ(filter->NoMatch()->text(), Utf("没有匹配的活动"));
    w.services.copied.clear();
    QMenu* menu = w->Actions()->ShowMenu(row1);
    QAction* all = MenuAction(menu, "复制全部");
    EXPECT_EQ(all->isEnabled(), !c.copied.isEmpty()) << c.typed;
    all->trigger();
    menu->close();
    EXPECT_EQ(w.services.copied,
              c.copied.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.copied})
        << c.typed;
  }
  // Rows a run adds while filtering are counted as they come; the end of the filter gives the
  // run's own count back.
  HarvestView& view = *w->View();
  const int row = view.InsertRow();
  view.SetCellText(row, 2, "没有这个活动");
  EXPECT_EQ(progress->text(), QStringLiteral("1 / 4"));
  EXPECT_FALSE(filter->NoMatch()->isVisible());
  filter->End();
  EXPECT_FALSE(filter->NoMatch()->isVisible());
  EXPECT_EQ(progress->text(), before);
}

// F5 and Ctrl+R run the chosen source again, from wherever the window's keyboard is; with no
// source chosen, or during a run, they do nothing.
TEST(ListKeyboard, F5AndCtrlRRunTheChosenSourceAgain) {
  ListWindow w;
  const ActivitySource source = *SourceAt(4);
  const auto runs = [&] {
    const std::vector<std::string> paths = Site().RequestedPaths();
    return std::count(paths.begin(), paths.end(), source.listingPath);
  };
  Site().Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(2)));
  // The start-up checks' thread counts as a run too: it is over first.
  ASSERT_TRUE(WaitUntil([&] { return w->StartupChecked(); }));
  ASSERT_TRUE(w->Gate()->WaitForRuns(std::chrono::seconds(20)));
  const auto before = runs();
  Press(w.window.get(), Qt::Key_F5);
  EXPECT_EQ(w->Gate()->RunsInProgress(), 0) << "nothing chosen yet";
  w->Selector()->setCurrentIndex(3);
  emit w->Selector()->activated(3);
  ASSERT_TRUE(WaitUntil([&] { return w.List()->RowCount() == 2 && !w->Selector()->RunFlag(); }));
  EXPECT_EQ(runs(), before + 1);

  Site().Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(5)));
  struct Case {
    QWidget* target;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int rows;
  };
  const Case cases[] = {{w.List(), Qt::Key_F5, Qt::NoModifier, 5},
                        {w->Selector(), Qt::Key_R, Qt::ControlModifier, 5}};
  for (const Case& c : cases) {
    const auto runsBefore = runs();
    Press(c.target, c.key, c.modifiers);
    ASSERT_TRUE(WaitUntil([&] { return runs() == runsBefore + 1 && !w->Selector()->RunFlag(); }));
    EXPECT_EQ(w.List()->RowCount(), c.rows);
  }
  // During a run a second press is ignored. The last run may still be handing its end over to
  // the window: wait with the window's events flowing.
  ASSERT_TRUE(WaitUntil([&] { return w->Gate()->RunsInProgress() == 0; }));
  w->View()->SetRunFlag(true);
  Press(w.List(), Qt::Key_F5);
  EXPECT_EQ(w->Gate()->RunsInProgress(), 0);
  w->View()->SetRunFlag(false);
}

TEST(ListKeyboard, TypingOrCtrlFOpensTheFilterEscClearsIt) {
  ListWindow w;
  w.Fill({{"QQ会员", ""}, {"微信红包", ""}, {"QQ音乐", ""}});
  ReportList* list = w.List();
  ListFilter* filter = w->Actions()->Filter();
  EXPECT_FALSE(filter->isVisible());

  // Typing on the list opens the field with what was typed and goes on there.
  QTest::keyClicks(list, QStringLiteral("q"));
  ASSERT_TRUE(filter->isVisible());
  EXPECT_TRUE(filter->hasFocus());
  QTest::keyClicks(filter, QStringLiteral("q"));
  QTest::sendKeyEvent(QTest::Click, filter, Qt::Key_unknown, Utf("音"), Qt::NoModifier);
  EXPECT_EQ(filter->text(), Utf("qq音"));
  EXPECT_EQ(w.ShownNumbers(), std::vector<std::string>{"3"});
  // The field lies over the list's bottom edge, inside it, and the rows end above it.
  EXPECT_EQ(filter->parentWidget(), list);
  EXPECT_TRUE(list->rect().contains(filter->geometry()));
  EXPECT_LE(list->viewport()->geometry().bottom(), filter->geometry().top());

  // Enter in the field opens the shown, selected row.
  list->selectRow(2);
  w.services.calls.clear();
  Press(filter, Qt::Key_Return);
  EXPECT_TRUE(w.services.calls.empty());  // no link in these rows: nothing opens, nothing breaks

  // A run adding rows while the field is open: each is filtered as its title arrives.
  HarvestView& view = *w->View();
  for (const char* title : {"QQ音乐年卡", "话费"}) {
    const int row = view.InsertRow();
    view.SetCellText(row, 1, std::to_string(row));
    view.SetCellText(row, 2, title);
  }
  EXPECT_EQ(w.ShownNumbers(), (std::vector<std::string>{"3", "4"}));

  Press(filter, Qt::Key_Escape);
  EXPECT_FALSE(filter->isVisible());
  EXPECT_TRUE(filter->text().isEmpty());
  EXPECT_EQ(w.ShownNumbers(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->viewport()->geometry().bottom(), list->contentsRect().bottom());

  Press(list, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(filter->isVisible());
  EXPECT_TRUE(filter->text().isEmpty());
  EXPECT_TRUE(filter->hasFocus());
}

TEST(ListKeyboard, ASourceIsChosenByKeyboardAndItsRowsTakeTheKeys) {
  ListWindow w;
  const ActivitySource source = *SourceAt(3);
  Site().Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(3)));
  DropDown* selector = w->Selector();
  selector->setFocus();
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Down, Qt::AltModifier},
                                       {Qt::Key_F4, Qt::NoModifier},
                                       {Qt::Key_Down, Qt::NoModifier}}) {
    Press(selector, key, modifiers);
    EXPECT_TRUE(selector->view()->isVisible()) << key;
    EXPECT_EQ(selector->CurrentEntry(), 0) << key << ": opening the list picks nothing";
    selector->hidePopup();
  }

  Press(selector, Qt::Key_F4);
  QAbstractItemView* entries = selector->view();
  entries->setCurrentIndex(entries->model()->index(0, 0));
  Press(entries, Qt::Key_Down);
  Press(entries, Qt::Key_Down);
  Press(entries, Qt::Key_Return);
  EXPECT_EQ(selector->CurrentEntry(), 3);
  ASSERT_TRUE(WaitUntil([&] { return w->Gate()->RunsInProgress() == 0; }));
  // The list is the window's focus: it has the keys whenever the window is active.
  ASSERT_TRUE(WaitUntil([&] { return w->focusWidget() == w.List(); }));
  EXPECT_EQ(w.List()->RowCount(), 3);
  EXPECT_EQ(w.List()->SelectedRow(), 1);
  Press(w.List(), Qt::Key_Down);
  w.services.calls.clear();
  Press(w.List(), Qt::Key_Return);
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"open " + Site().Root() + "/html/2.html"});
}

TEST(ListKeyboard, TabFollowsTheLayoutAndNewControlsHaveNames) {
  ListWindow w;
  QWidget* filter = w->Actions()->Filter();
  EXPECT_FALSE(filter->accessibleName().isEmpty());
  EXPECT_FALSE(w->Selector()->accessibleName().isEmpty());
  EXPECT_FALSE(w.List()->accessibleName().isEmpty());
  // The Tab chain, keeping only what takes the keyboard by Tab.
  auto* promo = w.window->findChild<QPushButton*>(QStringLiteral("按钮EX1"));
  EmptyReason* reason = w->Reason();
  const std::vector<QWidget*> expected = {
      w->Selector(), w.List(), filter, reason->OpenFolderButton(), reason->EditFileButton(), promo};
  std::vector<QWidget*> chain;
  QWidget* at = w->Selector();
  do {
    if (at->focusPolicy() & Qt::TabFocus) chain.push_back(at);
    at = at->nextInFocusChain();
  } while (at != w->Selector() && chain.size() < 20);
  EXPECT_EQ(chain, expected);
}

}  // namespace
}  // namespace harvester
