// The command line with a history: new rows across runs, the history listing and forgetting,
// the faults, and several programs writing one file at once.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/history.h"
#include "tests/cli/run_cli.h"
#include "tests/cli/serve_process.h"
#include "tests/common/feed_checks.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using testing::CliRun;
using testing::FixtureSite;
using testing::ListingItem;
using testing::ScratchFolder;

// A site and a history file of the test's own.
class HistoryCli {
 public:
  // Serves source position's page with items, under the source's real path.
  void Serve(int position, const std::vector<ListingItem>& items) {
    ActivitySource source = *SourceAt(position);
    source.siteRoot = site_.Root();
    site_.Serve(source.listingPath, testing::ListingPage(source, items));
  }

  CliRun Run(const std::string& args, const std::string& environment = {}) const {
    return testing::RunCli(
        args, "HARVESTER_SITE_ROOT_A=" + site_.Root() + " HARVESTER_SITE_ROOT_C=" + site_.Root() +
                  " HARVESTER_HISTORY_FILE=" + File().string() + " " + environment);
  }

  // Serves body as source position's page, or only an HTTP status.
  void ServeRaw(int position, const std::string& body, int status = 200) {
    ActivitySource source = *SourceAt(position);
    site_.Serve(source.listingPath, body, status);
  }
  void ServeStatus(int position, int status) { ServeRaw(position, "gone", status); }

  // The settings Run gives, for a `serve` process.
  std::vector<std::string> Environment() const {
    return {"HARVESTER_SITE_ROOT_A=" + site_.Root(), "HARVESTER_SITE_ROOT_C=" + site_.Root(),
            "HARVESTER_HISTORY_FILE=" + File().string()};
  }

  std::filesystem::path File() const { return testing::HistoryIn(folder_); }
  // The rows of Item(key) for each key, as a harvest of source 3 gives them.
  std::vector<HarvestedRow> Rows(const std::vector<std::string>& keys) const {
    std::vector<HarvestedRow> rows;
    for (const std::string& key : keys) {
      rows.push_back(
          {static_cast<int>(rows.size()) + 1, "活动 " + key, "12-15", Link("/a/" + key + ".html")});
    }
    return rows;
  }
  std::string Link(const std::string& path) const { return site_.Root() + path; }

 private:
  FixtureSite site_;
  ScratchFolder folder_;
};

