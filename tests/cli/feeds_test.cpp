// Feeds from the command line: harvest --format atom|rss, and serve as a real process.
#include <httplib.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/cli/run_cli.h"
#include "tests/cli/serve_process.h"
#include "tests/common/feed_checks.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/common/raw_client.h"
#include "tests/common/recording_server.h"
#include "tests/common/rule_table.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSite;
using testing::ServeProcess;

// Settings for RunCli as one string, separated by spaces, so a caller can append another after a
// space, as the history test does. All three roots point at the one test site.
std::string SiteRoots(const std::string& root) {
  return "HARVESTER_SITE_ROOT_A=" + root + " HARVESTER_SITE_ROOT_B=" + root +
         " HARVESTER_SITE_ROOT_C=" + root;
}
// The same three settings as separate entries, the form ServeProcess takes. The names here and in
// SiteRoots have to stay in step.
std::vector<std::string> SiteRootList(const std::string& root) {
  return {"HARVESTER_SITE_ROOT_A=" + root, "HARVESTER_SITE_ROOT_B=" + root,
          "HARVESTER_SITE_ROOT_C=" + root};
}

// A title that needs escaping and carries a terminal escape, a full date, a date of no form.
const std::vector<testing::ListingItem> kFeedItems = {
    {"免费<领取> & \"QQ\"会员\x1b[31m", "2026-12-01", "/a/1.html"},
    {"话费充值", "最新", "/a/2.html"},
};

// Checks the document with xmllint, then has feedparser read it and turns the printed key=value
// lines into a map. Callers look keys up with [], so a field that is absent reads as an empty
// string and fails the comparison that expects a value. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::map<std::string, std::string> FeedparserLines(const std::string& document) {
  const auto lint = testing::XmllintCheck(document);
  EXPECT_EQ(lint.status, 0) << lint.out;
  const auto parsed = testing::FeedparserView(document);
  EXPECT_EQ(parsed.status, 0) << parsed.out;
  std::map<std::string, std::string> lines;
  std::istringstream in(parsed.out);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return lines;
}

TEST(CliFeeds, HarvestPrintsAtomAndRss) {
  FixtureSite site;
  const ActivitySource source = testing::BuiltInServedBy(3, site);
  site.Serve(source.listingPath, testing::ListingPage(source, kFeedItems));
  // Both formats are held to the same expectations, because feedparser gives Atom and RSS fields
  // the same names.
  for (const char* format : {"atom", "rss"}) {
    SCOPED_TRACE(format);
    const auto run =
        testing::RunCli(std::string("harvest 3 --format ") + format, SiteRoots(site.Root()));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    auto seen = FeedparserLines(run.out);
    EXPECT_EQ(seen["feed.title"], "爱Q生活网（QB活动）");
    EXPECT_EQ(seen["entries"], "2");
    EXPECT_EQ(seen["0.title"], "免费<领取> & \"QQ\"会员[31m");  // the escape character dropped
    EXPECT_EQ(seen["0.link"], site.Root() + "/a/1.html");
    // No history is set for this run, so the entry's time is the page date at midnight UTC.
    EXPECT_EQ(seen["0.updated"], "2026-12-01T00:00:00Z");
    EXPECT_EQ(seen["0.summary"], "页面日期：2026-12-01");
    // A date of no known form still reaches the reader as it stood on the page, in the summary.
    EXPECT_EQ(seen["1.summary"], "页面日期：最新");
    // The id is built from the source and the link; title and page date are not in it, so a change
    // to either leaves the id as it is.
    EXPECT_EQ(seen["0.id"], "tag:activity-harvester.invalid,2026:source/builtin:3/entry/" +
                                site.Root() + "/a/1.html");
  }
}

