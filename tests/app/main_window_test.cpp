/*
 * Drives the real main window through Qt, and compares its widgets and the calls recorded in place
 * of outside effects with expected values. StartedWindow prepares the window either just built or
 * with its start-up finished, and most tests begin from one of these two states. Tests that need
 * rows add them through the HarvestView and read the result from the ReportList. Opening a link or
 * ending the program shows up as a string in services.calls, so a test clears that list when
 * earlier calls must not count. The plain-text test builds its window by hand because it needs its
 * own counter page.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <memory>

#include "app/controls.h"
#include "app/notice_window.h"
#include "app/skin_frame.h"
#include "harvest/catalogue.h"
#include "harvest/harvest_view.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::RecordedServices;
using testing::Utf;

// A main window that has run its start-up against an up-to-date note.
struct StartedWindow : testing::WindowFixture {
  // With runCreated false the window stays in its design state, with no columns and no counters.
  // With true the served note is read: the 12 between its first label and "&#" later appears as
  // "历史人气:12次".
  explicit StartedWindow(bool runCreated = true) {
    Start({}, runCreated, "今天访问：12&#累计访问：345&#");
    if (!runCreated) return;
    // The checks end some time after Start returns, so the counters may be read only after this
    // wait. It is an EXPECT because gtest's ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(testing::WaitUntil([&] { return window->StartupChecked(); }));
  }
  template <typename T>
  T* Find(const char* name) const {
    // The search covers all descendants and gives null when no child has both this name and type
    // T. Only the layout loop checks for null; the other callers dereference the result directly.
    return window->findChild<T*>(QString::fromUtf8(name));
  }
};

TEST(MainWindow, EveryControlAtItsPlaceWithItsDesignText) {
  StartedWindow w(/*runCreated=*/false);
  EXPECT_EQ(w->size(), QSize(529, 528));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());  // fixed size
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Integer division drops the odd half pixel: a screen 800 wide gives x = (800 - 529) / 2 = 135.
  EXPECT_EQ(w->pos(), QPoint((screen.width() - 529) / 2, (screen.height() - 528) / 2));

  // The rectangle is relative to the named parent, not to the window. 标签EX1 at (8, 24) lies in
  // 分组框EX2 at (8, 16), itself in 分组框EX1 at (8, 96), so in the window it starts at (24, 136).
  struct Place {
    const char* name;
    const char* parent;
    QRect rect;
  };
  // 分组框EX1 and 超级列表框EX1 have the same rectangle on purpose: one stands in the other's place, so
  // only one of them may be visible at a time.
  const Place places[] = {
      {"进度条EX1", "mainWindow", {8, 60, 336, 24}},
      {"组合框EX1", "mainWindow", {352, 56, 168, 32}},
      {"分组框EX1", "mainWindow", {8, 96, 512, 408}},
      {"分组框EX2", "分组框EX1", {8, 16, 496, 208}},
      {"标签EX1", "分组框EX2", {8, 24, 480, 176}},
      {"分组框EX3", "分组框EX1", {8, 232, 496, 160}},
      {"标签EX2", "分组框EX3", {8, 24, 240, 128}},
      {"按钮EX1", "分组框EX3", {256, 24, 232, 56}},
      {"标签EX7", "分组框EX3", {256, 128, 104, 24}},
      {"标签EX8", "分组框EX3", {376, 128, 112, 24}},
      {"超级列表框EX1", "mainWindow", {8, 96, 512, 408}},
      {"窗口EX1", "mainWindow", {0, 0, 529, 528}},
  };
  for (const Place& place : places) {
    const QWidget* control = w.Find<QWidget>(place.name);
    // A missing control ends the test here, since the next lines dereference it.
    ASSERT_NE(control, nullptr) << place.name;
    EXPECT_EQ(control->parentWidget()->objectName(), Utf(place.parent)) << place.name;
    EXPECT_EQ(control->geometry(), place.rect) << place.name;
  }

  EXPECT_EQ(w.Find<QGroupBox>("分组框EX1")->title(), QString());
  EXPECT_EQ(w.Find<QGroupBox>("分组框EX2")->title(), Utf("关于软件："));
  EXPECT_EQ(w.Find<QGroupBox>("分组框EX3")->title(), Utf("更新内容："));
  EXPECT_EQ(
      w.Find<QLabel>("标签EX1")->text(),
      Utf("　　软件属于互联网活动收集系列，收集8大服务器。方便用户，游客及时看到最新的活动资源"
          "。并且对自己/他人提供帮助！\n\nQQ业务乐园（推荐）\nQQ资源网（推荐）\n爱Q生活网（QB活"
          "动）\n爱Q生活网（QQ新闻）\n爱Q生活网（QQ游戏）\n爱Q生活网（微信活动）\n爱Q生活网（话"
          "费流量）\n爱Q生活网（现金活动）"));
  EXPECT_EQ(
      w.Find<QLabel>("标签EX2")->text(),
      Utf("[增加了] QQ业务乐园（推荐）服务器\n[增加了] QQ资源网（推荐）服务器\n[增加了] 爱Q生"
          "活网（QB活动）服务器\n[增加了] 爱Q生活网（QQ新闻）服务器\n[增加了] 爱Q生活网（QQ游戏"
          "）服务器\n[增加了] 爱Q生活网（微信活动）服务器\n[增加了] 爱Q生活网（话费流量）服务器"
          "\n[增加了] 爱Q生活网（现金活动）服务器"));
  for (const char* name : {"标签EX1", "标签EX2"}) {
    // families() holds the fonts asked for, not the one found, so this passes on a machine without
    // the font. value(0) gives an empty string if the list is empty.
    EXPECT_EQ(w.Find<QLabel>(name)->font().families().value(0), Utf("微软雅黑")) << name;
  }
  // No made-up numbers while the counter has not answered.
  EXPECT_EQ(w.Find<QLabel>("标签EX7")->text(), Utf("…"));
  EXPECT_EQ(w.Find<QLabel>("标签EX8")->text(), Utf("…"));
  EXPECT_EQ(w.Find<QPushButton>("按钮EX1")->text().count(QLatin1Char('\n')), 1);  // two lines
  EXPECT_EQ(w->Frame()->Title(), Utf("VelmarionVr1.0　　『8大服务器；总有适合你』　『双击进入』"));

  const ProgressBar* progress = w.Find<ProgressBar>("进度条EX1");
  EXPECT_EQ(progress->Position(), 0);
  EXPECT_EQ(progress->Maximum(), 100);
  EXPECT_TRUE(w->InfoPanel()->isVisible());
  EXPECT_FALSE(w->List()->isVisible());
  EXPECT_EQ(w->List()->columnCount(), 0);  // columns come with the start-up
}

