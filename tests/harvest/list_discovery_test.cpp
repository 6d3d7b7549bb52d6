// Finding the lists on a page: over the fixture corpus (tests/fixtures/discover/), the expected
// list comes first, a hint puts its own list first, and the printed rule, read back as a
// sources-file source, harvests the expected rows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "harvest/harvest_request.h"
#include "harvest/list_discovery.h"
#include "harvest/source_list.h"
#include "harvest/source_toml.h"
#include "harvest/sources_file.h"

namespace harvester {
namespace {

// Opened in binary mode so that GBK and Big5 bytes and line ends arrive untouched. A file that
// can't be opened gives an empty string rather than an error, which callers have to check for.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(HARVESTER_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Texts are UTF-8 whatever the page's encoding, links are absolute, and date is empty for a list
// without dates.
struct Row {
  std::string title;
  std::string date;
  std::string link;
};

// The list a discovery should give: its size, whether it has dates, its first and last rows.
struct ExpectedList {
  int items;
  bool dates;
  Row first;
  Row last;
};

// One page with two expectations: best is the list that must come first without a hint, hinted the
// one that must come first when hint is passed. The hint is written in UTF-8 even for a GBK or
// Big5 page.
struct DiscoveryCase {
  const char* name;
  const char* file;
  const char* url;  // the page's address: the rule's url and the base of relative links
  ExpectedList best;
  const char* hint;
  ExpectedList hinted;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in its
// messages; otherwise it would dump the struct's raw bytes.
void PrintTo(const DiscoveryCase& c, std::ostream* out) {
  *out << c.name;
}

// Dates are expected in the form each page uses, such as 2018/3/18 or 3月18日, and are not brought
// to one format. In NavigationLargerThanTheList the hint names an item of the list that already
// comes first, so both expectations are equal; in TabPanesOfOneMarkup it has to choose the other
// of two dated lists with five items each.
const DiscoveryCase kCases[] = {
    {"TableRowsGbk",
     "discover/table_gbk.html",
     "http://www.qqhd.test/hd/",
     {10,
      true,
      {"QQ会员成长值双倍 每日签到领7天超级会员", "2018-03-18",
       "http://www.qqhd.test/hd/2018/0318/5101.html"},
      {"网易云音乐黑胶VIP 学生认证半价", "2018-03-14",
       "http://www.qqhd.test/hd/2018/0314/5072.html"}},
     "免费领取QQ黄钻",
     {6,
      false,
      {"年度最火的QQ活动合集 赶紧收藏", "", "http://www.qqhd.test/zt/300.html"},
      {"Q币免费获取方法 亲测有效", "", "http://www.qqhd.test/zt/305.html"}}},
    {"ListSpanDatesUtf8CutTitles",
     "discover/list_span_utf8.html",
     "https://hd.example.com/list/",
     {8,
      true,
      {"腾讯QQ超级会员年费活动：开通送等级加速与专属表情", "03-18",
       "https://hd.example.com/act/20180318/88120.html"},
      {"招商银行 掌上生活 周三五折美食 全国门店可用", "03-15",
       "https://hd.example.com/act/20180315/88090.html"}},
     "信用卡周末",
     {4,
      false,
      {"本周最值得参加的十个免费领取活动", "", "https://hd.example.com/act/20180312/88050.html"},
      {"新人注册就送现金的APP合集", "", "https://hd.example.com/act/20180309/88020.html"}}},
    {"DivCardsBig5",
     "discover/cards_big5.html",
     "http://news.example.org/list/",
     {7,
      true,
      {"台灣大哥大 月租方案 限時優惠 免費升級網速", "2018/3/18",
       "http://news.example.org/article/20180318-301.html"},
      {"遠傳電信 學生專案 上網吃到飽", "2018/3/15",
       "http://news.example.org/article/20180315-270.html"}},
     "便利商店咖啡",
     {3,
      false,
      {"三月份信用卡優惠整理 吃喝玩樂一次看", "",
       "http://news.example.org/article/20180301-201.html"},
      {"行動支付新手教學 綁定就送回饋金", "",
       "http://news.example.org/article/20180227-190.html"}}},
    {"TabPanesOfOneMarkup",
     "discover/tabs_utf8.html",
     "http://game.example.com/",
     {5,
      true,
      {"QQ飞车手游 新版本上线 登录领永久A车", "03-18", "http://game.example.com/news/1801.html"},
      {"QQ堂 经典回归 预约送限定头像框", "03-16", "http://game.example.com/news/1788.html"}},
     "腾讯动漫",
     {5,
      true,
      {"腾讯视频 好莱坞会员 月卡半价", "03-18", "http://game.example.com/news/1803.html"},
      {"腾讯动漫 会员 年卡八折", "03-15", "http://game.example.com/news/1779.html"}}},
    {"BareTextAndChineseDatesGbk",
     "discover/text_dates_gbk.html",
     "http://xb.example.com/",
     {4,
      true,
      {"移动积分兑换话费 每月可兑一次 手慢无", "2018-03-18",
       "http://xb.example.com/a/20180318/1.html"},
      {"和包支付 充值话费九五折 每月限一次", "2018-03-16",
       "http://xb.example.com/a/20180316/4.html"}},
     "uc浏览器",
     {4,
      true,
      {"百度网盘 超级会员 限时五折抢购", "3月18日", "http://xb.example.com/b/1801.html"},
      {"今日头条 极速版 邀请好友得奖励", "3月15日", "http://xb.example.com/b/1804.html"}}},
    {"NavigationLargerThanTheList",
     "discover/nav_heavy_utf8.html",
     "https://zk.example.com/kb/",
     {5,
      true,
      {"某品牌蓝牙耳机 限时秒杀 到手价九十九元", "03-18", "https://zk.example.com/kb/9001.html"},
      {"扫地机器人 旗舰款 历史最低价", "03-16", "https://zk.example.com/kb/8985.html"}},
     "进口牛奶",
     {5,
      true,
      {"某品牌蓝牙耳机 限时秒杀 到手价九十九元", "03-18", "https://zk.example.com/kb/9001.html"},
      {"扫地机器人 旗舰款 历史最低价", "03-16", "https://zk.example.com/kb/8985.html"}}},
    {"ListSplitIntoColumns",
     "iqshw_2018_home.html",
     "http://www.iqshw.com/",
     {3,
      true,
      {"QQ会员每日签到领成长值", "03-18", "http://www.iqshw.com/qita/142503.html"},
      {"王者荣耀春季赛 & 观赛领皮肤", "03-17", "http://www.iqshw.com/qqnews/xw/142501.html"}},
     "联通流量包",
     {3,
      true,
      {"微信支付 立减金 活动汇总", "03-17", "http://www.iqshw.com/qita/weixin/142500.html"},
      {"支付宝红包 每天可领", "03-16", "http://www.iqshw.com/qita/rmb/142498.html"}}},
};

// The rows of the candidate's rule, printed as a [[source]] table and read back as a source.
std::vector<HarvestedRow> HarvestWithPrintedRule(const DiscoveryResult& found,
                                                 const std::string& page, const char* url) {
  // The detected encoding goes into the rule, so that the harvest below decodes the page the way
  // the discovery did.
  const std::string table =
      SourceTableToml(RuleFromCandidate(found.candidates.front(), "Fixture", url, found.encoding));
  SourcesFileContent content = ParseSourcesText(table, "printed.toml");
  // A problem does not end the function; the message shows the printed table together with the
  // first problem, which is looked up only when there is one.
  EXPECT_TRUE(content.problems.empty())
      << table << (content.problems.empty() ? "" : ProblemText(content.problems[0]));
  // ASSERT macros cannot be used in a function that returns a value. The empty result makes the
  // caller's row count fail instead.
  if (content.rules.size() != 1) return {};
  HarvestRequest request;
  request.source = FileSource(std::move(content.rules[0]), 9);
  // With the page handed over, the harvest works on the same bytes the discovery saw and fetches
  // nothing from the made-up address.
  request.savedPage = page;
  HarvestResult result = RunHarvest(request);
  // Shows that the rows came by way of the rule's selectors and not by markers and patterns.
  EXPECT_TRUE(result.diagnosis.selector);
  return result.rows;
}

// Checks the first candidate twice: by its own preview, then by the rows its printed rule
// harvests. The second catches a rule that loses something when it is written out and read back. A
// failed ASSERT here leaves only this function, not the test that called it.
void ExpectList(const DiscoveryResult& found, const std::string& page, const char* url,
                const ExpectedList& expected) {
  ASSERT_FALSE(found.candidates.empty());
  const ListCandidate& best = found.candidates.front();
  EXPECT_EQ(best.items, expected.items) << best.rule.items;
  EXPECT_EQ(best.hasDates, expected.dates) << best.rule.items;
  ASSERT_FALSE(best.previewTitles.empty());
  EXPECT_EQ(best.previewTitles.front(), expected.first.title) << best.rule.items;
  EXPECT_EQ(best.previewDates.front(), expected.first.date);
  EXPECT_EQ(best.previewLinks.front(), expected.first.link);

  const std::vector<HarvestedRow> rows = HarvestWithPrintedRule(found, page, url);
  // The count is asserted before front and back are taken, which would be undefined on an empty
  // vector.
  ASSERT_EQ(static_cast<int>(rows.size()), expected.items) << best.rule.items;
  // Pointers in the pairs avoid copying the rows and let one body compare both ends of the list.
  for (const auto& [row, want] :
       {std::pair{&rows.front(), &expected.first}, std::pair{&rows.back(), &expected.last}}) {
    EXPECT_EQ(row->title, want->title);
    EXPECT_EQ(row->date, want->date);
    EXPECT_EQ(row->link, want->link);
  }
  // The two ends were compared in full; the rows between them are checked only for having a link.
  for (const HarvestedRow& row : rows)
    EXPECT_FALSE(row.link.empty()) << row.title;
}

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, RanksTheExpectedListFirstAndItsRuleHarvestsIt) {
  const DiscoveryCase& c = GetParam();
  const std::string page = ReadFixture(c.file);
  // Stops at a missing fixture, which would otherwise look like a page on which no list was found.
  ASSERT_FALSE(page.empty()) << c.file;
  const DiscoveryResult found = DiscoverLists(page, c.url);
  ExpectList(found, page, c.url, c.best);
}

TEST_P(Discovery, HintPutsItsListFirstAndOnlyThatList) {
  const DiscoveryCase& c = GetParam();
  const std::string page = ReadFixture(c.file);
  const DiscoveryResult found = DiscoverLists(page, c.url, c.hint);
  ASSERT_FALSE(found.candidates.empty());
  // The candidate has to report that it holds the hint; coming first for another reason is not
  // enough.
  EXPECT_TRUE(found.candidates.front().holdsHint);
  ExpectList(found, page, c.url, c.hinted);
}

// The generated test names come from the name field, so each new case needs a unique one made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Fixtures, Discovery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the name Discovery because the parameterized tests are registered under
// Fixtures/Discovery.
TEST(Discovery, EncodingAndTitleOfThePage) {
  const DiscoveryResult big5 = DiscoverLists(ReadFixture("discover/cards_big5.html"), "");
  EXPECT_EQ(big5.encoding, PageEncoding::Big5);
  EXPECT_EQ(big5.pageTitle, "優惠情報站 - 最新活動");
  // The server's charset wins over none in the page; a page without either is GBK.
  const std::string plain =
      "<ul><li><a href='/1'>\xD6\xD0\xCE\xC4 one</a></li>"
      "<li><a href='/2'>two two</a></li><li><a href='/3'>three</a></li></ul>";
  // The same bytes are read under two encodings. D6 D0 CE C4 is 中文 in GBK and not valid UTF-8, yet
  // the header's charset is taken at its word without looking at the text.
  EXPECT_EQ(DiscoverLists(plain, "", "", "text/html; charset=utf-8").encoding, PageEncoding::Utf8);
  const DiscoveryResult gbk = DiscoverLists(plain, "http://a.cn/");
  EXPECT_EQ(gbk.encoding, PageEncoding::Gbk);
  ASSERT_FALSE(gbk.candidates.empty());
  // The right characters in the preview show that the default encoding was really used for
  // decoding and not just reported.
  EXPECT_EQ(gbk.candidates[0].previewTitles[0], "中文 one");
}

TEST(Discovery, NothingToFindOnAPageWithoutLists) {
  // Two links are too few to make a list here. The last page starts with a NUL byte, so its length
  // of 11 is given explicitly; without it the string would end at once and repeat the empty case.
  for (const std::string& page : {std::string(), std::string("<p>no links</p>"),
                                  std::string("<a href='/x'>one</a> <a href='/y'>two</a>"),
                                  std::string("\x00\xFF<<<>>>&#;", 11)}) {
    EXPECT_TRUE(DiscoverLists(page, "http://a.cn/").candidates.empty());
  }
}

}  // namespace
}  // namespace harvester