// One feed of every source; each failing source (here the six without a page) has its failure
// entry, under its own category.
TEST(CliFeeds, HarvestAllIsOneFeedWithCategories) {
  FixtureSite site;
  // Only positions 3 and 8 get a page, with one item each: the first item for 3, the second for 8.
  for (int position : {3, 8}) {
    const ActivitySource source = testing::BuiltInServedBy(position, site);
    site.Serve(source.listingPath,
               testing::ListingPage(source, {kFeedItems[position == 3 ? 0 : 1]}));
  }
  const auto run = testing::RunCli("harvest all --format rss", SiteRoots(site.Root()));
  // One or more failed sources make the status 7, though the feed is still printed in full.
  EXPECT_EQ(run.exitStatus, 7) << run.err;
  auto seen = FeedparserLines(run.out);
  // Six failure entries and two activities. As each source gives exactly one entry and they come
  // in source order, entry n belongs to position n + 1: index 2 is source 3 and index 7 is source
  // 8.
  EXPECT_EQ(seen["entries"], "8");
  EXPECT_EQ(seen["0.category"], "QQ业务乐园（推荐）");
  EXPECT_EQ(seen["0.title"], "来源出错：request failed: HTTP 404");
  EXPECT_EQ(seen["2.category"], "爱Q生活网（QB活动）");
  EXPECT_EQ(seen["2.title"], "免费<领取> & \"QQ\"会员[31m");
  EXPECT_EQ(seen["7.category"], "爱Q生活网（现金活动）");
  EXPECT_EQ(seen["7.link"], site.Root() + kFeedItems[1].link);
}

// With a history, an entry's time is when the history first saw the activity, not its page date,
// and it stays the same in later feeds; an activity that appears later gets a later time.
TEST(CliFeeds, EntriesKeepTheTimeTheHistoryFirstSawThem) {
  for (const bool served : {false, true}) {
    SCOPED_TRACE(served ? "serve" : "harvest");
    FixtureSite site;
    // A new folder for each pass, so the second mode does not start with activities the first one
    // has already recorded.
    testing::ScratchFolder folder;
    const std::string historySetting =
        "HARVESTER_HISTORY_FILE=" + testing::HistoryIn(folder).string();
    const ActivitySource source = testing::BuiltInServedBy(3, site);
    // Stays null in the harvest pass; the code below tells the two modes apart by that or by the
    // flag.
    std::unique_ptr<ServeProcess> serve;
    if (served) {
      auto environment = SiteRootList(site.Root());
      environment.push_back(historySetting);
      // Port 0 lets the system choose a free port, which Port() then reports. The interval of one
      // second is short enough for the second request to cause a new harvest instead of getting
      // the first one again.
      serve = std::make_unique<ServeProcess>(
          std::vector<std::string>{"--port", "0", "--min-interval", "1"}, environment);
      ASSERT_NE(serve->Port(), 0) << serve->Errors();
    }
    // Puts the given items on the site, then fetches the feed in the mode under test. In the
    // harvest pass each call is a process of its own, so only the history file can carry a time
    // from one call to the next.
    const auto feedOf = [&](const std::vector<testing::ListingItem>& items) {
      site.Serve(source.listingPath, testing::ListingPage(source, items));
      if (!served) {
        const auto run = testing::RunCli("harvest 3 --format atom",
                                         SiteRoots(site.Root()) + " " + historySetting);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return FeedparserLines(run.out);
      }
      httplib::Client client("127.0.0.1", serve->Port());
      client.set_read_timeout(30s);
      const auto response = client.Get("/feed/iqshw-qb.atom");
      // A request that failed is recorded here and then parsed as an empty document, which keeps
      // the lambda returning a map.
      EXPECT_TRUE(response && response->status == 200);
      return FeedparserLines(response ? response->body : std::string());
    };

    auto first = feedOf({kFeedItems[0]});
    ASSERT_EQ(first["entries"], "1");
    EXPECT_NE(first["0.updated"], "2026-12-01T00:00:00Z");  // not the page date
    EXPECT_EQ(first["0.summary"], "页面日期：2026-12-01");
    // Both programs work in whole seconds: the next harvest is in a later one (and, served, past
    // the minimum interval).
    std::this_thread::sleep_for(1100ms);
    // The new item is put first, so the activity seen before moves from index 0 to index 1.
    auto second = feedOf({kFeedItems[1], kFeedItems[0]});
    ASSERT_EQ(second["entries"], "2");
    EXPECT_EQ(second["1.link"], site.Root() + "/a/1.html");
    EXPECT_EQ(second["1.updated"], first["0.updated"]);
    EXPECT_GT(second["0.updated"], first["0.updated"]);  // ISO 8601 in UTC sorts as text
    if (serve) {
      EXPECT_EQ(serve->StopWith(SIGTERM), 0) << serve->Errors();
    }
  }
}

