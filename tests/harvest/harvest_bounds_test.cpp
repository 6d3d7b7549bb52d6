// What one harvest may cost, whatever the page: the matching time of the whole run (each match
// under the per-call limits, yet many of them), cancellation while matching, and the row cap.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <thread>

#include "harvest/harvest_request.h"
#include "harvest/source_list.h"
#include "harvest/sources_file.h"
#include "support/regex_object.h"

namespace harvester {
namespace {

// A file source over "<ol>...</ol>" with the given title pattern; dates and links match nothing.
ActivitySource ListSource(const std::string& titlePattern) {
  const std::string text =
      "[[source]]\nname = \"B\"\nurl = \"http://b.cn/\"\nencoding = \"utf-8\"\nstart = '<ol>'\n"
      "end = '</ol>'\ntitle = '" +
      titlePattern + "'\ndate = '<i>(.*?)</i>'\nlink = '<u>(.*?)</u>'\n";
  const SourcesFileContent content = ParseSourcesText(text, "b.toml");
  EXPECT_TRUE(content.problems.empty());
  return FileSource(content.rules.at(0), 9);
}

// Items of 18 "a" and a "b": each match of the pattern below backtracks through about a million
// steps, under the per-call limit, so only a budget for the whole run ends the search early.
const std::string kCostlyPattern = "(?:(a+)+c|(b))";
std::string CostlyPage(int items) {
  std::string page = "<ol>";
  for (int i = 0; i < items; ++i)
    page += std::string(18, 'a') + "b ";
  return page + "</ol>";
}

// The run's time for matching as long as a test needs, put back when the test ends.
class RunTime {
 public:
  explicit RunTime(std::chrono::milliseconds time) { SetRegexRunTimeForTesting(time); }
  ~RunTime() { SetRegexRunTimeForTesting(std::chrono::milliseconds(0)); }
  RunTime(const RunTime&) = delete;
  RunTime& operator=(const RunTime&) = delete;
};

TEST(HarvestBounds, ManyCostlyMatchesEndTheRunWithTheTooComplexCause) {
  const RunTime runTime(std::chrono::milliseconds(200));
  HarvestRequest request;
  request.source = ListSource(kCostlyPattern);
  request.savedPage = CostlyPage(20000);
  const HarvestResult result = RunHarvest(request);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.cause, EmptyCause::TooComplex);
  EXPECT_EQ(result.part, RulePart::Title);
  EXPECT_EQ(CauseText(result), "the title pattern is too complex for this page");
  EXPECT_EQ(result.diagnosis.limitHit, RulePart::Title);
  EXPECT_FALSE(result.stopped);
}

// A stop while the title pattern is matching ends the search at its next match: no count, no
// rows, no cause (the run's time is made long, so only the stop can end it).
TEST(HarvestBounds, StopEndsTheMatchingBetweenTwoMatches) {
  const RunTime runTime(std::chrono::hours(1));
  HarvestRequest request;
  request.source = ListSource(kCostlyPattern);
  request.savedPage = CostlyPage(20000);
  std::stop_source stop;
  request.stop = stop.get_token();
  HarvestResult result;
  std::thread run([&] { result = RunHarvest(request); });
  stop.request_stop();
  run.join();
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.diagnosis.titles, 0);
  EXPECT_EQ(result.cause, EmptyCause::None);
  EXPECT_FALSE(result.showNotice);
}

// The first kMaxRowsPerHarvest titles are kept and the diagnosis says so; a page of exactly
// that many is whole.
TEST(HarvestBounds, RowsAreCappedPerHarvest) {
  for (const int items : {kMaxRowsPerHarvest, kMaxRowsPerHarvest + 5}) {
    SCOPED_TRACE(items);
    std::string page = "<ol>";
    for (int i = 1; i <= items; ++i)
      page += "<b>" + std::to_string(i) + "</b>";
    HarvestRequest request;
    request.source = ListSource("<b>(.*?)</b>");
    request.savedPage = page + "</ol>";
    const HarvestResult result = RunHarvest(request);
    ASSERT_EQ(result.rows.size(), static_cast<std::size_t>(kMaxRowsPerHarvest));
    EXPECT_EQ(result.rows.back().number, kMaxRowsPerHarvest);
    EXPECT_EQ(result.rows.back().title, std::to_string(kMaxRowsPerHarvest));
    const bool capped = items > kMaxRowsPerHarvest;
    EXPECT_EQ(result.diagnosis.rowsCapped, capped);
    EXPECT_EQ(
        DiagnosisText(result.diagnosis).find("rows: only the first 200000 titles were kept") !=
            std::string::npos,
        capped);
  }
}

}  // namespace
}  // namespace harvester
