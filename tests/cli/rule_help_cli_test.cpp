// Help for a rule's writer on the command line: where rows stop pairing a title with its own
// date, what a marker that is not found has against it, the names a --rule file holds, and the
// request behind a live run.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "tests/cli/run_cli.h"
#include "tests/common/fixture_site.h"

namespace harvester {
namespace {

using testing::CliRun;

using testing::Rule;
using testing::WriteTestFile;

// Builds one list row. An empty date leaves out the whole <i> element rather than leaving it
// empty, so the row still gives a title and a link but no date match, which is how the tests make
// the counts uneven.
std::string Item(const std::string& n, const std::string& title, const std::string& date) {
  return "<li><a href=\"/a/" + n + "\"><b>" + title + "</b></a>" +
         (date.empty() ? "" : "<i>" + date + "</i>") + "</li>\n";
}

TEST(CliRuleHelp, TryShowsTheRowFromWhichDatesMayBelongToOtherRows) {
  // Row 3 has no date, so the dates found are 01-01, 01-02, 01-04 and 01-05. Paired by position,
  // title 3 takes 01-04, title 4 takes 01-05 and title 5 is left without one.
  const std::string page =
      WriteTestFile("uneven.html", "<ol>" + Item("1", "one", "01-01") + Item("2", "two", "01-02") +
                                       Item("3", "three", "") + Item("4", "four", "01-04") +
                                       Item("5", "five", "01-05") + "</ol>");
  const std::string rule = WriteTestFile("uneven.toml", Rule("U", "http://a.cn/"));
  const CliRun run = testing::RunCli("try " + page + " --rule " + rule);
  // Uneven counts are a warning on stderr, not a failure: the exit status stays 0.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("matches: 5 titles, 4 dates, 5 links (UNEVEN: dates pair with titles by "
                         "position: from title 3 on, dates may belong to other rows)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("first row whose title and date lie farther apart in the page than the "
                         "others': 3\tthree\t01-04\thttp://a.cn/a/3\n"),
            std::string::npos)
      << run.err;
}

TEST(CliRuleHelp, PatternWithoutAGroupIsASourcesFileProblem) {
  const std::string page =
      WriteTestFile("plain.html", "<ol>" + Item("1", "one", "01-01") + "</ol>");
  const std::string rule = WriteTestFile("nogroup.toml",
                                         "[[source]]\nname = \"N\"\nurl = \"http://a.cn/\"\n"
                                         "start = '<ol>'\nend = '</ol>'\ntitle = '<b>.*?</b>'\n"
                                         "date = '<i>(.*?)</i>'\nlink = 'href=\"(.*?)\"'\n");
  const CliRun run = testing::RunCli("try " + page + " --rule " + rule);
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(rule + ":6:9: source \"N\": the title pattern has no group ( ) to "
                                "capture the title\n"),
            std::string::npos)
      << run.err;
}

TEST(CliRuleHelp, UnknownNameListsTheFilesSources) {
  const std::string page = WriteTestFile("names.html", "<ol></ol>");
  const std::string rules =
      WriteTestFile("names.toml", Rule("Alpha", "http://a.cn/") + Rule("Beta", "http://b.cn/"));
  // "Alpah" swaps two letters of "Alpha". The page's empty list plays no part, since the name is
  // looked up in the rule file and the run ends with 3, the status a faulty rule file gives too.
  const CliRun run = testing::RunCli("try " + page + " --rule " + rules + " --name Alpah");
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_NE(run.err.find("has no usable source \"Alpah\"; its sources: \"Alpha\" \"Beta\"\n"),
            std::string::npos)
      << run.err;
}

TEST(CliRuleHelp, EndMarkerFoundOnlyBeforeTheStartMarker) {
  // Byte offsets: "</ol>" fills 0 to 4, "<p>intro</p>" fills 5 to 16, so "<ol>" starts at 17. No
  // "</ol>" follows it, and the one at 0 does not count as the end.
  const std::string page = WriteTestFile("order.html", "</ol><p>intro</p><ol><b>x</b>");
  const std::string rule = WriteTestFile("order.toml", Rule("O", "http://a.cn/"));
  const CliRun run = testing::RunCli("try " + page + " --rule " + rule);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("start marker: found at byte 17\nend marker: NOT FOUND after the start "
                         "marker (found only before it, at byte 0)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("cause: the end marker of the list was not found after the list's "
                         "start, only before it (at byte 0)\n"),
            std::string::npos)
      << run.err;
}

