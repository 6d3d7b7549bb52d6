// The command line with sources files: listing, harvesting a file source by name, the offline
// rule tester and the diagnosis.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/run_cli.h"
#include "tests/common/feed_checks.h"
#include "tests/common/fixture_site.h"

namespace harvester {
namespace {

using testing::CliRun;
using testing::FixtureSite;

// Objects of one source file are initialised in the order of their definitions, so kSourceDir must
// stay above the two paths built from it.
const std::string kSourceDir = HARVESTER_SOURCE_DIR;
const std::string kExample = kSourceDir + "/examples/sources.toml";
const std::string kIqshwPage = kSourceDir + "/tests/fixtures/iqshw_2018_home.html";

using testing::Rule;
using testing::WriteTestFile;

// The file adds one source and replaces a built-in one. The added source gets number 9, after the
// eight built-in ones, while the replacement takes over number 3 together with its slug iqshw-qb
// and adds no row at the end.
TEST(CliSources, VerboseListsOriginsAndAddresses) {
  const std::string file =
      WriteTestFile("list.toml", Rule("Mine", "http://m.cn/list", "id = \"mine\"") +
                                     Rule("New 3", "http://n.cn/", "replaces = 3"));
  const CliRun run = testing::RunCli("sources --verbose --sources " + file);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("1\tQQ业务乐园（推荐）\tqqyewu-tuijian\tbuilt-in\thttp://"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n3\tNew 3\tiqshw-qb\treplaced by " + file + ":10\thttp://n.cn/\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\n9\tMine\tmine\t" + file + ":1\thttp://m.cn/list\n")) << run.out;
  // RunCli sets HARVESTER_SOURCES_FILE to nothing first and puts the test's assignments behind it;
  // env lets the later one win. Without --verbose a row ends after the slug.
  const CliRun plain = testing::RunCli("sources", "HARVESTER_SOURCES_FILE=" + file);
  EXPECT_NE(plain.out.find("\n9\tMine\tmine\n"), std::string::npos) << plain.out;
}

// One bad table does not cost the others: the listing still comes out, with the built-in sources
// and the good one, and the exit status alone tells a script that something was wrong.
TEST(CliSources, ProblemsGoToStandardErrorAndExitThree) {
  const std::string file = WriteTestFile(
      "bad.toml", Rule("Good", "http://g.cn/") + Rule("Bad", "http://b.cn/", "colour = 1"));
  const CliRun run = testing::RunCli("sources --sources " + file);
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_NE(run.err.find(file + ":18:1: source \"Bad\": unknown key \"colour\""), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("8\t"), std::string::npos);
  // Good has no id, so its name serves as its slug too. Bad takes up no number.
  EXPECT_TRUE(run.out.ends_with("9\tGood\tGood\n")) << run.out;
}

// Characters that code page 936 lacks reach TSV and JSON intact.
TEST(CliSources, Utf8SourceByNameKeepsEmoji) {
  FixtureSite site;
  // The title holds U+1F389 and the date U+20000, both four bytes long in UTF-8. The escaped angle
  // brackets must come out as the text <now> and not be dropped as if they were a tag.
  site.Serve("/list",
             "<ol><li><a href=\"/a/1\"><b>Party \xF0\x9F\x8E\x89 &lt;now&gt;</b></a>"
             "<i>\xF0\xA0\x80\x80</i></li></ol>",
             200, "text/html; charset=utf-8");
  const std::string file = WriteTestFile(
      "utf8.toml", Rule("Emoji", site.Root() + "/list", "encoding = \"auto\"\nclean = true"));
  const CliRun tsv = testing::RunCli("harvest Emoji --sources " + file);
  EXPECT_EQ(tsv.exitStatus, 0) << tsv.err;
  EXPECT_EQ(tsv.out,
            "1\tParty \xF0\x9F\x8E\x89 <now>\t\xF0\xA0\x80\x80\t" + site.Root() + "/a/1\n");
  // The same source, this time by number. JSON needs no escape for these characters or for angle
  // brackets, so the bytes are expected as they are.
  const CliRun json = testing::RunCli("harvest 9 --format json --sources " + file);
  EXPECT_EQ(json.out,
            "[\n  {\"n\": 1, \"title\": \"Party \xF0\x9F\x8E\x89 <now>\", \"date\": "
            "\"\xF0\xA0\x80\x80\", \"link\": \"" +
                site.Root() + "/a/1\", \"new\": false}\n]\n");
}

// A source answers to its slug wherever a number does; its feed names its slug address; feeds
// lists every address, and --opml writes them for a reader's import.
TEST(CliSources, SlugsNameSourcesInCommandsAndFeeds) {
  FixtureSite site;
  site.Serve("/list", "<ol><a href=\"/a/1\"><b>one</b></a><i>12-15</i></ol>");
  // The first source has no id, so its slug is its name, with a space, an ampersand and Chinese
  // characters to try the quoting below. The second has an id that differs from its name. They
  // become numbers 9 and 10.
  const std::string file = WriteTestFile(
      "slugs.toml", Rule("活动 & 福利", site.Root() + "/list") +
                        Rule("Second", site.Root() + "/list", "id = \"second-list\""));
  // Slug, number and name all lead to the same source and must give the same row.
  for (const char* source : {"second-list", "10", "Second"}) {
    const CliRun run = testing::RunCli(std::string("harvest ") + source + " --sources " + file);
    EXPECT_EQ(run.exitStatus, 0) << source << run.err;
    EXPECT_EQ(run.out, "1\tone\t12-15\t" + site.Root() + "/a/1\n") << source;
  }
  // The single quotes are for the shell that RunCli goes through: unquoted, the ampersand would
  // end the command and the spaces would split the name. In the feed's address each UTF-8 byte of
  // a Chinese character is percent-encoded, the space becomes %20 and the ampersand %26.
  const CliRun atom = testing::RunCli("harvest '活动 & 福利' --format atom --sources " + file);
  EXPECT_EQ(atom.exitStatus, 0) << atom.err;
  EXPECT_NE(atom.out.find("<link rel=\"self\" type=\"application/atom+xml\" "
                          "href=\"http://127.0.0.1:8088/feed/"
                          "%E6%B4%BB%E5%8A%A8%20%26%20%E7%A6%8F%E5%88%A9.atom\"/>"),
            std::string::npos)
      << atom.out;

  const CliRun feeds = testing::RunCli("feeds --sources " + file);
  EXPECT_EQ(feeds.exitStatus, 0) << feeds.err;
  EXPECT_NE(feeds.out.find("3\tiqshw-qb\thttp://127.0.0.1:8088/feed/iqshw-qb.atom\n"),
            std::string::npos)
      << feeds.out;
  EXPECT_TRUE(
      feeds.out.ends_with("10\tsecond-list\thttp://127.0.0.1:8088/feed/second-list.atom\n"));

  // The OPML as a reader's import reads it: one outline per source, each with its addresses.
  const CliRun opml = testing::RunCli("feeds --opml --exec --sources " + file);
  EXPECT_EQ(opml.exitStatus, 0) << opml.err;
  EXPECT_EQ(testing::XmllintCheck(opml.out).status, 0) << opml.out;
  const testing::ProgramOutput parsed = testing::OpmlView(opml.out);
  EXPECT_EQ(parsed.status, 0) << parsed.out;
  // With --exec an outline's feed address is a command instead of a URL. The slug stands in single
  // quotes in it, so that one with spaces or an ampersand remains a single argument.
  EXPECT_NE(parsed.out.find("爱Q生活网（QB活动）|exec:activity-harvester-cli harvest 'iqshw-qb' "
                            "--format atom|http://www.iqshw.com/qqnews/qzqb/\n"),
            std::string::npos)
      << parsed.out;
  EXPECT_NE(parsed.out.find("活动 & 福利|exec:activity-harvester-cli harvest '活动 & 福利' "
                            "--format atom|" +
                            site.Root() + "/list\n"),
            std::string::npos)
      << parsed.out;
}

// The page has two b elements, one i element and no link, so the counts differ and the diagnosis
// calls them uneven. That is a remark and not a failure: the exit status stays 0. The list marker
// opens the page, hence byte 0.
TEST(CliSources, ExplainTellsHowThePageWasRead) {
  FixtureSite site;
  site.Serve("/list", "<ol><b>a</b><b>b</b><i>1</i></ol>");
  const std::string file = WriteTestFile("explain.toml", Rule("X", site.Root() + "/list"));
  const CliRun run = testing::RunCli("harvest X --explain --sources " + file);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.err.find("source 9 (X): start marker: found at byte 0\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("source 9 (X): matches: 2 titles, 1 dates, 0 links (UNEVEN"),
            std::string::npos)
      << run.err;
}

// The example file's rule cuts the 2018 "latest updates" list out of the home page, every item
// of it in page order and nothing of the page's other lists.
TEST(CliTry, ExampleRuleReadsTheLatestUpdatesList) {
  // The name can go to the shell without quotes because its parentheses are full-width characters;
  // ASCII ones would be shell syntax.
  const CliRun run = testing::RunCli("try " + kIqshwPage + " --rule " + kExample +
                                     " --name 爱Q生活网（最新更新）");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string site = "http://www.iqshw.com";
  EXPECT_EQ(run.out, "1\tQQ会员每日签到领成长值\t03-18\t" + site +
                         "/qita/142503.html\n"
                         "2\t腾讯视频VIP免费领7天\t03-18\t" +
                         site +
                         "/qita/142502.html\n"
                         "3\t王者荣耀春季赛 & 观赛领皮肤\t03-17\t" +
                         site +
                         "/qqnews/xw/142501.html\n"
                         "4\t微信支付 立减金 活动汇总\t03-17\t" +
                         site +
                         "/qita/weixin/142500.html\n"
                         "5\t联通流量包 1元抢10G\t03-16\t" +
                         site +
                         "/qita/hfll/142499.html\n"
                         "6\t支付宝红包 每天可领\t03-16\t" +
                         site +
                         "/qita/rmb/142498.html\n"
                         "7\tQQ音乐绿钻 限时领取\t03-15\t" +
                         site +
                         "/qita/142497.html\n"
                         "8\t京东 PLUS会员试用\t03-15\t" +
                         site +
                         "/qita/142496.html\n"
                         "9\tQ币 充值返利\t03-14\t" +
                         site +
                         "/qqnews/qzqb/142495.html\n"
                         "10\tQQ空间 黄钻体验\t03-14\t" +
                         site +
                         "/qita/142494.html\n"
                         "11\t腾讯游戏 礼包中心\t03-13\t" +
                         site +
                         "/qita/142493.html\n"
                         "12\t网易云音乐 黑胶VIP\t03-13\t" +
                         site + "/qita/142492.html\n");
  EXPECT_NE(run.err.find("start marker: found at byte"), std::string::npos) << run.err;
  // Three equal counts show that titles, dates and links pair up row by row; an entry picked up
  // from another list would raise them above 12.
  EXPECT_NE(run.err.find("matches: 12 titles, 12 dates, 12 links\n"), std::string::npos);
  // The example file loads without a problem as a sources file too.
  EXPECT_EQ(testing::RunCli("sources --sources " + kExample).exitStatus, 0);
}

TEST(CliTry, DiagnosisOfARuleThatMissesAndABuiltInOnASavedPage) {
  // The list opens right after the six bytes of the html tag, which gives byte 6 below, and it is
  // not closed, so the rule finds its start but not its end.
  const std::string page = WriteTestFile("page.html", "<html><ol><b>x</b></html>");
  const std::string rules =
      WriteTestFile("two.toml", Rule("A", "http://a.cn/") + Rule("B", "http://b.cn/"));
  const CliRun missing = testing::RunCli("try " + page + " --rule " + rules + " --name B");
  EXPECT_EQ(missing.exitStatus, 1);
  // The title x does stand after the start marker, but without the end marker no partial list is
  // printed.
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("start marker: found at byte 6\nend marker: NOT FOUND\n"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("cause: the end marker of the list was not found"), std::string::npos);

  // A built-in source brings its own encoding and markers. Its start marker is not on this page,
  // so this run fails one step earlier than the one above.
  const CliRun builtIn = testing::RunCli("try " + page + " --source 3");
  EXPECT_EQ(builtIn.exitStatus, 1);
  EXPECT_NE(builtIn.err.find("encoding: gbk (built-in)\n"), std::string::npos) << builtIn.err;
  EXPECT_NE(builtIn.err.find("start marker: NOT FOUND\n"), std::string::npos);
}

TEST(CliTry, UsageErrors) {
  const std::string page = WriteTestFile("usage.html", "<ol></ol>");
  const std::string rules =
      WriteTestFile("usage.toml", Rule("A", "http://a.cn/") + Rule("B", "http://b.cn/"));
  // Status 2 stands for a mistake in the command itself, a page that cannot be read included; 3
  // stands for trouble with the rules file or with picking a source from it. Status 1, for a rule
  // that finds no list, is left to the test above.
  struct Case {
    std::string args;
    int exitStatus;
    std::string message;
  };
  // The type is spelled out because nested braces alone give the loop nothing to deduce it from.
  // Giving neither --source nor --rule and giving both end in the same message, so both are tried.
  for (const Case& c : std::initializer_list<Case>{
           {"try", 2, "try needs a saved page"},
           {"try " + page, 2, "either --source"},
           {"try " + page + " --source 1 --rule " + rules, 2, "either --source"},
           {"try " + page + " --source 99", 2, "there is no source \"99\""},
           {"try " + page + " --source 1 --name A", 2, "--name picks"},
           {"try /nonexistent.html --source 1", 2, "cannot read the page"},
           {"try " + page + " --rule " + rules, 3,
            "several sources; pick one with --name: \"A\" \"B\""},
           {"try " + page + " --rule " + rules + " --name C", 3, "no usable source \"C\""},
           {"try " + page + " --rule /nonexistent.toml", 3, "the file is not there"},
           {"harvest Nobody", 2, "there is no source \"Nobody\""},
           {"sources --sources", 2, "--sources needs a file"},
       }) {
    const CliRun run = testing::RunCli(c.args);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
  }
}

// C1 controls and the bidi controls that reorder a line reach no terminal: in the harvest's, the
// history's and the sources' TSV each becomes one space, as a C0 control does.
TEST(CliSources, ControlCharactersOfEveryKindBecomeSpaces) {
  // U+0085, U+009B (CSI), U+202E, U+2066, U+2069 and ESC, with plain characters between.
  const std::string controls =
      "a\xC2\x85"
      "b\xC2\x9B"
      "c\xE2\x80\xAE"
      "d\xE2\x81\xA6"
      "e\xE2\x81\xA9"
      "f\x1B"
      "g";
  // One space per character, not per byte: U+202E takes three bytes and still leaves one space.
  // The literal above is cut before each letter because a hex escape runs on over hex digits, and
  // b to f are such digits.
  const std::string spaced = "a b c d e f g";
  FixtureSite site;
  site.Serve("/list", "<ol><li><a href=\"/a/1\"><b>" + controls + "</b></a><i>12-15</i></li></ol>",
             200, "text/html; charset=utf-8");
  const std::string file = WriteTestFile(
      "controls.toml", Rule("N\\u0085a\\u202Eme", site.Root() + "/list", "encoding = \"utf-8\""));
  const std::string history = WriteTestFile("controls.sqlite3", "");
  // Only the path is wanted: the program is to start with no history file there.
  std::filesystem::remove(history);
  const std::string environment = "HARVESTER_HISTORY_FILE=" + history;

  const CliRun sources = testing::RunCli("sources --sources " + file, environment);
  EXPECT_TRUE(sources.out.ends_with("\n9\tN a me\tN a me\n")) << sources.out;
  // This run must come before the history command, which lists the row recorded here.
  const CliRun harvest = testing::RunCli("harvest 9 --sources " + file, environment);
  EXPECT_EQ(harvest.out, "1\t" + spaced + "\t12-15\t" + site.Root() + "/a/1\n") << harvest.err;
  const CliRun listed = testing::RunCli("history --sources " + file, environment);
  EXPECT_NE(listed.out.find("\tfile:N a me\t" + spaced + "\t12-15\t"), std::string::npos)
      << listed.out;
  // The checks on the sources and history output look at one row each; this searches the whole of
  // every output for leftover bytes.
  for (const CliRun* run : {&sources, &harvest, &listed}) {
    for (const char* control : {"\xC2\x85", "\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6", "\x1B"}) {
      EXPECT_EQ(run->out.find(control), std::string::npos) << run->out;
    }
  }
  // The folder of WriteTestFile lasts until the test program ends, so the history is removed here.
  std::filesystem::remove(history);
}

// A page of more titles than a harvest keeps: the first 200,000 rows, and a line that says so.
TEST(CliSources, RowCapIsSaidOnStandardError) {
  FixtureSite site;
  std::string page = "<ol>";
  // One title more than the cap of 200,000, the least that reaches it. Each title is its own
  // position, so the last row shows whether the first rows were kept.
  for (int i = 1; i <= 200001; ++i)
    page += "<b>" + std::to_string(i) + "</b>";
  site.Serve("/many", page + "</ol>", 200, "text/html; charset=utf-8");
  const std::string file = WriteTestFile("many.toml", Rule("Many", site.Root() + "/many"));
  const CliRun run = testing::RunCli("harvest 9 --sources " + file, "HARVESTER_HISTORY_FILE=off");
  EXPECT_EQ(run.exitStatus, 0);
  // Row number and title agree, and the date and link columns are empty because the page has
  // neither.
  EXPECT_TRUE(run.out.ends_with("\n200000\t200000\t\t\n")) << run.out.substr(run.out.size() - 80);
  // Compared as a whole, so any further message would fail the test. Cutting the rows off is not
  // an error, as the exit status 0 above shows.
  EXPECT_EQ(run.err,
            "source 9 (Many): rows: only the first 200000 titles were kept (at most 200000 rows a "
            "harvest)\n");
}

}  // namespace
}  // namespace harvester
