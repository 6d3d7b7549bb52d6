// Entry times from page dates, time formats, intervals, tag ids and XML-safe text.
#include <gtest/gtest.h>

#include "feeds/entry_time.h"
#include "feeds/interval_text.h"
#include "feeds/tag_uri.h"
#include "feeds/time_text.h"
#include "feeds/xml_text.h"

namespace harvester {
namespace {

using namespace std::chrono;

FeedTime At(int y, unsigned m, unsigned d, int hour = 0) {
  return FeedTime{sys_days{year{y} / month{m} / day{d}}} + hours{hour};
}

TEST(EntryTimeTest, DateTextsBecomeDays) {
  const FeedTime jan2 = At(2027, 1, 2, 10);
  const struct {
    const char* text;
    FeedTime run;
    FeedTime expected;
  } cases[] = {
      {"12-31", jan2, At(2026, 12, 31)},           // the year before, read just after new year
      {"01-03", jan2, At(2027, 1, 3)},             // tomorrow still counts as this year
      {"01-04", jan2, At(2026, 1, 4)},             // the day after tomorrow is last year's
      {"1-2", jan2, At(2027, 1, 2)},               // one-digit month and day
      {" 12-31 ", jan2, At(2026, 12, 31)},         // spaces around
      {"02-29", At(2027, 3, 1), At(2024, 2, 29)},  // the last leap day
      {"2025-06-30", jan2, At(2025, 6, 30)},       // a full date as it is
      {"2030-01-01", jan2, At(2030, 1, 1)},        // even in the future
      {"2025-02-30", jan2, jan2},                  // impossible days fall back to the run
      {"13-01", jan2, jan2},
      {"00-10", jan2, jan2},
      {"昨天", jan2, jan2},
      {"", jan2, jan2},
      {"12-31x", jan2, jan2},
      {"123-1", jan2, jan2},
      {"2025/06/30", jan2, jan2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryTimeFromDate(c.text, c.run), c.expected) << '"' << c.text << '"';
  }
}

TEST(EntryTimeTest, SummaryKeepsTheDateTextAsGiven) {
  EXPECT_EQ(DateSummary("12-31"), "页面日期：12-31");
  EXPECT_EQ(DateSummary("昨天 <b>"), "页面日期：昨天 <b>");
  EXPECT_EQ(DateSummary(" "), "页面上没有日期。");
}

TEST(TimeTextTest, FormatsAndParsesUtc) {
  const FeedTime time = At(2026, 12, 31, 8) + minutes{5} + seconds{9};
  EXPECT_EQ(Rfc3339Time(time), "2026-12-31T08:05:09Z");
  EXPECT_EQ(Rfc822Time(time), "Thu, 31 Dec 2026 08:05:09 +0000");
  EXPECT_EQ(HttpTime(time), "Thu, 31 Dec 2026 08:05:09 GMT");
  EXPECT_EQ(ParseHttpTime(HttpTime(time)), time);
  // Milliseconds show in Atom's form only.
  EXPECT_EQ(Rfc3339Time(time - 1ms), "2026-12-31T08:05:08.999Z");
  EXPECT_EQ(Rfc822Time(time - 1ms), "Thu, 31 Dec 2026 08:05:08 +0000");
  EXPECT_FALSE(ParseHttpTime("yesterday"));
  EXPECT_FALSE(ParseHttpTime("Thu, 31 Dec 2026 08:05:09 GMT trailing"));
}

TEST(IntervalTest, NumbersWithUnits) {
  EXPECT_EQ(ParseInterval("90"), seconds{90});
  EXPECT_EQ(ParseInterval("90s"), seconds{90});
  EXPECT_EQ(ParseInterval("10m"), minutes{10});
  EXPECT_EQ(ParseInterval("2h"), hours{2});
  for (const char* bad : {"", "m", "0", "0m", "-5", "1.5m", "5d", "10 m", "+5", "99999999999h"}) {
    EXPECT_FALSE(ParseInterval(bad)) << bad;
  }
}

TEST(TagUriTest, IdsAreStableAndDistinct) {
  const HarvestedRow row{1, "t", "12-31", "http://example.test/a/1.html"};
  EXPECT_EQ(SourceFeedTag("builtin:3"), "tag:activity-harvester.invalid,2026:source/builtin:3");
  EXPECT_EQ(EntryTag("builtin:3", row),
            "tag:activity-harvester.invalid,2026:source/builtin:3/entry/"
            "http://example.test/a/1.html");
  // The row number and title play no part: the same activity keeps its id when the list moves.
  EXPECT_EQ(EntryTag("builtin:3", row), EntryTag("builtin:3", {7, "renamed", "01-01", row.link}));
  EXPECT_NE(EntryTag("builtin:3", row), EntryTag("builtin:4", row));
  EXPECT_NE(AllSourcesFeedTag(), SourceFeedTag("all"));
}

TEST(TagUriTest, CharactersOutsideATagArePercentEncoded) {
  const std::string id =
      EntryTag("file:我的 源", {1, "标题", "", "http://x.test/a b#c<d>\"活动\""});
  EXPECT_EQ(id,
            "tag:activity-harvester.invalid,2026:source/file:%E6%88%91%E7%9A%84%20%E6%BA%90"
            "/entry/http://x.test/a%20b%23c%3Cd%3E%22%E6%B4%BB%E5%8A%A8%22");
  // Without a link the title and date stand in.
  EXPECT_NE(EntryTag("builtin:1", {1, "a", "01-01", ""}),
            EntryTag("builtin:1", {1, "b", "01-01", ""}));
}

TEST(XmlTextTest, DropsWhatXmlCannotCarry) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\x01"
       "b\x1F"
       "c\x7F"
       "d",
       "abcd"},
      {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},
      {"C1:\xC2\x85.", "C1:."},
      {"\xEF\xBF\xBE\xEF\xBF\xBF!", "!"},  // U+FFFE, U+FFFF
      {"活动 <&\"'>", "活动 <&\"'>"},      // escaping is the writer's job
      {"bad\xFF byte", "bad\xEF\xBF\xBD byte"},
      {"cut \xE6\xB4", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(XmlSafeText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace harvester
