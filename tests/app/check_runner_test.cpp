// A scheduled check as the tray runs it: the real harvest against the loopback site, recorded in
// a scratch history for the tray.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/check_runner.h"
#include "tests/app/app_testing.h"
#include "tests/common/scratch_folder.h"

namespace harvester {
namespace {

using testing::ListingItem;
using testing::NumberedItems;
using testing::Site;

struct CheckedSite {
  ActivitySource source;

  CheckedSite() : source((Site(), *SourceAt(3))) {}

  CheckResult Check(const ScheduledChecks::Runner& runner, const std::vector<ListingItem>& items) {
    Site().Serve(source.listingPath, testing::ListingPage(source, items));
    return runner(source, {});
  }
};

std::vector<bool> NewFlags(const CheckResult& result) {
  std::vector<bool> flags;
  for (const MarkedRow& marked : result.rows)
    flags.push_back(marked.isNew);
  return flags;
}

// Three items, then the same three with one added in the middle.
std::vector<ListingItem> OneAdded() {
  std::vector<ListingItem> items = NumberedItems(3);
  items.insert(items.begin() + 1, {"新加的活动", "12-15", "/html/added.html"});
  return items;
}

TEST(CheckRunner, FirstCheckMarksNothingTheNextMarksTheAddedRow) {
  testing::ScratchFolder folder;
  CheckedSite site;
  const ScheduledChecks::Runner runner = CheckRunner(
      std::make_shared<HistoryRecorder>(HistoryFileChoice{folder.Path() / "history.sqlite3", {}}));

  const CheckResult first = site.Check(runner, NumberedItems(3));
  EXPECT_EQ(NewFlags(first), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(first.NewCount(), 0);

  const CheckResult second = site.Check(runner, OneAdded());
  EXPECT_EQ(NewFlags(second), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(second.NewCount(), 1);
  EXPECT_EQ(second.rows[1].row.title, "新加的活动");
  EXPECT_EQ(second.rows[1].row.number, 2);
}

TEST(CheckRunner, WithoutAHistoryNothingIsMarked) {
  CheckedSite site;
  const std::shared_ptr<HistoryRecorder> histories[] = {
      std::make_shared<HistoryRecorder>(HistoryFileChoice{}), nullptr};
  for (const auto& history : histories) {
    SCOPED_TRACE(history ? "history off" : "no history");
    const ScheduledChecks::Runner runner = CheckRunner(history);
    site.Check(runner, NumberedItems(3));
    const CheckResult second = site.Check(runner, OneAdded());
    EXPECT_EQ(second.rows.size(), 4u);
    EXPECT_EQ(second.NewCount(), 0);
    EXPECT_FALSE(second.Failed());
  }
}

// A failed check keeps its cause for the tray's message and records nothing: the next good
// check is still the source's first.
TEST(CheckRunner, AFailedCheckKeepsItsCauseAndRecordsNothing) {
  testing::ScratchFolder folder;
  CheckedSite site;
  const ScheduledChecks::Runner runner = CheckRunner(
      std::make_shared<HistoryRecorder>(HistoryFileChoice{folder.Path() / "history.sqlite3", {}}));

  Site().Serve(site.source.listingPath, "gone", 404);
  const CheckResult failed = runner(site.source, {});
  EXPECT_TRUE(failed.Failed());
  EXPECT_TRUE(HarvestFailed(failed.harvest));
  EXPECT_EQ(failed.harvest.cause, EmptyCause::RequestFailed);
  EXPECT_EQ(failed.harvest.detail, "HTTP 404");

  EXPECT_EQ(site.Check(runner, NumberedItems(3)).NewCount(), 0);
  EXPECT_EQ(site.Check(runner, OneAdded()).NewCount(), 1);
}

}  // namespace
}  // namespace harvester