ListingItem Item(const std::string& key) {
  return {"活动 " + key, "12-15", "/a/" + key + ".html"};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(HistoryCli, NewRowsAcrossRuns) {
  HistoryCli cli;
  cli.Serve(3, {Item("a"), Item("b")});
  const CliRun first = cli.Run("harvest 3 --new");
  EXPECT_EQ(first.exitStatus, 1);
  EXPECT_EQ(first.out, "");
  EXPECT_NE(first.err.find("first run of source 3"), std::string::npos) << first.err;

  // Two items added around the known ones: exactly those are new, in TSV and in JSON.
  cli.Serve(3, {Item("x"), Item("a"), Item("y"), Item("b")});
  const CliRun added = cli.Run("harvest 3 --new");
  EXPECT_EQ(added.exitStatus, 0) << added.err;
  EXPECT_EQ(added.out, "1\t活动 x\t12-15\t" + cli.Link("/a/x.html") + "\n3\t活动 y\t12-15\t" +
                           cli.Link("/a/y.html") + "\n");
  EXPECT_EQ(added.err, "");

  cli.Serve(3, {Item("z"), Item("a")});
  const CliRun json = cli.Run("harvest 3 --format json");
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_EQ(Count(json.out, "\"new\": true"), 1u) << json.out;
  EXPECT_NE(json.out.find("/a/z.html\", \"new\": true}"), std::string::npos) << json.out;
  EXPECT_EQ(Count(json.out, "\"new\": false"), 1u) << json.out;

  // "b" was off the page for a run; back again it is not new.
  cli.Serve(3, {Item("b"), Item("a")});
  const CliRun back = cli.Run("harvest 3 --new");
  EXPECT_EQ(back.exitStatus, 1);
  EXPECT_EQ(back.out, "");
  EXPECT_EQ(back.err, "");
}

// The feed server records what it harvests but marks nothing as seen: an activity it saw first is
// still new for `harvest --new`, for another name, and for the window's history path.
TEST(HistoryCli, ServeHarvestingFirstLeavesActivitiesNewForEachConsumer) {
  HistoryCli cli;
  cli.Serve(3, {Item("a")});
  EXPECT_EQ(cli.Run("harvest 3 --new").exitStatus, 1);  // the command line's first run
  EXPECT_NE(cli.Run("harvest iqshw-qb --new --as mail")
                .err.find("first run of source 3 (爱Q生活网"
                          "（QB活动）) for \"mail\""),
            std::string::npos);
  {
    auto window = testing::OpenOrFail(cli.File());
    EXPECT_TRUE(window->Record("builtin:3", cli.Rows({"a"}), HistoryClock::now(), kWindowConsumer)
                    .firstRun);
  }

  cli.Serve(3, {Item("n"), Item("a")});
  {
    testing::ServeProcess serve({"--port", "0"}, cli.Environment());
    ASSERT_NE(serve.Port(), 0) << serve.Errors();
    httplib::Client client("127.0.0.1", serve.Port());
    client.set_read_timeout(std::chrono::seconds(30));
    const auto feed = client.Get("/feed/iqshw-qb.atom");
    ASSERT_TRUE(feed && feed->status == 200);
    EXPECT_NE(feed->body.find("活动 n"), std::string::npos);
    EXPECT_EQ(serve.StopWith(SIGTERM), 0) << serve.Errors();
  }

  const CliRun unseen = cli.Run("history --new-for cli");
  EXPECT_EQ(unseen.exitStatus, 0) << unseen.err;
  EXPECT_EQ(Count(unseen.out, "\n"), 1u) << unseen.out;
  EXPECT_NE(unseen.out.find("\t活动 n\t"), std::string::npos) << unseen.out;

  const CliRun news = cli.Run("harvest 3 --new");
  EXPECT_EQ(news.exitStatus, 0) << news.err;
  EXPECT_EQ(news.out, "1\t活动 n\t12-15\t" + cli.Link("/a/n.html") + "\n");
  EXPECT_EQ(cli.Run("harvest 3 --new").exitStatus, 1);  // shown once
  EXPECT_EQ(cli.Run("history --new-for cli").exitStatus, 1);
  EXPECT_EQ(cli.Run("harvest 3 --new --as mail").out,
            "1\t活动 n\t12-15\t" + cli.Link("/a/n.html") + "\n");

  auto window = testing::OpenOrFail(cli.File());
  const RecordResult shown =
      window->Record("builtin:3", cli.Rows({"n", "a"}), HistoryClock::now(), kWindowConsumer);
  EXPECT_EQ(testing::NewFlags(shown), std::vector<bool>({true, false}));
}

// While a source fails, its feed keeps the last good entries and adds one entry for the failing
// episode, the same on every run (one id, the first failure's time), also from a feed server
// started while it fails; a good run ends it.
TEST(HistoryCli, AFailingSourcesFeedCarriesOneEntryPerEpisode) {
  HistoryCli cli;
  cli.Serve(3, {Item("a"), Item("b")});
  EXPECT_EQ(cli.Run("harvest 3 --format atom").exitStatus, 0);

  cli.ServeRaw(3, "<html>the layout changed</html>");
  const CliRun broken = cli.Run("harvest 3 --format atom");
  EXPECT_EQ(broken.exitStatus, 7);
  const auto seen = testing::FeedparserView(broken.out);
  ASSERT_EQ(seen.status, 0) << seen.out;
  EXPECT_NE(seen.out.find("entries=3\n"), std::string::npos) << seen.out;
  EXPECT_NE(seen.out.find("0.title=来源出错：the start marker of the list was not found"),
            std::string::npos)
      << seen.out;
  EXPECT_NE(seen.out.find("1.link=" + cli.Link("/a/a.html")), std::string::npos);
  const std::regex failureId(R"(0\.id=(tag:\S+/failure/\d+)\n)");
  std::smatch first;
  ASSERT_TRUE(std::regex_search(seen.out, first, failureId)) << seen.out;

  cli.ServeStatus(3, 404);  // failing otherwise: still the same episode
  const auto again = testing::FeedparserView(cli.Run("harvest 3 --format rss").out);
  std::smatch second;
  ASSERT_TRUE(std::regex_search(again.out, second, failureId)) << again.out;
  EXPECT_EQ(first[1].str(), second[1].str());
  EXPECT_NE(again.out.find("0.title=来源出错：the start marker"), std::string::npos);

  {
    testing::ServeProcess serve({"--port", "0"}, cli.Environment());
    ASSERT_NE(serve.Port(), 0) << serve.Errors();
    httplib::Client client("127.0.0.1", serve.Port());
    client.set_read_timeout(std::chrono::seconds(30));
    const auto feed = client.Get("/feed/iqshw-qb.atom");
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->status, 200) << feed->body;
    const auto served = testing::FeedparserView(feed->body);
    std::smatch third;
    ASSERT_TRUE(std::regex_search(served.out, third, failureId)) << served.out;
    EXPECT_EQ(first[1].str(), third[1].str());
    EXPECT_NE(served.out.find("entries=3\n"), std::string::npos) << served.out;
    EXPECT_NE(served.out.find("1.link=" + cli.Link("/a/a.html")), std::string::npos);
    EXPECT_EQ(serve.StopWith(SIGTERM), 0) << serve.Errors();
  }

  cli.Serve(3, {Item("c"), Item("a")});
  const auto mended = testing::FeedparserView(cli.Run("harvest 3 --format atom").out);
  EXPECT_NE(mended.out.find("entries=2\n"), std::string::npos) << mended.out;
  EXPECT_EQ(mended.out.find("来源出错"), std::string::npos) << mended.out;
}

