// What one harvest may cost, whatever the page: the matching time of the whole run (each match
// under the per-call limits, yet many of them), cancellation while matching, and the row cap.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "harvest/harvest_request.h"
#include "harvest/source_list.h"
#include "harvest/sources_file.h"
#include "support/regex_object.h"
#include "tests/common/sanitizer_time.h"

namespace harvester {
namespace {

ActivitySource SourceOf(const std::string& table) {
  const SourcesFileContent content =
      ParseSourcesText("[[source]]\nname = \"B\"\nurl = \"http://b.cn/\"\n" + table, "b.toml");
  EXPECT_TRUE(content.problems.empty());
  return FileSource(content.rules.at(0), 9);
}

// A file source over "<ol>...</ol>" with the given title pattern; dates and links match nothing.
ActivitySource ListSource(const std::string& titlePattern) {
  return SourceOf("encoding = \"utf-8\"\nstart = '<ol>'\nend = '</ol>'\ntitle = '" + titlePattern +
                  "'\ndate = '<i>(.*?)</i>'\nlink = '<u>(.*?)</u>'\n");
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

// A stop while the title pattern is matching ends the search at its next match, within half a
// second (closing the window, SIGTERM to serve): no count, no rows, no cause. The run's time is
// made long, so only the stop can end it.
TEST(HarvestBounds, StopEndsTheMatchingBetweenTwoMatches) {
  const RunTime runTime(std::chrono::hours(1));
  HarvestRequest request;
  request.source = ListSource(kCostlyPattern);
  request.savedPage = CostlyPage(20000);
  std::stop_source stop;
  request.stop = stop.get_token();
  HarvestResult result;
  std::thread run([&] { result = RunHarvest(request); });
  // The matching takes minutes, and nothing before it a moment: it is under way by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto stoppedAt = std::chrono::steady_clock::now();
  stop.request_stop();
  run.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt,
            testing::Scaled(std::chrono::milliseconds(500)));
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.diagnosis.titles, 0);
  EXPECT_EQ(result.cause, EmptyCause::None);
  EXPECT_FALSE(result.showNotice);
}

// The first kMaxRowsPerHarvest titles are kept and the diagnosis says so; a page of exactly
// that many is whole.
TEST(HarvestBounds, RowsAreCappedPerHarvest) {
  const struct {
    const char* rule;
    ActivitySource source;
  } rules[] = {
      {"pattern", ListSource("<b>(.*?)</b>")},
      {"selector",
       SourceOf("encoding = \"utf-8\"\nitems = '//ol/b'\ntitle = '.'\nlink = '@href'\n")},
  };
  for (const auto& [rule, source] : rules)
    for (const int items : {kMaxRowsPerHarvest, kMaxRowsPerHarvest + 5}) {
      SCOPED_TRACE(std::string(rule) + ", " + std::to_string(items));
      std::string page = "<ol>";
      for (int i = 1; i <= items; ++i)
        page += "<b>" + std::to_string(i) + "</b>";
      HarvestRequest request;
      request.source = source;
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
