// Feeds from the command line: harvest --format atom|rss, and serve as a real process.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/cli/run_cli.h"
#include "tests/cli/serve_process.h"
#include "tests/common/feed_checks.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/common/recording_server.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSite;
using testing::ServeProcess;

std::string SiteRoots(const std::string& root) {
  return "HARVESTER_SITE_ROOT_A=" + root + " HARVESTER_SITE_ROOT_B=" + root +
         " HARVESTER_SITE_ROOT_C=" + root;
}
std::vector<std::string> SiteRootList(const std::string& root) {
  return {"HARVESTER_SITE_ROOT_A=" + root, "HARVESTER_SITE_ROOT_B=" + root,
          "HARVESTER_SITE_ROOT_C=" + root};
}

ActivitySource SourceFor(int position, const FixtureSite& site) {
  ActivitySource source = *SourceAt(position);
  source.siteRoot = site.Root();
  return source;
}

// A title that needs escaping and carries a terminal escape, a full date, a date of no form.
const std::vector<testing::ListingItem> kItems = {
    {"免费<领取> & \"QQ\"会员\x1b[31m", "2026-12-01", "/a/1.html"},
    {"话费充值", "最新", "/a/2.html"},
};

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
  const ActivitySource source = SourceFor(3, site);
  site.Serve(source.listingPath, testing::ListingPage(source, kItems));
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
    EXPECT_EQ(seen["0.updated"], "2026-12-01T00:00:00Z");
    EXPECT_EQ(seen["0.summary"], "Date on the page: 2026-12-01");
    EXPECT_EQ(seen["1.summary"], "Date on the page: 最新");
    EXPECT_EQ(seen["0.id"], "tag:activity-harvester.invalid,2026:source/builtin:3/entry/" +
                                site.Root() + "/a/1.html");
  }
}

// One feed of every source; each failing source (here the six without a page) has its failure
// entry, under its own category.
TEST(CliFeeds, HarvestAllIsOneFeedWithCategories) {
  FixtureSite site;
  for (int position : {3, 8}) {
    const ActivitySource source = SourceFor(position, site);
    site.Serve(source.listingPath, testing::ListingPage(source, {kItems[position == 3 ? 0 : 1]}));
  }
  const auto run = testing::RunCli("harvest all --format rss", SiteRoots(site.Root()));
  EXPECT_EQ(run.exitStatus, 7) << run.err;
  auto seen = FeedparserLines(run.out);
  EXPECT_EQ(seen["entries"], "8");
  EXPECT_EQ(seen["0.category"], "QQ业务乐园（推荐）");
  EXPECT_EQ(seen["0.title"], "来源出错：request failed: HTTP 404");
  EXPECT_EQ(seen["2.category"], "爱Q生活网（QB活动）");
  EXPECT_EQ(seen["2.title"], "免费<领取> & \"QQ\"会员[31m");
  EXPECT_EQ(seen["7.category"], "爱Q生活网（现金活动）");
  EXPECT_EQ(seen["7.link"], site.Root() + kItems[1].link);
}