// A marker with Chinese characters, written for a GBK page, in a page that says it is UTF-8.
TEST(CliRuleHelp, MarkerNotFoundNamesTheCharsetThePageDeclares) {
  const std::string body = "<html><head><meta charset=\"utf-8\"></head><body><ol class=\"最新\">" +
                           Item("1", "one", "01-01") + "</ol></body></html>";
  // The same characters as in the page, so the encoding alone keeps the marker from matching: the
  // UTF-8 bytes of 最新 read as GBK give other characters.
  const std::string start = "<ol class=\"最新\">";
  const std::string page = WriteTestFile("declared.html", body);
  const CliRun offline = testing::RunCli(
      "try " + page + " --rule " + WriteTestFile("gbk.toml", Rule("G", "http://a.cn/", "", start)));
  EXPECT_EQ(offline.exitStatus, 1);
  EXPECT_NE(offline.err.find("declared encoding: utf-8 (meta declaration)\n"), std::string::npos)
      << offline.err;
  EXPECT_NE(offline.err.find("cause: the start marker of the list was not found (the page "
                             "declares utf-8 (meta declaration) but was read as gbk (the "
                             "rule's): try encoding = \"utf-8\" or \"auto\")\n"),
            std::string::npos)
      << offline.err;

  // Live, the response's Content-Type says so; a page read as it declares is not flagged.
  testing::FixtureSite site;
  // The header and the meta tag both declare UTF-8; the message expected below names Content-Type,
  // so the header is the one reported when both are there.
  site.Serve("/list", body, 200, "text/html; charset=UTF-8");
  // Source A's marker is plain ASCII and absent from the page, so it fails whatever the encoding,
  // and with "auto" there is no mismatch to report.
  const std::string live = WriteTestFile(
      "live.toml",
      Rule("G", site.Root() + "/list", "", start) +
          Rule("A", site.Root() + "/list", "encoding = \"auto\"", "<ol class=\"nowhere\">"));
  const CliRun run = testing::RunCli("harvest G --sources " + live);
  EXPECT_EQ(run.exitStatus, 7);  // the rule failed on this page
  EXPECT_NE(run.err.find("(the page declares utf-8 (Content-Type) but was read as gbk"),
            std::string::npos)
      << run.err;
  // The whole of stderr is compared, so a charset hint added to this message would fail the test.
  const CliRun automatic = testing::RunCli("harvest A --sources " + live);
  EXPECT_EQ(automatic.err,
            "cause: the start marker of the list was not found (the site may have changed its "
            "layout)\n");
}

// A site whose old address redirects to the list.
class MovedSite {
 public:
  // Both handlers are registered before the server thread starts. Any other path, such as /gone,
  // gets the library's own 404.
  MovedSite() {
    server_.Get("/old", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/list");
    });
    server_.Get("/list", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<ol><li><b>x</b><i>01-01</i></li></ol>", "text/html");
    });
    // Binding first lets the system choose a free port and makes it known before listening starts,
    // so Root() is valid once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until the server stops, hence the thread.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits until the server runs, because stop() has no effect on one that is not yet running,
    // and the join in the destructor would then never return.
    while (!server_.is_running())
      std::this_thread::yield();
  }
  ~MovedSite() {
    // stop() ends the blocking listen call so that the join can finish; destroying a thread still
    // joinable would terminate the program.
    server_.stop();
    thread_.join();
  }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(CliRuleHelp, ExplainTellsTheAddressWhereThePageCameFromAndTheStatus) {
  MovedSite site;
  // The file's sources are numbered 9 and 10 in file order, so the expected text relies on eight
  // sources coming before them.
  const std::string rules = WriteTestFile(
      "moved.toml", Rule("M", site.Root() + "/old") + Rule("Gone", site.Root() + "/gone"));
  const CliRun run = testing::RunCli("harvest M --explain --sources " + rules);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("source 9 (M): address: " + site.Root() +
                         "/old\nsource 9 (M): final "
                         "address: " +
                         site.Root() +
                         "/list (after redirects)\nsource 9 (M): "
                         "HTTP status: 200\n"),
            std::string::npos)
      << run.err;
  const CliRun gone = testing::RunCli("harvest Gone --explain --sources " + rules);
  EXPECT_EQ(gone.exitStatus, 7);
  EXPECT_NE(gone.err.find("cause: request failed: HTTP 404\n"), std::string::npos) << gone.err;
  // Without a redirect there is no "final address" line: the status follows the address directly,
  // and it is told even though the request failed.
  EXPECT_NE(gone.err.find("source 10 (Gone): address: " + site.Root() +
                          "/gone\nsource 10 (Gone): HTTP status: 404\n"),
            std::string::npos)
      << gone.err;
}

}  // namespace
}  // namespace harvester
