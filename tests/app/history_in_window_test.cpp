// New activities in the window: the first run of a source marks nothing and says so; the next
// run marks exactly the added rows (bold, coloured, texts unchanged) and shows their count.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/window_gate.h"
#include "app/window_history.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::ListingItem;
using testing::Site;
using testing::WaitUntil;

TEST(HistoryInWindow, FirstRunMarksNothingTheNextMarksTheAddedRows) {
  App();
  testing::ServeStartPages("今天访问：1&#累计访问：2&#", "quorvatide-1.0-");
  QTemporaryDir folder;
  testing::RecordedServices services;
  AppServices made = services.Make();
  made.history = std::make_shared<WindowHistory>(
      folder.filePath(QStringLiteral("history.sqlite3")).toStdString());
  MainWindow window(std::move(made));
  window.show();
  window.OnMainWindowCreated();
  const ActivitySource source = *SourceAt(3);
  const auto run = [&](const std::vector<ListingItem>& items) {
    Site().Serve(source.listingPath, testing::ListingPage(source, items));
    window.Selector()->setCurrentIndex(2);
    emit window.Selector()->activated(2);
    ASSERT_TRUE(WaitUntil([&] { return window.Gate()->RunsInProgress() == 0; }));
  };
  const auto bold = [&] {
    std::vector<int> rows;
    for (int r = 0; r < window.List()->rowCount(); ++r) {
      if (window.List()->item(r, 1)->font().bold()) rows.push_back(r + 1);
    }
    return rows;
  };

  std::vector<ListingItem> items = testing::NumberedItems(3);
  run(items);
  EXPECT_EQ(bold(), std::vector<int>{});
  EXPECT_TRUE(window.Progress()->toolTip().contains(QString::fromUtf8("首次运行")));

  std::vector<ListingItem> more = testing::NumberedItems(5);
  std::swap(more[0], more[3]);  // an added item at the top, one at the end
  run(more);
  EXPECT_EQ(bold(), (std::vector<int>{1, 5}));
  EXPECT_EQ(window.List()->CellText(1, 2), Gbk(more[0].title));  // the text as it was
  EXPECT_EQ(window.List()->CellText(1, 1), "1");
  EXPECT_EQ(window.Progress()->toolTip(), QString::fromUtf8("2 个新活动"));
  EXPECT_NE(window.List()->item(0, 1)->foreground().color(),
            window.List()->item(1, 1)->foreground().color());
}

}  // namespace
}  // namespace harvester