// With a history, an entry's time is when the history first saw the activity, not its page date,
// and it stays the same in later feeds; an activity that appears later gets a later time.
TEST(CliFeeds, EntriesKeepTheTimeTheHistoryFirstSawThem) {
  for (const bool served : {false, true}) {
    SCOPED_TRACE(served ? "serve" : "harvest");
    FixtureSite site;
    testing::ScratchFolder folder;
    const std::string historySetting = "HARVESTER_HISTORY_FILE=" + folder.File().string();
    const ActivitySource source = SourceFor(3, site);
    std::unique_ptr<ServeProcess> serve;
    if (served) {
      auto environment = SiteRootList(site.Root());
      environment.push_back(historySetting);
      serve = std::make_unique<ServeProcess>(
          std::vector<std::string>{"--port", "0", "--min-interval", "1"}, environment);
      ASSERT_NE(serve->Port(), 0) << serve->Errors();
    }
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
      const auto response = client.Get("/feed/3.atom");
      EXPECT_TRUE(response && response->status == 200);
      return FeedparserLines(response ? response->body : std::string());
    };

    auto first = feedOf({kItems[0]});
    ASSERT_EQ(first["entries"], "1");
    EXPECT_NE(first["0.updated"], "2026-12-01T00:00:00Z");  // not the page date
    EXPECT_EQ(first["0.summary"], "Date on the page: 2026-12-01");
    // Both programs work in whole seconds: the next harvest is in a later one (and, served, past
    // the minimum interval).
    std::this_thread::sleep_for(1100ms);
    auto second = feedOf({kItems[1], kItems[0]});
    ASSERT_EQ(second["entries"], "2");
    EXPECT_EQ(second["1.link"], site.Root() + "/a/1.html");
    EXPECT_EQ(second["1.updated"], first["0.updated"]);
    EXPECT_GT(second["0.updated"], first["0.updated"]);  // ISO 8601 in UTC sorts as text
    if (serve) {
      EXPECT_EQ(serve->StopWith(SIGTERM), 0) << serve->Errors();
    }
  }
}

TEST(CliFeeds, ServeAnswersManyReadersWithOneSiteRequest) {
  FixtureSite site;
  const ActivitySource source = SourceFor(3, site);
  site.Serve(source.listingPath, testing::ListingPage(source, kItems));
  ServeProcess serve({"--port", "0", "--min-interval", "1h"}, SiteRootList(site.Root()));
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  EXPECT_EQ(serve.Errors().find("warning"), std::string::npos);

  std::vector<std::thread> readers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 10; ++i) {
    readers.emplace_back([&] {
      httplib::Client client("127.0.0.1", serve.Port());
      client.set_read_timeout(30s);
      auto response = client.Get("/feed/3.atom");
      if (response && response->status == 200) ++ok;
    });
  }
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(ok, 10);
  // Later requests, in either format, are served from the harvest already made.
  httplib::Client client("127.0.0.1", serve.Port());
  auto rss = client.Get("/feed/3.rss");
  ASSERT_TRUE(rss);
  EXPECT_EQ(FeedparserLines(rss->body)["entries"], "2");
  std::vector<std::string> listingRequests;
  for (const auto& path : site.RequestedPaths()) {
    if (path == source.listingPath) listingRequests.push_back(path);
  }
  EXPECT_EQ(listingRequests.size(), 1u);
  EXPECT_EQ(serve.StopWith(SIGINT), 0) << serve.Errors();
}

TEST(CliFeeds, ServeStopsCleanlyDuringAHarvest) {
  // A site that never answers: the harvest is still in flight when the signal comes.
  testing::RecordingServer stalled(
      [](const testing::RecordedRequest&, testing::ServerConnection& connection) {
        connection.WaitForPeerClose(60s);
        connection.Close();
      });
  ServeProcess serve({"--port", "0"}, SiteRootList("http://" + stalled.HostPort()));
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", serve.Port());
    client.set_read_timeout(60s);
    client.Get("/feed/3.atom");
  });
  ASSERT_TRUE(stalled.WaitForRequests(1, 20s));
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(serve.StopWith(SIGTERM), 0) << serve.Errors();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  reader.join();
}

TEST(CliFeeds, ServeWarnsAboutOtherBindAddresses) {
  ServeProcess serve({"--port", "0", "--bind", "0.0.0.0"}, {});
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  EXPECT_NE(serve.Errors().find("warning: serving on 0.0.0.0"), std::string::npos)
      << serve.Errors();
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
      {"serve --verbose", 2, "unknown option"},
      {"serve --bind 203.0.113.7 --port 0", 6, "cannot listen"},
  };
  for (const auto& c : cases) {
    const auto run = testing::RunCli(c.args);
    EXPECT_EQ(run.exitStatus, c.status) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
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
