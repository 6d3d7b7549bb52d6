// The real Newsboat reading the program's feeds, once through an exec: URL and once from serve,
// each with its own configuration, URL file and cache in a scratch folder. What Newsboat stored
// is read back from its cache database.
#include <httplib.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/cli/serve_process.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/common/program_output.h"
#include "tests/common/rule_table.h"
#include "tests/common/scratch_folder.h"

namespace harvester {
namespace {

using namespace std::chrono;
using testing::FixtureSite;
using testing::RunProgram;

constexpr const char* kTagPrefix = "tag:activity-harvester.invalid,2026:source/builtin:3/entry/";

// Prints each stored entry as guid<TAB>title<TAB>url<TAB>pubDate, sorted; with a second
// argument, feedurl<TAB>title instead.
constexpr const char* kReadCache =
    "import sqlite3, sys\n"
    "db = sqlite3.connect(sys.argv[1])\n"
    "columns = 'feedurl, title' if len(sys.argv) > 2 else 'guid, title, url, pubDate'\n"
    "for row in db.execute(f'SELECT {columns} FROM rss_item ORDER BY guid'):\n"
    "    print('\\t'.join(str(field) for field in row))\n";

class NewsboatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_.Path();
    std::ofstream(folder_ / "config") << "reload-threads 1\n";
    std::ofstream(folder_ / "read_cache.py") << kReadCache;
    source_ = *SourceAt(3);
    source_.siteRoot = site_.Root();
    items_ = {{"免费领取QQ会员", "2026-12-01", "/a/1.html"},
              {"话费充值满50减5", "2026-12-02", "/a/2.html"}};
    ServeItems();
  }

  void ServeItems() { site_.Serve(source_.listingPath, testing::ListingPage(source_, items_)); }
  void SetUrl(const std::string& url) { std::ofstream(folder_ / "urls") << '"' << url << "\"\n"; }

  // newsboat -x reload with this folder as its home; its exit status. Without a history the
  // entries' times are the page dates, known in advance (first-seen times: feeds_test.cpp).
  int Reload() {
    const std::string dir = folder_.string();
    const auto run = RunProgram(
        "cd '" + dir + "' && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "' XDG_DATA_HOME='" +
        dir + "' HARVESTER_HISTORY_FILE=off HARVESTER_SITE_ROOT_C=" + site_.Root() +
        " timeout 120 newsboat -x reload -u urls -c cache.db -C config "
        "2>&1 </dev/null");
    EXPECT_EQ(run.status, 0) << run.out;
    return run.status;
  }