// Ten readers ask at the same moment while the listing has not been harvested yet; they have to
// share one harvest.
TEST(CliFeeds, ServeAnswersManyReadersWithOneSiteRequest) {
  FixtureSite site;
  const ActivitySource source = testing::BuiltInServedBy(3, site);
  site.Serve(source.listingPath, testing::ListingPage(source, kFeedItems));
  // With an interval of an hour no refresh can fall due during the test, so a second site request
  // could only come from a failure to share.
  ServeProcess serve({"--port", "0", "--min-interval", "1h"}, SiteRootList(site.Root()));
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  EXPECT_EQ(serve.Errors().find("warning"), std::string::npos);

  std::vector<std::thread> readers;
  // Atomic because ten threads add to it. The threads only count; the check is made on the main
  // thread after the joins.
  std::atomic<int> ok{0};
  for (int i = 0; i < 10; ++i) {
    readers.emplace_back([&] {
      httplib::Client client("127.0.0.1", serve.Port());
      client.set_read_timeout(30s);
      auto response = client.Get("/feed/iqshw-qb.atom");
      if (response && response->status == 200) ++ok;
    });
  }
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(ok, 10);
  // Later requests, in either format, are served from the harvest already made.
  httplib::Client client("127.0.0.1", serve.Port());
  auto rss = client.Get("/feed/iqshw-qb.rss");
  ASSERT_TRUE(rss);
  EXPECT_EQ(FeedparserLines(rss->body)["entries"], "2");
  std::vector<std::string> listingRequests;
  // Other paths are left out, so only requests for the listing itself count.
  for (const auto& path : site.RequestedPaths()) {
    if (path == source.listingPath) listingRequests.push_back(path);
  }
  // Eleven feeds were answered, ten Atom and one RSS, from a single request to the site.
  EXPECT_EQ(listingRequests.size(), 1u);
  EXPECT_EQ(serve.StopWith(SIGINT), 0) << serve.Errors();
}

// The served OPML as a reader's import reads it: every source's feed, each of which feedparser
// then fetches and reads; the CLI's list names the same addresses.
TEST(CliFeeds, ServedOpmlListsFeedsThatReadersRead) {
  FixtureSite site;
  // Every source gets a page with one item, so no feed turns into a failure entry and each must
  // read as entries=1.
  for (int position = 1; position <= kSourceCount; ++position) {
    const ActivitySource source = testing::BuiltInServedBy(position, site);
    site.Serve(source.listingPath, testing::ListingPage(source, {kFeedItems[1]}));
  }
  ServeProcess serve({"--port", "0"}, SiteRootList(site.Root()));
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  httplib::Client client("127.0.0.1", serve.Port());
  client.set_read_timeout(30s);
  const auto opml = client.Get("/feeds.opml");
  ASSERT_TRUE(opml);
  EXPECT_EQ(opml->get_header_value("Content-Type"), "text/x-opml; charset=utf-8");
  const auto read = testing::OpmlView(opml->body);
  EXPECT_EQ(read.status, 0) << read.out;
  // One feed in the output is the title, the feed address and the site address with bars between
  // them, followed by a line on what feedparser found at that address.
  EXPECT_NE(read.out.find("爱Q生活网（QB活动）|" + serve.Url("/feed/iqshw-qb.atom") + "|" +
                          site.Root() + "/qqnews/qzqb/\n  title=爱Q生活网（QB活动） entries=1\n"),
            std::string::npos)
      << read.out;
  // Two bars for each feed, so the total shows that no source is absent and none is listed twice.
  EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '|'), 2 * kSourceCount) << read.out;

  const std::string base = "http://127.0.0.1:" + std::to_string(serve.Port());
  // The base is passed with a slash at its end, yet the output must equal the served document, so
  // the slash must not be doubled in the addresses.
  const auto cli = testing::RunCli("feeds --opml --base " + base + "/", SiteRoots(site.Root()));
  EXPECT_EQ(cli.exitStatus, 0) << cli.err;
  EXPECT_EQ(cli.out, opml->body);
  EXPECT_EQ(serve.StopWith(SIGTERM), 0) << serve.Errors();
}