TEST(MainWindow, StartUpSetsCaptionCountersSelectorAndColumns) {
  StartedWindow w;
  // The task bar shows the frame's title.
  EXPECT_EQ(w->windowTitle(), w->Frame()->Title());
  EXPECT_EQ(w->TodayVisits()->text(), Utf("历史人气:12次"));
  EXPECT_EQ(w->TotalVisits()->text(), Utf("历史使用:345次"));

  // The eight sources in catalogue order, none chosen, the prompt shown.
  DropDown* selector = w->Selector();
  // The prompt is placeholder text and not an entry, so it must not add to this count.
  ASSERT_EQ(selector->count(), kSourceCount);
  for (int k = 1; k <= kSourceCount; ++k) {
    // Sources are numbered from 1 and combo box items from 0, hence k - 1.
    EXPECT_EQ(selector->itemText(k - 1), ToQString(SourceAt(k)->displayName)) << k;
  }
  // Entries count from 1 here, so 0 means that nothing is chosen.
  EXPECT_EQ(selector->CurrentEntry(), 0);
  EXPECT_EQ(selector->currentText(), QString());
  EXPECT_EQ(selector->placeholderText(), Utf("请选择服务器"));
  EXPECT_TRUE(selector->isEnabled());

  struct Column {
    const char* title;
    int width;
    Qt::Alignment alignment;
  };
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
  // The link column stays in the table at width 0, so a row carries its address unseen. The other
  // three take 40 + 375 + 80 = 495 of the list's 512 pixels.
  const Column columns[] = {
      {"序号", 40, centred},
      {"活动名称（双击打开地址）", 375, Qt::AlignLeft | Qt::AlignVCenter},
      {"活动日期", 80, centred},
      {"活动地址", 0, centred},
  };
  ReportList* list = w->List();
  ASSERT_EQ(list->columnCount(), 4);
  // Alignment is set on cells as well as on headers, so one row is needed to check it. InsertRow
  // numbers rows from 1 while item() counts from 0, hence row - 1 below.
  const int row = list->InsertRow();
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(list->horizontalHeaderItem(c)->text(), Utf(columns[c].title)) << c;
    EXPECT_EQ(list->columnWidth(c), columns[c].width) << c;
    EXPECT_EQ(Qt::Alignment(list->horizontalHeaderItem(c)->textAlignment()), columns[c].alignment)
        << c;
    EXPECT_EQ(Qt::Alignment(list->item(row - 1, c)->textAlignment()), columns[c].alignment) << c;
  }
  // The hidden link column cannot be dragged open.
  EXPECT_EQ(list->horizontalHeader()->sectionResizeMode(3), QHeaderView::Fixed);
  // Stretching the last section would widen the link column to fill the spare space and show the
  // addresses.
  EXPECT_FALSE(list->horizontalHeader()->stretchLastSection());
  EXPECT_TRUE(w.services.calls.empty());
}

