// The start-up checks with both services behind one network fault: the counters and the version
// verdict that come out, and how long the start-up waits for them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/startup_checks.h"
#include "tests/common/fault_matrix.h"
#include "tests/common/timed_workers.h"
#include "tests/support/startup_services.h"
#include "text/codepage.h"
#include "web/fetch_page.h"
#include "web/fetch_page_timed.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::Fault;
using testing::FaultServer;
using Version = StartupCheckResult::VersionState;
using Clock = std::chrono::steady_clock;

using testing::kCounterPath;
using testing::kNotePath;

using testing::Content;

// Both pages put their second half after 2,000 bytes of markup, so that a page cut in half keeps
// today's count and loses the total and the version.
const std::string kPad = "<!--" + std::string(2000, '-') + "-->";

std::string CounterPage(Content content) {
  const Text today = Gbk("<p>今天访问：123&#27425; ");
  const Text total = Gbk("累计访问：4567&#27425;</p>");
  switch (content) {
    case Content::kPlain:
      return today + kPad + total;
    case Content::kInvalidBytes:
      // A lead byte before a space, bytes no character takes, a trail byte alone; and a stray
      // byte right before the second marker, which pairs with the marker's first byte.
      return "\xB0\x20\xFF\x80" + today + "\x40\xA1\x7F" + kPad + "\xFF" + total;
    case Content::kLoneLeadByteAtEnd:
      return today + kPad + total + "\xB0";
    case Content::kZeroBytes:
      return today + std::string(1, '\0') + kPad + total;
    case Content::kTwentyMegabytes:
      return std::string(20u << 20, ' ') + today + kPad + total;
  }
  return {};
}

std::string NotePage(Content content) {
  const std::string note = "<div>quorvatide-1.0-</div>";
  switch (content) {
    case Content::kPlain:
      return kPad + note;
    case Content::kInvalidBytes:
      // A stray continuation byte, an overlong form and a surrogate half.
      return kPad + "\x80\xC0\xAF\xED\xA0\x80" + note;
    case Content::kLoneLeadByteAtEnd:
      return kPad + note + "\xE4\xB8";
    case Content::kZeroBytes:
      return kPad + std::string(1, '\0') + note;
    case Content::kTwentyMegabytes:
      return std::string(20u << 20, ' ') + kPad + note;
  }
  return {};
}

struct Outcome {
  const char* today;  // UTF-8
  const char* total;
  Version version;
};

using Case = testing::FaultCase<Outcome>;

constexpr long kTestStall = 2;

class StartupFaults : public testing::FaultCaseTest<Outcome> {};

TEST_P(StartupFaults, Outcome) {
  const Case& c = GetParam();
  const Outcome& expect = c.outcome;
  const std::string counter = CounterPage(c.content);
  const std::string note = NotePage(c.content);
  FaultServer server(c.fault, [&](const std::string& path) -> std::string_view {
    if (path == kCounterPath) return counter;
    if (path == kNotePath) return note;
    return {};
  });
  const testing::PeakMemory memory;
  const testing::StallLimit stall(kTestStall);

  // The window's way in: its events keep flowing while the requests are under way.
  int events = 0;
  const auto begin = Clock::now();
  // The counter goes through the timed request, which sends every https address to port 443;
  // the plain way in reaches the same server.
  const StartupCheckResult result =
      RunStartupChecksAt(server.HttpUrl(kCounterPath + "?id=21599&sx=1&ys=5"),
                         server.Url(kNotePath + "?keyfrom=public"), [&events] { ++events; });
  const auto took = Clock::now() - begin;
  ExpectWithinTheBound(took);
  if (took > 1s) {
    EXPECT_GE(events, 5);
  }

  EXPECT_EQ(GbkToUtf8(result.todayVisitsLabel), expect.today);
  EXPECT_EQ(GbkToUtf8(result.totalVisitsLabel), expect.total);
  EXPECT_EQ(result.version, expect.version);
  EXPECT_EQ(result.publishedVersion, expect.version == Version::UpToDate ? "1.0" : "");
  ExpectWithinTheCap(memory.GrowthBytes());
  // No request is left running behind the result.
  EXPECT_TRUE(testing::TimedWorkersFinishWithin(5s));
}

constexpr const char* kNoToday = "历史人气:次";
constexpr const char* kNoTotal = "历史使用:次";
constexpr const char* kToday = "历史人气:123次";
constexpr const char* kTotal = "历史使用:4567次";

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, StartupFaults,
    ::testing::Values(
        Case{"Refused", Fault::kRefused, {kNoToday, kNoTotal, Version::Unknown}, 10s},
        // Each request ends at the (lowered) stall limit; the start-up waits for both in turn.
        Case{"NeverAnswers", Fault::kNeverAnswers, {kNoToday, kNoTotal, Version::Unknown}, 30s},
        Case{"OneBytePerSecond",
             Fault::kOneBytePerSecond,
             {kNoToday, kNoTotal, Version::Unknown},
             30s},
        // What arrived before the fault is read: today's count, but neither the total nor the
        // version, which stand in the second half.
        Case{"StallsMidBody", Fault::kStallsMidBody, {kToday, kNoTotal, Version::Unknown}, 45s},
        Case{"ResetMidBody", Fault::kResetMidBody, {kToday, kNoTotal, Version::Unknown}, 10s},
        Case{"TruncatedChunked",
             Fault::kTruncatedChunked,
             {kToday, kNoTotal, Version::Unknown},
             10s},
        Case{"EndlessBody", Fault::kEndlessBody, {kNoToday, kNoTotal, Version::Unknown}, 60s},
        Case{"OversizedBody", Fault::kOversizedBody, {kNoToday, kNoTotal, Version::Unknown}, 30s},
        Case{"RedirectLoop", Fault::kRedirectLoop, {kNoToday, kNoTotal, Version::Unknown}, 10s},
        Case{"RedirectToFile", Fault::kRedirectToFile, {kNoToday, kNoTotal, Version::Unknown}, 10s},
        Case{"RedirectToOtherScheme",
             Fault::kRedirectToOtherScheme,
             {kNoToday, kNoTotal, Version::Unknown},
             10s},
        Case{"HeaderBlock5000", Fault::kHeaderBlock5000, {kToday, kTotal, Version::UpToDate}, 10s},
        Case{"HeaderBlock2048", Fault::kHeaderBlock2048, {kToday, kTotal, Version::UpToDate}, 10s},
        // Stray bytes are read as the page's characters: the one before the total's marker
        // hides that marker; the note's bad UTF-8 does not hide the version.
        Case{"InvalidBytes",
             Fault::kPage,
             {kToday, kNoTotal, Version::UpToDate},
             10s,
             Content::kInvalidBytes},
        Case{"LoneLeadByteAtEnd",
             Fault::kPage,
             {kToday, kTotal, Version::UpToDate},
             10s,
             Content::kLoneLeadByteAtEnd},
        // A page read as text ends at its first zero byte.
        Case{"ZeroBytes",
             Fault::kPage,
             {kToday, kNoTotal, Version::Unknown},
             10s,
             Content::kZeroBytes},
        Case{"TwentyMegabytes",
             Fault::kPage,
             {kToday, kTotal, Version::UpToDate},
             30s,
             Content::kTwentyMegabytes},
        Case{"NotHttp", Fault::kNotHttp, {kNoToday, kNoTotal, Version::Unknown}, 10s},
        Case{"SelfSignedTls", Fault::kSelfSignedTls, {kNoToday, kNoTotal, Version::Unknown}, 10s}),
    testing::FaultCaseName());

}  // namespace
}  // namespace harvester