TEST(HistoryCli, ListsNewestFirstAndForgets) {
  HistoryCli cli;
  cli.Serve(3, {Item("a"), Item("b")});
  cli.Serve(5, {Item("p")});
  cli.Run("harvest 3");
  cli.Run("harvest 5");
  cli.Serve(3, {Item("c"), Item("a"), Item("b")});
  cli.Run("harvest 3");

  // A fixed zone without the zone database: UTC+8 ("CST-8" in POSIX terms).
  const CliRun all = cli.Run("history", "TZ=CST-8");
  EXPECT_EQ(all.exitStatus, 0) << all.err;
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+08:00\t(builtin:\d)\t(活动 \w)\t12-15\t)"
                        R"(http://127\.0\.0\.1:\d+/a/\w\.html)");
  std::vector<std::string> order;
  std::istringstream lines(all.out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    order.push_back(match[1].str() + " " + match[2].str());
  }
  EXPECT_EQ(order, std::vector<std::string>({"builtin:3 活动 c", "builtin:5 活动 p",
                                             "builtin:3 活动 a", "builtin:3 活动 b"}));

  const CliRun limited = cli.Run("history 3 --limit 2 --format json");
  EXPECT_EQ(limited.exitStatus, 0);
  EXPECT_EQ(Count(limited.out, "\"first_seen\": \""), 2u) << limited.out;
  EXPECT_NE(limited.out.find("\"identity\": \"builtin:3\", \"title\": \"活动 c\""),
            std::string::npos)
      << limited.out;

  const CliRun cleared = cli.Run("history --clear 3");
  EXPECT_EQ(cleared.exitStatus, 0) << cleared.err;
  EXPECT_EQ(cli.Run("history 3").exitStatus, 1);
  EXPECT_EQ(Count(cli.Run("history").out, "\n"), 1u);
  // The cleared source's next run is a first run again.
  EXPECT_NE(cli.Run("harvest 3 --new").err.find("first run"), std::string::npos);

  // Forgetting every source is asked for by name: a bare --clear forgets nothing.
  const CliRun bare = cli.Run("history --clear");
  EXPECT_EQ(bare.exitStatus, 2);
  EXPECT_NE(bare.err.find("--clear needs a source (N or NAME), or --all"), std::string::npos)
      << bare.err;
  EXPECT_EQ(Count(cli.Run("history").out, "\n"), 4u);
  const CliRun everything = cli.Run("history --clear --all");
  EXPECT_EQ(everything.exitStatus, 0) << everything.err;
  EXPECT_EQ(everything.out, "forgot 4 activities\n");
  EXPECT_EQ(cli.Run("history").exitStatus, 1);
}

TEST(HistoryCli, UsageErrors) {
  HistoryCli cli;
  for (const char* args :
       {"history --limit 0", "history --limit x", "history --format xml",
        "history --clear --limit 3", "history 3 4", "history nosuch", "history --clear",
        "history --all", "history --clear --all 3", "history --bogus", "harvest 3 --new --bogus"}) {
    const CliRun run = cli.Run(args);
    EXPECT_EQ(run.exitStatus, 2) << args;
    EXPECT_NE(run.err.find("activity-harvester-cli --help"), std::string::npos) << args;
  }
}

