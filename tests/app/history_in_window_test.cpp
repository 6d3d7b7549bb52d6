// New activities in the window: the first run of a source marks nothing and says so; the next
// run marks exactly the added rows (bold, coloured, texts unchanged) and shows their count. A
// damaged history file is set aside and said once; a history that cannot be used leaves the rows
// unmarked and says why on every run.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/skin_frame.h"
#include "app/window_gate.h"
#include "history/history_recorder.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::ListingItem;
using testing::Site;
using testing::WaitUntil;

// The window with its history in a scratch folder, running source 3 against pages the test
// serves.
struct HistoryWindow : testing::WindowFixture {
  std::filesystem::path file;

  explicit HistoryWindow(const std::string& relativeFile = "history.sqlite3") {
    file = folder.Path() / relativeFile;
    Start([&](AppServices& made) {
      made.history = std::make_shared<HistoryRecorder>(HistoryFileChoice{file, {}});
    });
  }

  void Run(const std::vector<ListingItem>& items) {
    const ActivitySource source = *SourceAt(3);
    Site().Serve(source.listingPath, testing::ListingPage(source, items));
    window->Selector()->setCurrentIndex(2);
    emit window->Selector()->activated(2);
    ASSERT_TRUE(WaitUntil([&] { return window->Gate()->RunsInProgress() == 0; }));
    ASSERT_EQ(window->List()->RowCount(), static_cast<int>(items.size()));
  }
  // Rows (from 1) drawn bold.
  std::vector<int> Bold() const {
    std::vector<int> rows;
    for (int r = 0; r < window->List()->rowCount(); ++r) {
      if (window->List()->item(r, 1)->font().bold()) rows.push_back(r + 1);
    }
    return rows;
  }
  QString ToolTip() const { return window->Progress()->toolTip(); }
};

// Five items of which the first and the last were not among NumberedItems(3).
std::vector<ListingItem> TwoAdded() {
  std::vector<ListingItem> more = testing::NumberedItems(5);
  std::swap(more[0], more[3]);
  return more;
}

TEST(HistoryInWindow, FirstRunMarksNothingTheNextMarksTheAddedRows) {
  HistoryWindow w;
  w.Run(testing::NumberedItems(3));
  EXPECT_EQ(w.Bold(), std::vector<int>{});
  EXPECT_TRUE(w.ToolTip().contains(QString::fromUtf8("首次运行")));
  EXPECT_FALSE(w->NewCount()->isVisible());

  const std::vector<ListingItem> more = TwoAdded();
  w.Run(more);
  EXPECT_EQ(w.Bold(), (std::vector<int>{1, 5}));
  EXPECT_EQ(w->List()->CellText(1, 2), Gbk(more[0].title));  // the text as it was
  EXPECT_EQ(w->List()->CellText(1, 1), "1");
  EXPECT_EQ(w.ToolTip(), QString::fromUtf8("2 个新活动"));
  // Said on the list too, without hovering.
  EXPECT_TRUE(w->NewCount()->isVisible());
  EXPECT_EQ(w->NewCount()->text(), QString::fromUtf8("2 个新活动"));
  EXPECT_NE(w->List()->item(0, 1)->foreground().color(),
            w->List()->item(1, 1)->foreground().color());

  // Drawn selected, a new row's title keeps its colour; an old one's does not take it.
  const auto orangeDrawn = [&](int row) {
    w->List()->selectRow(row);
    QTableWidgetItem* title = w->List()->item(row, 1);
    const QImage image = w->List()->viewport()->grab(w->List()->visualItemRect(title)).toImage();
    const QColor orange = title->foreground().color();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - orange.red()) + std::abs(pixel.green() - orange.green()) +
                std::abs(pixel.blue() - orange.blue()) <
            40)
          return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(orangeDrawn(0));
  EXPECT_FALSE(orangeDrawn(1));
}

// The feed server records what it harvests without marking it seen: rows it saw first are still
// new in the window.
TEST(HistoryInWindow, RowsTheFeedServerSawFirstAreStillNew) {
  HistoryWindow w;
  w.Run(testing::NumberedItems(3));
  const std::vector<ListingItem> more = TwoAdded();
  {
    OpenedHistory served = History::Open(w.file);
    ASSERT_TRUE(served.history) << served.error;
    std::vector<HarvestedRow> rows;
    for (const ListingItem& item : more)
      rows.push_back(
          {static_cast<int>(rows.size()) + 1, item.title, item.date, Site().Root() + item.link});
    served.history->Record("builtin:3", rows, HistoryClock::now(), kNoConsumer);
  }
  w.Run(more);
  EXPECT_EQ(w.Bold(), (std::vector<int>{1, 5}));
  EXPECT_EQ(w->NewCount()->text(), QString::fromUtf8("2 个新活动"));
}

TEST(HistoryInWindow, ADamagedFileIsSetAsideWithOneNoticeAndANewHistoryStarts) {
  HistoryWindow w;
  std::ofstream(w.file) << std::string(8192, 'x');
  EXPECT_FALSE(w->Notice()->isVisible());

  w.Run(testing::NumberedItems(3));
  ASSERT_TRUE(w->Notice()->isVisible());
  EXPECT_EQ(w->Notice()->Frame()->Title(), QString::fromUtf8("历史记录已重建："));
  EXPECT_TRUE(w->Notice()->BodyLabel()->text().contains(QStringLiteral("moved aside")));
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(w.file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("history.sqlite3.corrupt-")) aside.push_back(name);
  }
  EXPECT_EQ(aside.size(), 1u);
  EXPECT_TRUE(w.ToolTip().contains(QString::fromUtf8("首次运行")));  // the fresh history

  w->Notice()->hide();
  w.Run(TwoAdded());
  EXPECT_FALSE(w->Notice()->isVisible());  // said once
  EXPECT_EQ(w.Bold(), (std::vector<int>{1, 5}));
}

// Root ignores file permissions. The power to do so belongs to each thread on Linux and a new
// thread inherits its creator's, so the runs started while this lives are held to them.
class WithoutRootPowers {
 public:
  WithoutRootPowers() { SetPowers(false); }
  ~WithoutRootPowers() { SetPowers(true); }

 private:
  static void SetPowers(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      const unsigned bit = 1u << (capability % 32);
      __user_cap_data_struct& word = data[capability / 32];
      word.effective = on ? word.effective | (word.permitted & bit) : word.effective & ~bit;
    }
    syscall(SYS_capset, &header, data);
  }
};

TEST(HistoryInWindow, AnUnusableHistoryLeavesRowsUnmarkedSaysWhyEachRunAndRecovers) {
  HistoryWindow w("locked/history.sqlite3");
  const std::filesystem::path locked = w.file.parent_path();
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    WithoutRootPowers asUser;
    for (int run = 0; run < 2; ++run) {
      w.Run(run == 0 ? testing::NumberedItems(3) : TwoAdded());
      EXPECT_EQ(w.Bold(), std::vector<int>{}) << run;
      EXPECT_TRUE(w.ToolTip().startsWith(QString::fromUtf8("本次没有标出新活动："))) << run;
      EXPECT_TRUE(w.ToolTip().contains(QString::fromStdString(w.file.string()))) << run;
      EXPECT_FALSE(w->Notice()->isVisible()) << run;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(w.file));

  // Writable again: the next run opens the history and starts it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  w.Run(TwoAdded());
  EXPECT_TRUE(w.ToolTip().contains(QString::fromUtf8("首次运行")));
  EXPECT_TRUE(std::filesystem::exists(w.file));
}

}  // namespace
}  // namespace harvester
