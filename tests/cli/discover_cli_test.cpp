// Adding a site from the command line: discover on an address or a saved page, the printed
// [[source]] table used as it is, try on an address (with --save), and sources --show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/run_cli.h"
#include "tests/common/fixture_site.h"
#include "tests/common/scratch_folder.h"

namespace harvester {
namespace {

using testing::CliRun;
using testing::FixtureSite;

// The trailing slash is part of the value, so callers append a bare file name.
const std::string kFixtures = std::string(HARVESTER_SOURCE_DIR) + "/tests/fixtures/discover/";

// Binary mode keeps the bytes as they are on disk, which the comparison of a saved page with its
// fixture depends on. A file that cannot be opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The folder is a function-local static: the first call makes it and every later call in the
// process shares it. Each caller therefore needs a file name of its own, or two tests would write
// to the same path.
std::string ScratchFile(const std::string& name, const std::string& text = {}) {
  static const testing::ScratchFolder folder("cli-discover");
  return folder.Write(name, text).string();
}

// Counts line ends, not lines of text: "a\nb" gives 1, so a last row without its newline would be
// missed.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class DiscoverCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The charset stands in the header because the first test expects the encoding to be reported
    // as coming from Content-Type.
    site_.Serve("/list/", Read(kFixtures + "list_span_utf8.html"), 200, "text/html; charset=utf-8");
  }
  std::string Url() const { return site_.Root() + "/list/"; }
  FixtureSite site_;
};

TEST_F(DiscoverCli, RanksTheListsOfAnAddress) {
  const CliRun run = testing::RunCli("discover " + Url());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("1. 8 items, dates: yes\n"
                          "   - 腾讯QQ超级会员年费活动：开通送等级加速与专属表情  (03-18)\n"))
      << run.out;
  EXPECT_NE(run.out.find("   title = a/@title\n"), std::string::npos) << run.out;
  // The encoding note is looked for on the error stream; the ranked list is what standard output
  // starts with.
  EXPECT_NE(run.err.find("encoding: utf-8 (Content-Type)"), std::string::npos) << run.err;

  const CliRun json = testing::RunCli("discover " + Url() + " --format json");
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_TRUE(json.out.starts_with("[\n  {\"rank\": 1, \"items\": 8, \"dates\": true,"))
      << json.out;
}

TEST_F(DiscoverCli, PrintedTableHarvestsTheHintedListLiveAndTrySavesThePage) {
  // The hint has to select a list other than the best ranked one: that one has 8 items, while the
  // harvest below must give 4 rows.
  const CliRun toml = testing::RunCli("discover " + Url() + " --hint '信用卡周末' --format toml");
  // An assertion that ends the test, since everything after it works from the table printed here.
  ASSERT_EQ(toml.exitStatus, 0) << toml.err;
  EXPECT_TRUE(toml.out.starts_with("[[source]]\nname = '活动线报 - 每日更新'\nurl = '" + Url() +
                                   "'\nencoding = 'utf-8'\nitems = "))
      << toml.out;
  const std::string file = ScratchFile("hinted.toml", toml.out);

  // The eight built-in sources hold numbers 1 to 8, so 9 is the one rule in the file.
  const CliRun harvest = testing::RunCli("harvest 9 --explain --sources " + file);
  EXPECT_EQ(harvest.exitStatus, 0) << harvest.err;
  EXPECT_EQ(Lines(harvest.out), 4) << harvest.out;
  // The two tabs together are an empty field between title and link.
  EXPECT_TRUE(harvest.out.starts_with("1\t本周最值得参加的十个免费领取活动\t\t" + site_.Root() +
                                      "/act/20180312/88050.html\n"))
      << harvest.out;
  EXPECT_NE(harvest.err.find("items: 4 selected, 0 without a title (left out), 0 without a link"),
            std::string::npos)
      << harvest.err;

  const std::string saved = ScratchFile("saved.html");
  const CliRun tried = testing::RunCli("try " + Url() + " --rule " + file + " --save " + saved);
  EXPECT_EQ(tried.exitStatus, 0) << tried.err;
  // The same rule on the same page must give the same rows, whether it is run by number through
  // harvest or from its file through try.
  EXPECT_EQ(tried.out, harvest.out);
  // The saved page must equal the served one byte for byte, so it cannot be re-encoded or tidied
  // on the way.
  EXPECT_EQ(Read(saved), Read(kFixtures + "list_span_utf8.html"));
  // The saved page, offline, gives the same rows (links resolve against the rule's url).
  const CliRun offline = testing::RunCli("try " + saved + " --rule " + file);
  EXPECT_EQ(offline.out, harvest.out) << offline.err;
}