// Whatever goes wrong with the history, the harvest prints its rows and says why once; with
// --new it prints nothing and exits 5. The file is never left damaged.
TEST(HistoryCli, HistoryFaultsNeverCostTheRows) {
  struct Fault {
    const char* name;
    std::function<void(const std::filesystem::path&)> before;
    std::string environment;
    const char* message;
  };
  const Fault faults[] = {
      {"not a database",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary) << "just some text\n";
       },
       "", "moved aside as history.sqlite3.corrupt-"},
      {"no folder can be made there",
       {},
       "HARVESTER_HISTORY_FILE=/dev/null/history.sqlite3",
       "cannot make the folder"},
      // sh -c runs the program under a 4 KiB file-size limit.
      {"full disk", {}, "sh -c 'ulimit -f 8; exec \"$0\" \"$@\"'", "could not write"},
      {"off", {}, "HARVESTER_HISTORY_FILE=off", nullptr},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    HistoryCli cli;
    cli.Serve(3, {Item("a")});
    cli.Run("harvest 3");  // the history already holds "a"
    if (fault.before) fault.before(cli.File());
    cli.Serve(3, {Item("n"), Item("a")});

    const CliRun run = cli.Run("harvest 3", fault.environment);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(Count(run.out, "\n"), 2u) << run.out;
    if (fault.message) {
      EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
      EXPECT_NE(run.err.find(fault.message), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }

    const bool recovered = std::string(fault.name) == "not a database";
    const CliRun onlyNew = cli.Run("harvest 3 --new", fault.environment);
    EXPECT_EQ(onlyNew.exitStatus, recovered ? 1 : 5) << onlyNew.err;
    EXPECT_EQ(onlyNew.out, "");

    // Without the fault the file opens cleanly and holds what it held: "a", or, for the file
    // started afresh, the run made after it.
    const CliRun after = cli.Run("history 3");
    EXPECT_EQ(after.exitStatus, 0) << after.err;
    EXPECT_EQ(Count(after.out, "\n"), recovered ? 2u : 1u) << after.out;
    EXPECT_EQ(after.err, "");
  }
}

// The window's way (a History shared by a thread) and two command lines, all on one file at
// once: every run is recorded and none of them reports the history busy.
TEST(HistoryCli, ConcurrentWritersLoseNothing) {
  HistoryCli cli;
  cli.Serve(3, {Item("a"), Item("b")});
  cli.Serve(5, {Item("p"), Item("q")});

  std::atomic<int> commandLinesRunning{2};
  std::vector<CliRun> cliRuns(8);
  std::vector<std::thread> commandLines;
  for (int line = 0; line < 2; ++line) {
    commandLines.emplace_back([&, line] {
      for (int run = 0; run < 4; ++run) {
        cliRuns[static_cast<std::size_t>(line * 4 + run)] =
            cli.Run(line == 0 ? "harvest 3" : "harvest 5");
      }
      --commandLinesRunning;
    });
  }
  OpenedHistory window = History::Open(cli.File());
  ASSERT_TRUE(window.history) << window.error;
  int windowRuns = 0;
  std::vector<RecordResult> windowResults;
  while (commandLinesRunning > 0 || windowRuns < 20) {
    std::vector<std::string> keys;
    for (int i = 0; i < 10; ++i)
      keys.push_back(std::to_string(windowRuns) + "-" + std::to_string(i));
    windowResults.push_back(
        window.history->Record("file:window", testing::Rows(keys), HistoryClock::now(), "cli"));
    ++windowRuns;
  }
  for (std::thread& thread : commandLines)
    thread.join();

  for (const CliRun& run : cliRuns) {
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  for (const RecordResult& result : windowResults)
    EXPECT_TRUE(result.recorded) << result.error;
  EXPECT_EQ(window.history->List({"file:window", 0, std::nullopt, false}).entries.size(),
            static_cast<std::size_t>(windowRuns) * 10);
  EXPECT_EQ(window.history->List({"builtin:3", 0, std::nullopt, false}).entries.size(), 2u);
  EXPECT_EQ(window.history->List({"builtin:5", 0, std::nullopt, false}).entries.size(), 2u);
}

}  // namespace
}  // namespace harvester
