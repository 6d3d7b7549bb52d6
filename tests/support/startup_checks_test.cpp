#include "support/startup_checks.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "text/codepage.h"
#include "web/fetch_page_timed.h"

namespace harvester {
namespace {

using Version = StartupCheckResult::VersionState;

// A loopback server whose pages can be held back until the test lets them go, to show what the
// caller does while a request is under way. A held request is answered after 10 s at the latest.
class CheckServer {
 public:
  CheckServer() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      ++waiting_[request.path];
      released_.wait_for(lock, std::chrono::seconds(10),
                         [&] { return !held_.contains(request.path); });
      --waiting_[request.path];
      const auto page = pages_.find(request.path);
      if (page == pages_.end()) {
        response.status = 404;
        return;
      }
      response.status = page->second.status;
      response.set_content(page->second.body, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::yield();
  }
  ~CheckServer() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  void Serve(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    pages_[path] = {std::move(body), status};
  }
  void Hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
  }
  void Release(const std::string& path) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(path);
    }
    released_.notify_all();
  }
  // A request for path has arrived and is being held.
  bool Waiting(const std::string& path) {
    std::lock_guard lock(mutex_);
    return waiting_[path] > 0;
  }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string CounterAddress() const { return Root() + "/count/count.asp?id=21599&sx=1&ys=5"; }
  std::string NoteAddress() const { return Root() + "/yws/public/note/abc?keyfrom=public"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
  std::map<std::string, int> waiting_;
  struct Page {
    std::string body;
    int status;
  };
  std::map<std::string, Page> pages_;
};

const std::string kCounterPath = "/count/count.asp";
const std::string kNotePath = "/yws/public/note/abc";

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
  CheckServer server;
  server.Serve(kCounterPath, Gbk("今天访问：77&#32;累计访问：8888&#32;"));
  // The note service answers in UTF-8.
  server.Serve(kNotePath, "<p>版本 quorvatide-1.1-</p>");
  const StartupCheckResult result =
      RunStartupChecksAt(server.CounterAddress(), server.NoteAddress());
  EXPECT_EQ(result.todayVisitsLabel, Gbk("历史人气:77次"));
  EXPECT_EQ(result.totalVisitsLabel, Gbk("历史使用:8888次"));
  EXPECT_EQ(result.version, Version::Outdated);
  EXPECT_EQ(result.publishedVersion, "1.1");
}

TEST(StartupChecks, ServicesThatDoNotAnswerLeaveEmptyCountsAndAnUnknownVersion) {
  CheckServer server;  // every path answers 404
  const StartupCheckResult down = RunStartupChecksAt(server.CounterAddress(), server.NoteAddress());
  EXPECT_EQ(down.todayVisitsLabel, Gbk("历史人气:次"));
  EXPECT_EQ(down.totalVisitsLabel, Gbk("历史使用:次"));
  EXPECT_EQ(down.version, Version::Unknown);

  // An error page is no note, even one that holds a marker.
  server.Serve(kNotePath, "quorvatide-1.1-", 503);
  EXPECT_EQ(RunStartupChecksAt(server.CounterAddress(), server.NoteAddress()).version,
            Version::Unknown);
  EXPECT_EQ(RunStartupChecksAt(server.CounterAddress(), server.NoteAddress(), [] {}).version,
            Version::Unknown);

  // Nothing listens on a port that was just given back.
  std::string refused;
  {
    CheckServer gone;
    refused = gone.NoteAddress();
  }
  EXPECT_EQ(RunStartupChecksAt(refused, refused).version, Version::Unknown);
}

// While each request in turn is held back by the server, the caller's events keep being
// processed; the test lets a request go only after three rounds of events during its wait.
TEST(StartupChecks, EventsFlowWhileEachRequestIsUnderWay) {
  CheckServer server;
  server.Serve(kCounterPath, Gbk("今天访问：1&#累计访问：2&#"));
  server.Serve(kNotePath, "quorvatide-1.0-");
  server.Hold(kCounterPath);
  server.Hold(kNotePath);
  std::map<std::string, int> ticksWhileHeld;
  const StartupCheckResult result =
      RunStartupChecksAt(server.CounterAddress(), server.NoteAddress(), [&] {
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
  CheckServer server;
  server.Serve(kCounterPath, Gbk("今天访问：3&#累计访问：40&#"));
  server.Serve(kNotePath, "quorvatide-1.0-");
  server.Hold(kNotePath);
  std::vector<Text> handedOn;
  bool noteAskedBeforeCounters = false;
  bool countersWhileNoteHeld = false;
  const StartupCheckResult result = RunStartupChecksAt(
      server.CounterAddress(), server.NoteAddress(),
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
  CheckServer server;
  server.Serve(kCounterPath, Gbk("今天访问：1&#累计访问：2&#"));
  server.Serve(kNotePath, "quorvatide-9.9-");
  server.Hold(kNotePath);
  std::stop_source cancel;
  const StartupCheckResult result = RunStartupChecksAt(
      server.CounterAddress(), server.NoteAddress(),
      [&] {
        if (server.Waiting(kNotePath)) cancel.request_stop();
      },
      cancel.get_token());
  EXPECT_EQ(result.version, Version::Unknown);
  EXPECT_EQ(result.todayVisitsLabel, Gbk("历史人气:1次"));
}

}  // namespace
}  // namespace harvester