// Rows as a run leaves them: number, title, date, link.
void AddRow(MainWindow& window, const char* title, const std::string& link) {
  HarvestView& view = *window.View();
  // The returned number counts from 1 and serves both as the row's address and as the text of its
  // first column.
  const int row = view.InsertRow();
  view.SetCellText(row, 1, std::to_string(row));
  view.SetCellText(row, 2, title);
  view.SetCellText(row, 3, "12-15");
  view.SetCellText(row, 4, link);
}

TEST(MainWindow, DoubleClickOpensExactlyTheHiddenLinkOfARow) {
  StartedWindow w;
  // The list is brought into view as a run does it, because the clicks below need rows laid out on
  // screen.
  w->List()->move(8, 96);
  w->InfoPanel()->hide();
  w->List()->show();
  AddRow(*w.window, "免费领取QQ会员", "http://127.0.0.1:1/html/1.html?a=1&b=%E4");
  AddRow(*w.window, "", "http://127.0.0.1:1/html/2.html");             // no title: no link
  AddRow(*w.window, "本地文件", "file:///etc/passwd");                 // not a web address
  AddRow(*w.window, "<img src=x>", "http://127.0.0.1:1/html/4.html");  // shown as typed
  ReportList* list = w->List();
  QWidget* rows = list->viewport();
  const auto rowCentre = [&](int row) { return list->RowRect(row).center(); };
  struct Case {
    const char* what;
    QWidget* target;
    QPoint at;
    std::vector<std::string> opened;
  };
  // The first link must arrive unchanged, with its & and %E4 not encoded again. Rows 2 and 3 both
  // hold a link, yet nothing may open: one lacks a title, the other is not a web address.
  const Case cases[] = {
      {"row 1", rows, rowCentre(1), {"open http://127.0.0.1:1/html/1.html?a=1&b=%E4"}},
      {"row without title", rows, rowCentre(2), {}},
      {"row with a file link", rows, rowCentre(3), {}},
      {"row with markup in its title", rows, rowCentre(4), {"open http://127.0.0.1:1/html/4.html"}},
      {"header",
       list->horizontalHeader()->viewport(),
       list->horizontalHeader()->rect().center(),
       {}},
      {"empty space", rows, QPoint(100, rows->height() - 5), {}},
  };
  for (const Case& c : cases) {
    w.services.calls.clear();
    testing::DoubleClick(c.target, c.at);
    EXPECT_EQ(w.services.calls, c.opened) << c.what;
  }
  EXPECT_EQ(list->item(3, 1)->text(), Utf("<img src=x>"));
}

