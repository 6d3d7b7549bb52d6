// The command-line front end, run as a program against one loopback server that plays all three
// sites through the site-root overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/cli/run_cli.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/common/refused_port.h"
#include "tests/common/sanitizer_time.h"
#include "text/codepage.h"

namespace harvester {
namespace {

using testing::FixtureSite;

using CliResult = testing::CliRun;

// The program with all three sites at siteRoot, and any further settings in environment.
CliResult RunCli(const std::string& args, const std::string& siteRoot,
                 const std::string& environment = {}) {
  return testing::RunCli(args, "HARVESTER_SITE_ROOT_A=" + siteRoot +
                                   " HARVESTER_SITE_ROOT_B=" + siteRoot +
                                   " HARVESTER_SITE_ROOT_C=" + siteRoot + " " + environment);
}

// A title with quotes, and one with a terminal escape.
const std::vector<testing::ListingItem> kTrickyItems = {
    {"免费领取\"QQ\"会员", "12-15", "/a/1.html"},
    {"控制\x1b[31m字符", "12-14", "/a/2.html"},
};

TEST(Cli, SourcesListsTheEightNamesInUtf8) {
  FixtureSite site;
  const CliResult result = RunCli("sources", site.Root());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out,
            "1\tQQ业务乐园（推荐）\tqqyewu-tuijian\n2\tQQ资源网（推荐）\tqqzyw-tuijian\n"
            "3\t爱Q生活网（QB活动）\tiqshw-qb\n4\t爱Q生活网（QQ新闻）\tiqshw-qqnews\n"
            "5\t爱Q生活网（QQ游戏）\tiqshw-qqgame\n6\t爱Q生活网（微信活动）\tiqshw-weixin\n"
            "7\t爱Q生活网（话费流量）\tiqshw-huafei\n8\t爱Q生活网（现金活动）\tiqshw-xianjin\n");
  EXPECT_TRUE(site.RequestedPaths().empty());
}

TEST(Cli, HarvestPrintsTsvForASourceOfEachSite) {
  FixtureSite site;
  for (int position : {1, 2, 8}) {
    const ActivitySource source = testing::BuiltInServedBy(position, site);
    site.Serve(source.listingPath, testing::ListingPage(source, kTrickyItems));
    const CliResult result = RunCli("harvest " + std::to_string(position), site.Root());
    EXPECT_EQ(result.exitStatus, 0) << position;
    // The escape character of the second title is a space on output.
    EXPECT_EQ(result.out, "1\t免费领取\"QQ\"会员\t12-15\t" + site.Root() +
                              "/a/1.html\n2\t控制 [31m字符\t12-14\t" + site.Root() + "/a/2.html\n")
        << position;
  }
}

TEST(Cli, HarvestPrintsJson) {
  FixtureSite site;
  const ActivitySource source = testing::BuiltInServedBy(3, site);
  site.Serve(source.listingPath, testing::ListingPage(source, kTrickyItems));
  const CliResult result = RunCli("harvest 3 --format json", site.Root());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out,
            "[\n  {\"n\": 1, \"title\": \"免费领取\\\"QQ\\\"会员\", \"date\": "
            "\"12-15\", \"link\": \"" +
                site.Root() +
                "/a/1.html\", \"new\": false},\n  {\"n\": 2, \"title\": \"控制 [31m字符\", "
                "\"date\": \"12-14\", \"link\": \"" +
                site.Root() + "/a/2.html\", \"new\": false}\n]\n");
}

// Only the cause: the window's advice (restart the computer, the router, ...) says nothing here,
// whether the source shows it in the window (6) or not (7), and for a page that is missing. An
// empty list is a run that found nothing (1); a page that did not come or lost its list's
// markers is a failure (7).
TEST(Cli, NoRowsExitsOneWithTheCauseAlone) {
  FixtureSite site;
  for (int position : {6, 7}) {
    const ActivitySource source = testing::BuiltInServedBy(position, site);
    site.Serve(source.listingPath, testing::ListingPage(source, {}));
    const CliResult result = RunCli("harvest " + std::to_string(position), site.Root());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "cause: the list section was found but no title matched\n") << position;
  }
  const CliResult missing = RunCli("harvest 4", site.Root());
  EXPECT_EQ(missing.exitStatus, 7);
  EXPECT_EQ(missing.err, "cause: request failed: HTTP 404\n");
  const testing::RefusedPort closed;
  const CliResult down = RunCli("harvest 4 --format json", closed.Root());
  EXPECT_EQ(down.exitStatus, 7);
  EXPECT_EQ(down.out, "[]\n");
  EXPECT_TRUE(down.err.starts_with("cause: request failed")) << down.err;
  const ActivitySource moved = testing::BuiltInServedBy(5, site);
  site.Serve(moved.listingPath, "<html><body>the site changed its layout</body></html>");
  for (const char* args : {"harvest iqshw-qqgame", "harvest 5 --new"}) {
    const CliResult result = RunCli(args, site.Root());
    EXPECT_EQ(result.exitStatus, 7) << args;
    EXPECT_NE(result.err.find("cause: the start marker of the list was not found"),
              std::string::npos)
        << result.err;
  }
}

