// Harvest runs against the real window: the run's thread writes through the control binding,
// each call taking effect on the window thread before it returns.
#include <gtest/gtest.h>

#include <QTimer>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/skin_frame.h"
#include "app/window_gate.h"
#include "harvest/harvest_run.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::ListingItem;
using testing::ListingPage;
using testing::RecordedServices;
using testing::Site;
using testing::WaitUntil;

// A started window whose sources the test picks as a person does.
struct ReadyWindow : testing::WindowFixture {
  ReadyWindow() { Start(); }

  // Picks entry k as a person does and waits for the run to end.
  void Choose(int k) {
    window->Selector()->setCurrentIndex(k - 1);
    emit window->Selector()->activated(k - 1);
  }
  bool WaitForRun() {
    return WaitUntil([&] { return window->Gate()->RunsInProgress() == 0; });
  }
};

void ServeListing(int position, const std::vector<ListingItem>& items) {
  const ActivitySource source = *SourceAt(position);
  Site().Serve(source.listingPath, ListingPage(source, items));
}

TEST(HarvestInWindow, ChoosingASourceFillsTheListAndTheProgressBar) {
  ReadyWindow w;
  const std::vector<ListingItem> items = testing::NumberedItems(30);
  ServeListing(3, items);
  w.Choose(3);
  // The run flag is set before the run's thread exists: no second choice can slip in.
  EXPECT_FALSE(w->Selector()->isEnabled());
  EXPECT_TRUE(w->List()->isVisible());
  EXPECT_FALSE(w->InfoPanel()->isVisible());
  EXPECT_EQ(w->List()->pos(), QPoint(8, 96));
  ASSERT_TRUE(w.WaitForRun());

  ReportList* list = w->List();
  ASSERT_EQ(list->RowCount(), 30);
  for (int row : {1, 30}) {
    const ListingItem& item = items[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(list->CellText(row, 1), std::to_string(row));
    EXPECT_EQ(list->CellText(row, 2), Gbk(item.title));
    EXPECT_EQ(list->CellText(row, 3), item.date);
    EXPECT_EQ(list->CellText(row, 4), Site().Root() + item.link);
  }
  EXPECT_EQ(w->Progress()->Maximum(), 30);
  EXPECT_EQ(w->Progress()->Position(), 30);
  EXPECT_TRUE(w->Selector()->isEnabled());
  EXPECT_EQ(w->Selector()->CurrentEntry(), 3);
  EXPECT_FALSE(w->Notice()->isVisible());

  // A second run replaces the rows of the first.
  ServeListing(5, testing::NumberedItems(4));
  w.Choose(5);
  ASSERT_TRUE(w.WaitForRun());
  EXPECT_EQ(list->RowCount(), 4);
  EXPECT_EQ(w->Progress()->Maximum(), 4);
}

// While rows come in, the selector offers no choice; it is back once the run is over.
TEST(HarvestInWindow, SelectorIsDisabledWhileTheRunFillsTheList) {
  ReadyWindow w;
  ServeListing(2, testing::NumberedItems(20));
  std::vector<bool> enabledAtRow;
  QObject::connect(w->List()->model(), &QAbstractItemModel::rowsInserted, w.window.get(),
                   [&] { enabledAtRow.push_back(w->Selector()->isEnabled()); });
  w.Choose(2);
  ASSERT_TRUE(w.WaitForRun());
  ASSERT_EQ(enabledAtRow.size(), 20u);
  EXPECT_EQ(std::count(enabledAtRow.begin(), enabledAtRow.end(), true), 0);
  EXPECT_TRUE(w->Selector()->isEnabled());
}

// A long run leaves the window its events: a timer keeps firing while the rows arrive.
TEST(HarvestInWindow, TheWindowHandlesItsEventsDuringALongRun) {
  ReadyWindow w;
  ServeListing(3, testing::NumberedItems(5000));
  int ticksDuringTheRun = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (w->Selector()->RunFlag() && w->List()->RowCount() > 0) ++ticksDuringTheRun;
  });
  timer.start(1);
  w.Choose(3);
  ASSERT_TRUE(w.WaitForRun());
  timer.stop();
  EXPECT_EQ(w->List()->RowCount(), 5000);
  EXPECT_GE(ticksDuringTheRun, 2);
}

TEST(HarvestInWindow, AnEmptySourceShowsTheNoticeExceptSourceSeven) {
  for (int position : {4, 7}) {
    ReadyWindow w;
    ServeListing(position, {});
    w.Choose(position);
    ASSERT_TRUE(w.WaitForRun());
    EXPECT_EQ(w->List()->RowCount(), 0) << position;
    EXPECT_EQ(w->Progress()->Maximum(), 0) << position;
    EXPECT_TRUE(w->Selector()->isEnabled()) << position;
    NoticeWindow* notice = w->Notice();
    if (position == 7) {
      EXPECT_FALSE(notice->isVisible());
      continue;
    }
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->Frame()->Title(), QString::fromUtf8("搜索失败："));
    EXPECT_EQ(notice->BodyLabel()->text(), DisplayText(EmptyResultBody()));
    EXPECT_EQ(notice->height(), 265);
    EXPECT_EQ(notice->Button()->y(), 215);
  }
}

