#include "support/startup_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>

#include "tests/common/fixture_site.h"
#include "tests/support/startup_services.h"
#include "text/codepage.h"
#include "web/fetch_page_timed.h"

namespace harvester {
namespace {

using testing::FixtureSite;
using Version = StartupCheckResult::VersionState;

using testing::kCounterPath;
using testing::kNotePath;

std::string CounterAddress(const FixtureSite& site) {
  return site.Root() + "/count/count.asp?id=21599&sx=1&ys=5";
}
std::string NoteAddress(const FixtureSite& site) {
  return site.Root() + "/yws/public/note/abc?keyfrom=public";
}

TEST(StartupChecks, VisitCountersAreTheNumbersBeforeTheEntityMarker) {
  struct Case {
    const char* page;  // UTF-8, turned into GBK
    const char* today;
    const char* total;
  };
  const Case cases[] = {
      {"<b>今天访问：123&#21495;</b><b>累计访问：4567&#21495;</b>", "历史人气:123次",
       "历史使用:4567次"},
      // A number followed by a tag runs on to the next "&#".
      {"今天访问：12</b>x&#累计访问：9&#", "历史人气:12</b>x次", "历史使用:9次"},
      // No "&#" after the marker: no number.
      {"今天访问：12</b> 累计访问：9", "历史人气:次", "历史使用:次"},
      {"", "历史人气:次", "历史使用:次"},
  };
  for (const Case& c : cases) {
    StartupCheckResult result;
    ReadVisitCounters(Gbk(c.page), result);
    EXPECT_EQ(result.todayVisitsLabel, Gbk(c.today)) << c.page;
    EXPECT_EQ(result.totalVisitsLabel, Gbk(c.total)) << c.page;
  }
  StartupCheckResult timedOut;
  ReadVisitCounters(TimeoutBody, timedOut);
  EXPECT_EQ(timedOut.todayVisitsLabel, Gbk("历史人气:次"));
}

TEST(StartupChecks, PublishedVersionOnlyWhenTheNoteReallyNamesOne) {
  struct Case {
    const char* note;
    Version version;
    const char* published;
  };
  const Case cases[] = {
      {"版本：quorvatide-1.0- 请勿删除", Version::UpToDate, "1.0"},
      {"QUORVATIDE-1.0-", Version::UpToDate, "1.0"},
      {"quorvatide-1.1-", Version::Outdated, "1.1"},
      {"quorvatide-1.00-", Version::Outdated, "1.00"},
      {"quorvatide-1.0- quorvatide-2.0-", Version::UpToDate, "1.0"},
      {"quorvatide-2.0- quorvatide-1.0-", Version::Outdated, "2.0"},
      // Unreadable: no marker, no end marker, nothing between them, no note at all.
      {"<html>404 Not Found</html>", Version::Unknown, ""},
      {"quorvatide-1.0", Version::Unknown, ""},
      {"quorvatide--", Version::Unknown, ""},
      {"", Version::Unknown, ""},
  };
  for (const Case& c : cases) {
    StartupCheckResult result;
    ReadPublishedVersion(Gbk(c.note), result);
    EXPECT_EQ(result.version, c.version) << c.note;
    EXPECT_EQ(result.publishedVersion, c.published) << c.note;
  }
}

TEST(StartupChecks, ReadsBothServicesOverTheNetwork) {
  FixtureSite server;
  server.Serve(kCounterPath, Gbk("今天访问：77&#32;累计访问：8888&#32;"));
  // The note service answers in UTF-8.
  server.Serve(kNotePath, "<p>版本 quorvatide-1.1-</p>");
  const StartupCheckResult result = RunStartupChecksAt(CounterAddress(server), NoteAddress(server));
  EXPECT_EQ(result.todayVisitsLabel, Gbk("历史人气:77次"));
  EXPECT_EQ(result.totalVisitsLabel, Gbk("历史使用:8888次"));
  EXPECT_EQ(result.version, Version::Outdated);
  EXPECT_EQ(result.publishedVersion, "1.1");
}

TEST(StartupChecks, ServicesThatDoNotAnswerLeaveEmptyCountsAndAnUnknownVersion) {
  FixtureSite server;  // every path answers 404
  const StartupCheckResult down = RunStartupChecksAt(CounterAddress(server), NoteAddress(server));
  EXPECT_EQ(down.todayVisitsLabel, Gbk("历史人气:次"));
  EXPECT_EQ(down.totalVisitsLabel, Gbk("历史使用:次"));
  EXPECT_EQ(down.version, Version::Unknown);

  // An error page is no note, even one that holds a marker.
  server.Serve(kNotePath, "quorvatide-1.1-", 503);
  EXPECT_EQ(RunStartupChecksAt(CounterAddress(server), NoteAddress(server)).version,
            Version::Unknown);
  EXPECT_EQ(RunStartupChecksAt(CounterAddress(server), NoteAddress(server), [] {}).version,
            Version::Unknown);

  // Nothing listens on a port that was just given back.
  std::string refused;
  {
    FixtureSite gone;
    refused = NoteAddress(gone);
  }
  EXPECT_EQ(RunStartupChecksAt(refused, refused).version, Version::Unknown);
}

// While each request in turn is held back by the server, the caller's events keep being
// processed; the test lets a request go only after three rounds of events during its wait.
TEST(StartupChecks, EventsFlowWhileEachRequestIsUnderWay) {
  FixtureSite server;
  server.Serve(kCounterPath, Gbk("今天访问：1&#累计访问：2&#"));
  server.Serve(kNotePath, "quorvatide-1.0-");
  server.Hold(kCounterPath);
  server.Hold(kNotePath);
  std::map<std::string, int> ticksWhileHeld;
  const StartupCheckResult result =
      RunStartupChecksAt(CounterAddress(server), NoteAddress(server), [&] {
        for (const std::string& path : {kCounterPath, kNotePath}) {
          if (server.Waiting(path) && ++ticksWhileHeld[path] == 3) server.Release(path);
        }
      });
  EXPECT_GE(ticksWhileHeld[kCounterPath], 3);
  EXPECT_GE(ticksWhileHeld[kNotePath], 3);
  EXPECT_EQ(result.todayVisitsLabel, Gbk("历史人气:1次"));
  EXPECT_EQ(result.version, Version::UpToDate);
}

// The counters are handed on as soon as they are read: while the note is still held back by the
// server, the caller already has them, and it gets them once.
TEST(StartupChecks, CountersAreHandedOnBeforeTheNoteIsAskedFor) {
  FixtureSite server;
  server.Serve(kCounterPath, Gbk("今天访问：3&#累计访问：40&#"));
  server.Serve(kNotePath, "quorvatide-1.0-");
  server.Hold(kNotePath);
  std::vector<Text> handedOn;
  bool noteAskedBeforeCounters = false;
  bool countersWhileNoteHeld = false;
  const StartupCheckResult result = RunStartupChecksAt(
      CounterAddress(server), NoteAddress(server),
      [&] {
        if (!server.Waiting(kNotePath)) return;
        countersWhileNoteHeld = !handedOn.empty();
        server.Release(kNotePath);
      },
      {},
      [&](const StartupCheckResult& counters) {
        noteAskedBeforeCounters = server.Waiting(kNotePath);
        handedOn = {counters.todayVisitsLabel, counters.totalVisitsLabel};
      });
  EXPECT_FALSE(noteAskedBeforeCounters);
  EXPECT_TRUE(countersWhileNoteHeld);
  EXPECT_EQ(handedOn, (std::vector<Text>{Gbk("历史人气:3次"), Gbk("历史使用:40次")}));
  EXPECT_EQ(result.version, Version::UpToDate);
}

// A stop while the note is held back aborts it: the note, which would say "outdated", is never
// read (the server would send it after 10 s).
TEST(StartupChecks, CancelAbortsAHeldRequest) {
  FixtureSite server;
  server.Serve(kCounterPath, Gbk("今天访问：1&#累计访问：2&#"));
  server.Serve(kNotePath, "quorvatide-9.9-");
  server.Hold(kNotePath);
  std::stop_source cancel;
  const StartupCheckResult result = RunStartupChecksAt(
      CounterAddress(server), NoteAddress(server),
      [&] {
        if (server.Waiting(kNotePath)) cancel.request_stop();
      },
      cancel.get_token());
  EXPECT_EQ(result.version, Version::Unknown);
  EXPECT_EQ(result.todayVisitsLabel, Gbk("历史人气:1次"));
}

}  // namespace
}  // namespace harvester