TEST(Cli, HarvestAllGoesOnPastFailedSources) {
  FixtureSite site;
  const ActivitySource first = testing::BuiltInServedBy(1, site);
  const ActivitySource fifth = testing::BuiltInServedBy(5, site);
  site.Serve(first.listingPath, testing::ListingPage(first, {kTrickyItems[0]}));
  site.Serve(fifth.listingPath, testing::ListingPage(fifth, {kTrickyItems[0]}));
  const CliResult result = RunCli("harvest all", site.Root());
  EXPECT_EQ(result.exitStatus, 7);  // some sources failed; the others' rows are printed
  const std::string row = "1\t免费领取\"QQ\"会员\t12-15\t" + site.Root() + "/a/1.html\n";
  EXPECT_EQ(result.out, "1\t" + row + "5\t" + row);
  for (int failed : {2, 3, 4, 6, 7, 8}) {
    EXPECT_NE(result.err.find("source " + std::to_string(failed) + " ("), std::string::npos)
        << failed;
  }
  EXPECT_NE(result.err.find("cause: request failed: HTTP 404"), std::string::npos);

  const CliResult json = RunCli("harvest all --format json", site.Root());
  EXPECT_NE(json.out.find("{\"source\": 5, \"n\": 1, \"title\""), std::string::npos);

  const testing::RefusedPort closed;
  const CliResult none = RunCli("harvest all", closed.Root());
  EXPECT_EQ(none.exitStatus, 7);
  EXPECT_EQ(none.out, "");
}

// Sources download four at a time, yet everything comes out in source order, as one source after
// another would print it.
TEST(Cli, HarvestAllFetchesFourAtOnceAndKeepsSourceOrder) {
  FixtureSite site;
  std::string expectedRows;
  std::string expectedErrors;
  for (int position = 1; position <= kSourceCount; ++position) {
    const ActivitySource source = testing::BuiltInServedBy(position, site);
    const std::string n = std::to_string(position);
    if (position == 2 || position == 7) {
      expectedErrors += "source " + n + " (" + GbkToUtf8(source.displayName) +
                        "): no activity found\ncause: request failed: HTTP 404\n";
      continue;
    }
    site.Serve(source.listingPath,
               testing::ListingPage(source, {{"title " + n, "12-0" + n, "/a/" + n + ".html"}}));
    expectedRows +=
        n + "\t1\ttitle " + n + "\t12-0" + n + "\t" + site.Root() + "/a/" + n + ".html\n";
  }
  // The first requests wait until four are under way however slowly the program starts them;
  // then each answer is held long enough for a fifth to show, if the program sent one.
  site.HoldUntilAtOnce(4, testing::Scaled(std::chrono::milliseconds(10'000)));
  site.AnswerAfter(std::chrono::milliseconds(200));
  const CliResult result = RunCli("harvest all", site.Root());
  EXPECT_EQ(result.exitStatus, 7);  // two sources failed
  EXPECT_EQ(result.out, expectedRows);
  EXPECT_EQ(result.err, expectedErrors);
  EXPECT_EQ(site.MostAtOnce(), 4);
}

TEST(Cli, CheckReportsCountersAndVersion) {
  FixtureSite site;
  const std::string noteId = "0123456789abcdef0123456789abcdef";
  const std::string environment = "HARVESTER_COUNTER_SITE_ROOT=" + site.Root() +
                                  " HARVESTER_NOTE_SITE_ROOT=" + site.Root() +
                                  " HARVESTER_NOTE_ID=" + noteId;
  site.Serve("/count/count.asp", Gbk("<p>今天访问：123&#27425; 累计访问：4567&#27425;</p>"));
  struct Case {
    const char* note;  // UTF-8, as the note service sends it
    int exitStatus;
    const char* verdict;
  };
  const Case cases[] = {
      {"版本 quorvatide-1.0- 已发布", 0, "version ok"},
      {"QUORVATIDE-1.0-", 0, "version ok"},
      {"quorvatide-1.1- quorvatide-1.0-", 4, "version outdated 1.1"},
      {"quorvatide-1.0", 0, "version unknown"},
      {"nothing here", 0, "version unknown"},
  };
  for (const auto& c : cases) {
    site.Serve("/yws/public/note/" + noteId, c.note);
    const CliResult result = RunCli("check", site.Root(), environment);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.note;
    EXPECT_EQ(result.out, std::string("历史人气:123次\n历史使用:4567次\n") + c.verdict + "\n")
        << c.note;
  }
  const testing::RefusedPort closed;
  const CliResult down = RunCli("check", site.Root(),
                                "HARVESTER_COUNTER_SITE_ROOT=" + closed.Root() +
                                    " HARVESTER_NOTE_SITE_ROOT=" + closed.Root());
  EXPECT_EQ(down.exitStatus, 0);
  EXPECT_EQ(down.out, "历史人气:次\n历史使用:次\nversion unknown\n");
}

TEST(Cli, UsageErrorsExitTwo) {
  FixtureSite site;
  for (const char* args :
       {"", "harvest", "harvest 0", "harvest 9", "harvest x", "harvest 3 --x", "harvest All",
        "harvest 3 --format xml", "frobnicate", "sources extra", "check now"}) {
    const CliResult result = RunCli(args, site.Root());
    EXPECT_EQ(result.exitStatus, 2) << args;
    // The one-line error and where the help is, not the whole help.
    EXPECT_TRUE(result.err.starts_with("activity-harvester-cli: ")) << args << "\n" << result.err;
    EXPECT_TRUE(
        result.err.ends_with("\nTry \"activity-harvester-cli --help\" for more information.\n"))
        << args << "\n"
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
  }
  EXPECT_TRUE(site.RequestedPaths().empty());
}

TEST(Cli, HelpAndVersion) {
  FixtureSite site;
  const CliResult help = RunCli("--help", site.Root());
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("harvest N [--format tsv|json|atom|rss]"), std::string::npos);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 79u) << "wider than an 80-column terminal: " << line;
  const CliResult version = RunCli("--version", site.Root());
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "activity-harvester-cli 1.0\n");
}

}  // namespace
}  // namespace harvester