// The time bounds are the behaviour asked for; sanitizers slow everything down a few times.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4;
#else
// The factor multiplies the limit for stopping: 500 ms in a plain build, 2 s with a factor of 4.
constexpr int kSlowdown = 1;
#endif

TEST(CliFeeds, ServeStopsWithinHalfASecondWhateverItsClientsDo) {
  // A site that never answers: the harvest is still in flight when the signal comes.
  testing::RecordingServer stalled(
      [](const testing::RecordedRequest&, testing::ServerConnection& connection) {
        // Far longer than the limit for stopping, so the server cannot pass by waiting until the
        // site gives up.
        connection.WaitForPeerClose(60s);
        connection.Close();
      });
  ServeProcess serve({"--port", "0"}, SiteRootList("http://" + stalled.HostPort()));
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  // Runs on its own thread because Get blocks until the server goes away. Its result is not
  // checked.
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", serve.Port());
    client.set_read_timeout(60s);
    client.Get("/feed/iqshw-qb.atom");
  });
  // Waits until the site has the request; a signal sent earlier might find no harvest in flight.
  ASSERT_TRUE(stalled.WaitForRequests(1, 20s));
  // Clients in the middle of a request, and one that asked and reads nothing.
  std::vector<testing::RawClient> slow;
  // Each request breaks off inside a header line, without the blank line that ends the head, so
  // the server is left waiting for the rest on 50 connections.
  for (int i = 0; i < 50; ++i) {
    slow.emplace_back(serve.Port());
    slow.back().Send("GET /feed/qqyewu-tuijian.atom HTTP/1.1\r\nX-Slow: ");
  }
  testing::RawClient silent(serve.Port());
  silent.Send("GET /feed/all.atom HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The clock starts only when all the clients are in place, so it measures the stop and not the
  // setting up.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(serve.StopWith(SIGTERM), 0) << serve.Errors();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms * kSlowdown);
  // The reader's connection ends with the server, which lets its Get return; joined before the
  // stop, it could wait for up to a minute.
  reader.join();
  for (testing::RawClient& client : slow)
    EXPECT_TRUE(client.WaitClosed(1s));
}

// Runs the same two requests without and with --verbose: the log lines must be absent in the first
// case and present in the second.
TEST(CliFeeds, ServeVerboseLogsOneLinePerRequest) {
  for (const bool verbose : {false, true}) {
    std::vector<std::string> args = {"--port", "0"};
    if (verbose) args.push_back("--verbose");
    // No site roots are set: a health check and a feed number that no source has are both answered
    // without a harvest.
    ServeProcess serve(args, {});
    ASSERT_NE(serve.Port(), 0) << serve.Errors();
    httplib::Client client("127.0.0.1", serve.Port());
    ASSERT_TRUE(client.Get("/healthz"));
    ASSERT_TRUE(client.Get("/feed/99.atom?x=\x1b"));  // a terminal escape
    // Stopped before the errors are read, so the lines for both requests have been written by
    // then.
    EXPECT_EQ(serve.StopWith(SIGINT), 0);
    const std::string errors = serve.Errors();
    const bool logged = errors.find("127.0.0.1 \"GET /healthz\" 200 3 bytes ") != std::string::npos;
    EXPECT_EQ(logged, verbose) << errors;
    // The escape byte must show up in the log as a question mark, so a request cannot send control
    // sequences to the terminal.
    EXPECT_EQ(errors.find("\"GET /feed/99.atom?x=?\" 404 ") != std::string::npos, verbose)
        << errors;
  }
}