TEST_F(DiscoverCli, PickAndHintMisses) {
  const CliRun second = testing::RunCli("discover " + Url() + " --format toml --pick 2");
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_NE(second.out.find("hot-list"), std::string::npos) << second.out;
  // A rank beyond the last list counts as wrong usage, status 2, whereas a hint that matches
  // nothing is a search without a result, status 1.
  EXPECT_EQ(testing::RunCli("discover " + Url() + " --pick 99").exitStatus, 2);
  const CliRun missed = testing::RunCli("discover " + Url() + " --hint 'no such title'");
  EXPECT_EQ(missed.exitStatus, 1);
  EXPECT_NE(missed.err.find("no list holds the hint"), std::string::npos) << missed.err;
}

TEST(DiscoverCliErrors, UsageFetchFailuresAndEmptyPages) {
  const std::string page = kFixtures + "table_gbk.html";
  EXPECT_EQ(testing::RunCli("discover").exitStatus, 2);
  // A saved page has no address of its own to put in the table, so toml output is refused here and
  // accepted below once --url gives one.
  EXPECT_EQ(testing::RunCli("discover " + page + " --format toml").exitStatus, 2);
  EXPECT_EQ(testing::RunCli("discover " + page + " --format yaml").exitStatus, 2);
  // --save goes with an address; with a page that is already a file it is a usage error.
  EXPECT_EQ(testing::RunCli("try " + page + " --source 3 --save x.html").exitStatus, 2);
  const CliRun saved =
      testing::RunCli("discover " + page + " --url http://q.test/hd/ --format toml");
  EXPECT_EQ(saved.exitStatus, 0) << saved.err;
  EXPECT_NE(saved.out.find("url = 'http://q.test/hd/'\nencoding = 'gbk'\n"), std::string::npos)
      << saved.out;

  // Nothing is served on this site, so the requests below are answered with 404.
  FixtureSite site;
  const CliRun missing = testing::RunCli("discover " + site.Root() + "/gone");
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("cause: request failed: HTTP 404"), std::string::npos) << missing.err;
  const CliRun tried = testing::RunCli("try " + site.Root() + "/gone --source 3");
  EXPECT_EQ(tried.exitStatus, 1);
  EXPECT_NE(tried.err.find("cause: request failed: HTTP 404"), std::string::npos) << tried.err;
  // The page is read without trouble but holds no list, which also ends in status 1.
  const CliRun empty = testing::RunCli("discover " + ScratchFile("empty.html", "<p>x</p>"));
  EXPECT_EQ(empty.exitStatus, 1);
}

TEST(SourcesShow, PrintsAnyRuleAsATableThatReadsBack) {
  const CliRun builtIn = testing::RunCli("sources --show 3");
  EXPECT_EQ(builtIn.exitStatus, 0) << builtIn.err;
  EXPECT_TRUE(builtIn.out.starts_with("[[source]]\nname = '爱Q生活网（QB活动）（新版）'\n"))
      << builtIn.out;
  // This last line is what makes the table take the place of source 3 when it is read back,
  // instead of adding a ninth source.
  EXPECT_TRUE(builtIn.out.ends_with("replaces = 3\n")) << builtIn.out;
  // Read back, it takes built-in 3's place.
  const std::string file = ScratchFile("shown.toml", builtIn.out);
  const CliRun listed = testing::RunCli("sources --verbose --sources " + file);
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_NE(listed.out.find("3\t爱Q生活网（QB活动）（新版）\tiqshw-qb\treplaced by " + file + ":1"),
            std::string::npos)
      << listed.out;

  // The rule is written with double quotes and without an encoding. The printed form below has
  // single quotes and encoding = 'gbk' filled in, so --show prints the rule as understood, not the
  // text of the file.
  const std::string selector =
      ScratchFile("selector.toml",
                  "[[source]]\nname = \"Mine\"\nid = \"mine\"\nurl = \"http://m.test/\"\n"
                  "items = \"//ul/li\"\ntitle = 'a'\nlink = 'a/@href'\n");
  const CliRun mine = testing::RunCli("sources --show Mine --sources " + selector);
  EXPECT_EQ(mine.out,
            "[[source]]\nname = 'Mine'\nid = 'mine'\nurl = 'http://m.test/'\nencoding = 'gbk'\n"
            "items = '//ul/li'\ntitle = 'a'\nlink = 'a/@href'\n");
  EXPECT_EQ(testing::RunCli("sources --show 99").exitStatus, 2);
  EXPECT_EQ(testing::RunCli("sources --show").exitStatus, 2);
}

}  // namespace
}  // namespace harvester