  std::vector<std::string> Stored(bool byFeed = false) {
    const auto run =
        RunProgram("/usr/bin/python3 '" + (folder_ / "read_cache.py").string() + "' '" +
                   (folder_ / "cache.db").string() + "'" + (byFeed ? " by-feed" : ""));
    EXPECT_EQ(run.status, 0) << run.out;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  std::string Expected(const testing::ListingItem& item) const {
    const std::string link = site_.Root() + item.link;
    const int day = std::stoi(item.date.substr(8));
    const auto time = sys_days{2026y / December / day}.time_since_epoch();
    return kTagPrefix + link + "\t" + item.title + "\t" + link + "\t" +
           std::to_string(duration_cast<seconds>(time).count());
  }

  // Reads twice: the first time every item, the second time (after one more item appeared on
  // the site) exactly that one more.
  void ReadTwice(const std::function<void()>& beforeSecondReload) {
    ASSERT_EQ(Reload(), 0);
    EXPECT_EQ(Stored(), (std::vector<std::string>{Expected(items_[0]), Expected(items_[1])}));

    items_.insert(items_.begin(), {"新活动 登录即送QQ币", "2026-12-03", "/a/3.html"});
    ServeItems();
    beforeSecondReload();
    ASSERT_EQ(Reload(), 0);
    const auto stored = Stored();
    EXPECT_EQ(stored, (std::vector<std::string>{Expected(items_[1]), Expected(items_[2]),
                                                Expected(items_[0])}));
  }

  FixtureSite site_;
  ActivitySource source_;
  std::vector<testing::ListingItem> items_;
  const testing::ScratchFolder scratch_{"newsboat"};
  std::filesystem::path folder_;
};

TEST_F(NewsboatTest, ReadsTheHarvestThroughAnExecUrl) {
  SetUrl(std::string("exec:") + HARVESTER_CLI_PATH + " harvest 3 --format atom");
  ReadTwice([] {});
}

TEST_F(NewsboatTest, ReadsTheServedFeed) {
  testing::ServeProcess serve({"--port", "0", "--min-interval", "1s"},
                              {"HARVESTER_SITE_ROOT_C=" + site_.Root()});
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  SetUrl(serve.Url("/feed/iqshw-qb.atom"));
  ReadTwice([] { std::this_thread::sleep_for(1100ms); });  // past the minimum interval
  EXPECT_EQ(serve.StopWith(SIGTERM), 0);
}

// Newsboat imports the served OPML list: every feed by its slug address.
TEST_F(NewsboatTest, ImportsTheServedOpml) {
  testing::ServeProcess serve({"--port", "0"}, {"HARVESTER_SITE_ROOT_C=" + site_.Root()});
  ASSERT_NE(serve.Port(), 0) << serve.Errors();
  httplib::Client client("127.0.0.1", serve.Port());
  const auto opml = client.Get("/feeds.opml");
  ASSERT_TRUE(opml && opml->status == 200);
  std::ofstream(folder_ / "feeds.opml") << opml->body;
  std::ofstream(folder_ / "urls").close();
  const std::string dir = folder_.string();
  const auto run = RunProgram("cd '" + dir + "' && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir +
                              "' XDG_DATA_HOME='" + dir +
                              "' timeout 60 newsboat -i feeds.opml -u urls -c cache.db -C config "
                              "2>&1 </dev/null");
  EXPECT_EQ(run.status, 0) << run.out;
  std::ifstream urls(folder_ / "urls");
  const std::string imported{std::istreambuf_iterator<char>(urls), {}};
  for (const char* slug : {"qqyewu-tuijian", "iqshw-qb", "iqshw-xianjin"})
    EXPECT_NE(imported.find(serve.Url(std::string("/feed/") + slug + ".atom")), std::string::npos)
        << imported;
  EXPECT_EQ(std::count(imported.begin(), imported.end(), '\n'), kSourceCount) << imported;
  EXPECT_EQ(serve.StopWith(SIGTERM), 0);
}

// A file source's list page: its items between the markers the rules below look for.
std::string ListPage(const std::vector<std::string>& titles, bool withMarkers = true) {
  std::string page = withMarkers ? "<ol>" : "<div>";
  for (const std::string& title : titles)
    page += "<li><a href=\"/" + title + ".html\"><b>" + title + "</b></a><i>12-15</i></li>";
  return page + (withMarkers ? "</ol>" : "</div>");
}

std::string FileRule(const std::string& name, const std::string& url, const std::string& id) {
  return testing::RuleTable{.name = name,
                            .url = url,
                            .encoding = "utf-8",
                            .extra = id.empty() ? "" : "id = \"" + id + "\"\n"}
      .Toml();
}

// Subscriptions by slug keep their own site's items when a source is added at the top of the
// sources file and serve restarts; a source whose site breaks shows one failure entry however
// often the reader reloads, and the entry leaves the feed once the site is mended.
TEST_F(NewsboatTest, SlugSubscriptionsKeepTheirSitesAndShowAFailureOnce) {
  site_.Serve("/alpha", ListPage({"alpha-1", "alpha-2"}), 200, "text/html; charset=utf-8");
  site_.Serve("/beta", ListPage({"beta-1"}), 200, "text/html; charset=utf-8");
  site_.Serve("/new", ListPage({"new-1", "new-2", "new-3"}), 200, "text/html; charset=utf-8");
  const std::filesystem::path sources = folder_ / "sources.toml";
  const std::string alpha = FileRule("Alpha", site_.Root() + "/alpha", "alpha");
  const std::string beta = FileRule("贝塔", site_.Root() + "/beta", "");
  std::ofstream(sources) << alpha << beta;
  const std::vector<std::string> settings = {"HARVESTER_SOURCES_FILE=" + sources.string()};

  auto serve = std::make_unique<testing::ServeProcess>(
      std::vector<std::string>{"--port", "0", "--min-interval", "1s"}, settings);
  const int port = serve->Port();
  ASSERT_NE(port, 0) << serve->Errors();
  const std::string alphaUrl = serve->Url("/feed/alpha.atom");
  const std::string betaUrl = serve->Url("/feed/%E8%B4%9D%E5%A1%94.atom");
  std::ofstream(folder_ / "urls") << alphaUrl << '\n' << betaUrl << '\n';
  std::vector<std::string> expected = {alphaUrl + "\talpha-1", alphaUrl + "\talpha-2",
                                       betaUrl + "\tbeta-1"};
  std::sort(expected.begin(), expected.end());
  const auto byFeed = [&] {
    std::vector<std::string> stored = Stored(true);
    std::sort(stored.begin(), stored.end());
    return stored;
  };
  ASSERT_EQ(Reload(), 0);
  EXPECT_EQ(byFeed(), expected);

  // A new source at the top moves every number; the slugs stay.
  EXPECT_EQ(serve->StopWith(SIGTERM), 0);
  std::ofstream(sources) << FileRule("New", site_.Root() + "/new", "new") << alpha << beta;
  serve = std::make_unique<testing::ServeProcess>(
      std::vector<std::string>{"--port", std::to_string(port), "--min-interval", "1s"}, settings);
  ASSERT_EQ(serve->Port(), port) << serve->Errors();
  ASSERT_EQ(Reload(), 0);
  EXPECT_EQ(byFeed(), expected);

  // The site loses its list: one failure entry, however often the reader reloads.
  site_.Serve("/beta", ListPage({"beta-1"}, false), 200, "text/html; charset=utf-8");
  for (int reload = 0; reload < 2; ++reload) {
    std::this_thread::sleep_for(1100ms);  // past the minimum interval
    ASSERT_EQ(Reload(), 0);
  }
  const std::vector<std::string> broken = byFeed();
  EXPECT_EQ(std::count_if(broken.begin(), broken.end(),
                          [&](const std::string& line) {
                            return line.starts_with(betaUrl + "\t来源出错：the start marker");
                          }),
            1)
      << ::testing::PrintToString(broken);
  EXPECT_EQ(broken.size(), expected.size() + 1) << ::testing::PrintToString(broken);

  // Mended: the entry leaves the feed the reader gets.
  site_.Serve("/beta", ListPage({"beta-1"}), 200, "text/html; charset=utf-8");
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Reload(), 0);
  httplib::Client client("127.0.0.1", port);
  const auto feed = client.Get("/feed/%E8%B4%9D%E5%A1%94.atom");
  ASSERT_TRUE(feed);
  EXPECT_NE(feed->body.find("<title>beta-1</title>"), std::string::npos) << feed->body;
  EXPECT_EQ(feed->body.find("来源出错"), std::string::npos) << feed->body;
  EXPECT_EQ(serve->StopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace harvester