TEST(CliFeeds, ServeReloadsTheSourcesFileWhenItChanges) {
  FixtureSite site;
  site.Serve("/list", "<ol><li><a href=\"/a/1\"><b>One</b></a><i>12-01</i></li></ol>", 200,
             "text/html; charset=utf-8");
  const testing::ScratchFolder dir("cli-serve-reload");
  const std::string file = (dir.Path() / "sources.toml").string();
  // Both rules read the same listing and differ only in name, so the name alone decides which feed
  // exists.
  const auto rule = [&](const std::string& name) {
    return testing::RuleTable{.name = name, .url = site.Root() + "/list", .encoding = "utf-8"}
        .Toml();
  };
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the server reads it.
  std::ofstream(file, std::ios::binary) << rule("Demo");
  ServeProcess serve({"--port", "0", "--sources", file}, {});
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  httplib::Client client("127.0.0.1", serve.Port());
  client.set_read_timeout(20s);
  EXPECT_EQ(client.Get("/feed/Demo.atom")->status, 200);
  // The number 9, the first after the built-in sources, is redirected. The client does not follow
  // redirects unless told to, so the 301 itself is seen.
  EXPECT_EQ(client.Get("/feed/9.atom")->status, 301);
  // Shows that the feed is absent before the change; without this the 200 below would prove
  // nothing about reloading.
  EXPECT_EQ(client.Get("/feed/Other.atom")->status, 404);

  // Demo stays first and keeps number 9, so Other becomes the 10 that the index page is checked
  // for.
  std::ofstream(file, std::ios::binary) << rule("Demo") + rule("Other");
  int status = 0;
  // Up to 200 tries 50 ms apart, about ten seconds, ending at the first 200. A request without an
  // answer counts as status 0 and is tried again.
  for (int i = 0; i < 200 && status != 200; ++i) {  // looked at twice a second
    std::this_thread::sleep_for(50ms);
    auto other = client.Get("/feed/Other.atom");
    status = other ? other->status : 0;
  }
  EXPECT_EQ(status, 200);
  auto index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_NE(index->body.find("10 Other"), std::string::npos);
  EXPECT_EQ(serve.StopWith(SIGTERM), 0);
}

// Bound to every address, the server still harvests only the loopback site: a feed asked for
// shows that the sites it reads are the test's own.
TEST(CliFeeds, ServeWarnsAboutOtherBindAddresses) {
  FixtureSite site;
  const ActivitySource source = testing::BuiltInServedBy(3, site);
  site.Serve(source.listingPath, testing::ListingPage(source, kFeedItems));
  ServeProcess serve({"--port", "0", "--bind", "0.0.0.0"}, SiteRootList(site.Root()));
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  EXPECT_NE(serve.Errors().find("warning: serving on 0.0.0.0"), std::string::npos)
      << serve.Errors();
  httplib::Client client("127.0.0.1", serve.Port());
  client.set_read_timeout(20s);
  const auto feed = client.Get("/feed/iqshw-qb.atom");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->status, 200);
  EXPECT_NE(feed->body.find(site.Root() + kFeedItems[0].link), std::string::npos) << feed->body;
  EXPECT_EQ(serve.StopWith(SIGTERM), 0);
}

TEST(CliFeeds, ServeRefusesBadOptionsAndBusyPorts) {
  const struct {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"serve --min-interval 0", 2, "interval"},
      {"serve --min-interval 5d", 2, "interval"},
      {"serve --port 70000", 2, "port"},
      {"serve --port", 2, "needs a value"},
      {"serve --loud", 2, "unknown option"},
      // A name is never looked up for --bind, loopback-looking or not.
      {"serve --bind localhost --port 0", 2, "IP address"},
      {"serve --bind 127.evil.example --port 0", 2, "IP address"},
      {"serve --bind 203.0.113.7 --port 0", 6, "cannot listen"},
  };
  // Every case has to end by itself: a server that accepted its options would keep running, and
  // there would be no exit status to compare.
  for (const auto& c : cases) {
    const auto run = testing::RunCli(c.args);
    EXPECT_EQ(run.exitStatus, c.status) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  // Holds a port for as long as the test runs, so the second server is certain to ask for one that
  // is taken.
  ServeProcess first({"--port", "0"}, {});
  ASSERT_NE(first.Port(), 0);
  const auto second = testing::RunCli("serve --port " + std::to_string(first.Port()));
  EXPECT_EQ(second.exitStatus, 6);
  EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())),
            std::string::npos)
      << second.err;
}

}  // namespace
}  // namespace harvester