TEST(MainWindow, PromotionalButtonOpensThePromoPage) {
  StartedWindow w;
  w.Find<QPushButton>("按钮EX1")->click();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"open " + CurrentSettings().promoUrl});
}

// Page text reaches labels as plain text: markup is shown as the characters it is made of.
TEST(MainWindow, WebTextInLabelsIsPlainText) {
  App();
  // The pages must be in place before OnMainWindowCreated below, whose checks read them.
  testing::ServeStartPages("今天访问：<img src=x>&#累计访问：<b>9</b>&#", "quorvatide-1.0-");
  // Declared before the window, so it is destroyed after it and can still record calls while the
  // window closes.
  RecordedServices services;
  MainWindow window(services.Make());
  window.show();
  window.OnMainWindowCreated();
  ASSERT_TRUE(testing::WaitUntil([&] { return window.StartupChecked(); }));
  EXPECT_EQ(window.TodayVisits()->text(), Utf("历史人气:<img src=x>次"));
  EXPECT_EQ(window.TotalVisits()->text(), Utf("历史使用:<b>9</b>次"));
  // text() returns the markup unchanged even when a label renders it, so the comparisons above
  // prove too little. The format is therefore checked on every label in the window, which also
  // catches a label added later with Qt's default AutoText.
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  }
  window.View()->ShowNotice("<b>x</b>", "<img src=x>");
  EXPECT_EQ(window.Notice()->BodyLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(window.Notice()->BodyLabel()->text(), Utf("<img src=x>"));
  EXPECT_EQ(window.Notice()->Frame()->Title(), Utf("<b>x</b>"));
}

TEST(MainWindow, TitleBarDragsMinimisesAndCloses) {
  StartedWindow w;
  SkinFrame* frame = w->Frame();
  const QPoint before = w->pos();
  const QPoint grip(200, SkinFrame::kTitleBarHeight / 2);
  // Taken once, before the window moves, so that the drag is a fixed path on the screen.
  const QPoint gripOnScreen = frame->mapToGlobal(grip);
  const auto send = [&](QEvent::Type type, QPoint onScreen, Qt::MouseButtons held) {
    // The local position is worked out anew for each event, because the frame moves with the
    // window during the drag. A move event carries no button of its own, only the ones held, as Qt
    // delivers it.
    QMouseEvent event(type, QPointF(frame->mapFromGlobal(onScreen)), QPointF(onScreen),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(frame, &event);
  };
  send(QEvent::MouseButtonPress, gripOnScreen, Qt::LeftButton);
  send(QEvent::MouseMove, gripOnScreen + QPoint(30, 15), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, gripOnScreen + QPoint(30, 15), Qt::NoButton);
  // The window follows the pointer by exactly its 30 and 15 pixels, and the release at the same
  // point adds nothing.
  EXPECT_EQ(w->pos(), before + QPoint(30, 15));

  frame->MinimiseButton()->click();
  EXPECT_TRUE(w->isMinimized());
  // The frame's close button closes the window, and the program ends with code 0.
  frame->CloseButton()->click();
  // The exit is recorded instead of carried out, so the test process goes on. Being the sole
  // entry, it also shows that dragging and minimising called no service.
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"exit 0"});
}

}  // namespace
}  // namespace harvester