// A call from another thread has taken effect when it returns: the row exists, on the window
// thread, before the caller goes on.
TEST(HarvestInWindow, ViewCallsTakeEffectOnTheWindowThreadBeforeReturning) {
  ReadyWindow w;
  std::atomic<bool> inserted{false};
  std::atomic<bool> onWindowThread{false};
  QObject::connect(w->List()->model(), &QAbstractItemModel::rowsInserted, w.window.get(), [&] {
    onWindowThread = QThread::currentThread() == w->thread();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    inserted = true;
  });
  std::shared_ptr<HarvestView> view = w->View();
  std::atomic<bool> insertedAtReturn{false};
  std::atomic<int> rowAtReturn{0};
  std::atomic<bool> finished{false};
  std::thread caller([&] {
    const int row = view->InsertRow();
    insertedAtReturn = inserted.load();
    view->SetCellText(row, 2, "标题");
    view->SetCellText(row, 3, "\xF0\x9F\x98\x80 \xE4\xB8\xAD");  // beyond code page 936
    rowAtReturn = view->RowCount();
    finished = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
  caller.join();
  EXPECT_TRUE(insertedAtReturn);
  EXPECT_TRUE(onWindowThread);
  EXPECT_EQ(rowAtReturn, 1);
  EXPECT_EQ(w->List()->CellText(1, 2), Gbk("标题"));
  EXPECT_EQ(w->List()->model()->index(0, 2).data().toString(), QString::fromUtf8("😀 中"));
}

// Once the window closes, a caller waiting for the window thread is let go, later calls return at
// once, and a task that was posted but never ran does not run afterwards.
TEST(HarvestInWindow, ClosingLetsWaitingCallersGo) {
  ReadyWindow w;
  std::shared_ptr<HarvestView> view = w->View();
  std::atomic<int> firstResult{-1};
  std::atomic<int> laterResult{-1};
  // The window thread processes no event until the gate is closed, so the call cannot be served.
  std::thread caller([&] {
    firstResult = view->InsertRow();
    laterResult = view->InsertRow();
    view->ShowNotice("t", "b");
  });
  // Closed only once the caller waits at the gate, so that closing has a caller to let go.
  while (w->Gate()->QueuedTasks() == 0)
    std::this_thread::yield();
  w->Gate()->Close();
  caller.join();
  EXPECT_EQ(firstResult, 0);
  EXPECT_EQ(laterResult, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->List()->RowCount(), 0);
  EXPECT_FALSE(w->Notice()->isVisible());
  EXPECT_TRUE(w->Gate()->StopToken().stop_requested());
}

// Closing the window while a run downloads or fills the list ends the program at once (exit code
// 0), and the run's thread, cancelled, winds down without touching the destroyed window.
TEST(HarvestInWindow, ClosingDuringARunEndsPromptlyEveryTime) {
  ServeListing(8, testing::NumberedItems(3000));
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto w = std::make_unique<ReadyWindow>();
    const std::shared_ptr<WindowGate> gate = (*w)->Gate();
    w->Choose(8);
    // Close at a different point of the run each time: during the download or the filling.
    WaitUntil([] { return false; }, std::chrono::milliseconds(attempt % 10));
    (*w)->close();
    EXPECT_EQ(w->services.calls, std::vector<std::string>{"exit 0"}) << attempt;
    w->window.reset();  // the window goes at once, as the program's end destroys it
    ASSERT_TRUE(gate->WaitForRuns(std::chrono::seconds(20))) << "run still going, " << attempt;
  }
}

TEST(HarvestInWindow, ControlExtentsAndProgressStayInRange) {
  App();
  QWidget widget;
  struct Case {
    int width, height;
    QSize kept;
  };
  const Case cases[] = {{99999, 99999, {kMaxExtent, kMaxExtent}},
                        {-5, 40, {0, 40}},
                        {kMaxExtent, 0, {kMaxExtent, 0}}};
  for (const Case& c : cases) {
    PlaceControl(&widget, 1, 2, c.width, c.height);
    EXPECT_EQ(widget.size(), c.kept);
  }
  SetControlHeight(&widget, 40000);
  EXPECT_EQ(widget.height(), kMaxExtent);

  ProgressBar bar;
  bar.SetPosition(150);  // maximum 100
  EXPECT_EQ(bar.Position(), 100);
  bar.SetPosition(-3);
  EXPECT_EQ(bar.Position(), 0);
  bar.SetPosition(60);
  bar.SetMaximum(40);
  EXPECT_EQ(bar.Position(), 40);
  bar.SetMaximum(0);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_GT(bar.maximum(), bar.minimum());  // an empty result is not drawn as busy
}

TEST(HarvestInWindow, ReportListRowsAndTitles) {
  App();
  ReportList list;
  list.InsertColumn(1, 50, "b", 0, 0);
  list.InsertColumn(1, 30, "a", 1, 2);  // before the first
  ASSERT_EQ(list.columnCount(), 2);
  EXPECT_EQ(list.CellText(0, 1), "a");
  EXPECT_EQ(list.CellText(0, 2), "b");
  EXPECT_EQ(list.columnWidth(0), 30);
  EXPECT_EQ(list.InsertRow(), 1);
  EXPECT_EQ(list.InsertRow(), 2);
  list.SetCellText(2, 2, Text("x"));
  list.SetCellText(3, 1, Text("ignored"));  // above the count
  list.SetCellText(0, 2, Text("title"));    // row 0: the column title
  EXPECT_EQ(list.CellText(2, 2), "x");
  EXPECT_EQ(list.CellText(3, 1), "");
  EXPECT_EQ(list.CellText(0, 2), "title");
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(Qt::Alignment(list.item(0, 0)->textAlignment()), Qt::AlignRight | Qt::AlignVCenter);
  list.selectRow(1);
  EXPECT_EQ(list.SelectedRow(), 2);
  list.RemoveAllRows();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(list.SelectedRow(), 0);
  EXPECT_EQ(list.columnCount(), 2);
}

}  // namespace
}  // namespace harvester
