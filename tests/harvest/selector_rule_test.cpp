// Selector rules: reading them from a sources file (expressions checked with file:line:col), and
// runs that read the page into a tree and take one row per item.
#include <gtest/gtest.h>

#include <string>

#include "harvest/catalogue.h"
#include "harvest/harvest_request.h"
#include "harvest/source_list.h"
#include "harvest/source_toml.h"
#include "harvest/sources_file.h"
#include "tests/common/fixture_site.h"

namespace harvester {
namespace {

std::string Selector(const std::string& items, const std::string& extra = {}) {
  return "[[source]]\nname = \"Sel\"\nurl = \"http://s.cn/list/\"\nitems = '" + items +
         "'\ntitle = 'a'\nlink = 'a/@href'\n" + extra;
}

// The text is a whole sources file with one fault in it.
struct ProblemCase {
  const char* name;
  std::string text;
  const char* expected;  // the whole problem line
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ProblemCase& c, std::ostream* out) {
  *out << c.name;
}

class SelectorProblems : public ::testing::TestWithParam<ProblemCase> {};

// The single source is refused, so no rule remains. The count is asserted, not expected, because
// problems[0] is read next.
TEST_P(SelectorProblems, NameFileLineAndColumn) {
  const SourcesFileContent content = ParseSourcesText(GetParam().text, "s.toml");
  EXPECT_TRUE(content.rules.empty());
  ASSERT_EQ(content.problems.size(), 1u);
  EXPECT_EQ(ProblemText(content.problems[0]), GetParam().expected);
}

// A problem with a value points at its opening quote: in "items = '" the quote is column 9, in
// "date = '" column 8. A missing field has no line of its own, so the table header at 1:1 stands
// for it. Offset 8 in the first case is counted inside the expression, at the end of the eight
// characters of "//ul/li[".
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectorProblems,
    ::testing::Values(
        ProblemCase{"DoesNotCompile", Selector("//ul/li["),
                    "s.toml:4:9: source \"Sel\": the items expression does not compile: invalid "
                    "expression at offset 8"},
        ProblemCase{"ItemsNotANodeSet", Selector("count(//li)"),
                    "s.toml:4:9: source \"Sel\": the items expression must select elements (a "
                    "node set)"},
        ProblemCase{"DateIsANumber", Selector("//li", "date = '1 + 1'\n"),
                    "s.toml:7:8: source \"Sel\": the date expression must select nodes or give a "
                    "string, not a number"},
        ProblemCase{"UnknownFunction", Selector("//li", "date = 'nosuch(span)'\n"),
                    "s.toml:7:8: source \"Sel\": the date expression cannot be evaluated: "
                    "unregistered function"},
        ProblemCase{"MarkersBesideItems", Selector("//li", "start = '<ul>'\n"),
                    "s.toml:7:9: source \"Sel\": \"start\" has no place in a selector rule (one "
                    "with \"items\")"},
        ProblemCase{"MissingLink",
                    "[[source]]\nname = \"Sel\"\nurl = \"http://s.cn/\"\nitems = '//li'\n"
                    "title = 'a'\n",
                    "s.toml:1:1: source \"Sel\": missing field \"link\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The date is optional in a selector rule and reads as an empty string. Printing the rule and
// parsing that text again shows that the double quotes inside the items expression survive the
// trip.
TEST(SelectorRule, LoadsWithoutDateAndPrintsBackTheSame) {
  const SourcesFileContent content =
      ParseSourcesText(Selector("//ul[@class=\"list\"]/li", "encoding = \"auto\"\n"), "s.toml");
  // The streamed message is evaluated just when the assertion fails, so problems[0] is not touched
  // on an empty list.
  ASSERT_TRUE(content.problems.empty()) << ProblemText(content.problems[0]);
  ASSERT_EQ(content.rules.size(), 1u);
  const FileRule& rule = content.rules[0];
  ASSERT_TRUE(rule.selector);
  EXPECT_EQ(rule.selector->items, "//ul[@class=\"list\"]/li");
  EXPECT_EQ(rule.selector->date, "");
  const SourcesFileContent again = ParseSourcesText(SourceTableToml(rule), "again.toml");
  ASSERT_EQ(again.rules.size(), 1u) << SourceTableToml(rule);
  EXPECT_EQ(again.rules[0].selector->items, rule.selector->items);
  EXPECT_EQ(again.rules[0].encoding, PageEncoding::Auto);
}

// This goes the full way for each source of the catalogue: source to rule, rule to TOML, TOML to
// rule, rule to source. A marker that TOML quoting would alter shows up as a difference at the
// end.
TEST(SelectorRule, EveryBuiltInPrintsAsATableThatReadsBack) {
  for (const ActivitySource& builtIn : SourceCatalogue()) {
    const std::string table = SourceTableToml(RuleOfSource(builtIn));
    const SourcesFileContent content = ParseSourcesText(table, "shown.toml");
    ASSERT_TRUE(content.problems.empty()) << table << ProblemText(content.problems[0]);
    const ActivitySource back = FileSource(content.rules.at(0), builtIn.position);
    EXPECT_EQ(back.rule->replaces, builtIn.position);
    EXPECT_EQ(back.startMarker, builtIn.startMarker) << table;
    EXPECT_EQ(back.endMarker, builtIn.endMarker) << table;
    // The printed table carries a full address as its url, so the comparison is with
    // ListingAddress and not with the built-in's own listingPath.
    EXPECT_EQ(back.listingPath, ListingAddress(builtIn));
  }
}

// ASSERT macros return without a value and cannot be used in a function that returns one, so a
// problem is recorded with EXPECT and the function goes on. If no rule was read, at(0) throws,
// which fails the test instead of reading past the end.
ActivitySource SelectorSource(const std::string& text) {
  SourcesFileContent content = ParseSourcesText(text, "s.toml");
  EXPECT_TRUE(content.problems.empty())
      << (content.problems.empty() ? "" : ProblemText(content.problems[0]));
  return FileSource(content.rules.at(0), 9);
}

HarvestResult RunOnPage(const std::string& rule, const std::string& page) {
  HarvestRequest request;
  request.source = SelectorSource(rule);
  request.savedPage = page;
  return RunHarvest(request);
}

// The list has four items, each with its own gap: the first is complete but untidy, the second has
// an anchor without href, the third has an empty title, the fourth has no date. The nav list holds
// a fifth li, which the class test in the items expression has to keep out.
const std::string kPage =
    "<html><head><meta charset=\"utf-8\"></head><body><ul class=\"nav\"><li><a "
    "href=\"/\">Home</a></li></ul><ul class=\"list\">\n"
    "<li><a href=\"a/1.html\">  First \n &amp;  "
    "<b>bold</b>\xE3\x80\x80</a><span>03-18</span></li>\n"
    "<li><a>No link here</a><span> 03-17 </span></li>\n"
    "<li><a href=\"/2.html\"></a><span>03-16</span></li>\n"
    "<li><a href=\"http://other.cn/3.html\">Third</a></li>\n"
    "</ul></body></html>";
// The encoding has to be auto here. Without it the rule's default, GBK, would apply and the page's
// meta declaration would not decide.
const std::string kRule =
    Selector("//ul[@class=\"list\"]/li", "date = 'span'\nencoding = 'auto'\n");

TEST(SelectorRun, OneRowPerItemTextsCleanedLinksResolved) {
  const HarvestResult result = RunOnPage(kRule, kPage);
  ASSERT_EQ(result.rows.size(), 3u) << CauseText(result);
  // Outer space and the line break go, runs of blanks shrink to one, the entity becomes a plain
  // ampersand and the text inside the b element is kept.
  EXPECT_EQ(result.rows[0].title, "First & bold");
  EXPECT_EQ(result.rows[0].date, "03-18");
  // The href "a/1.html" has no leading slash, so it is added to the folder /list/ of the rule's
  // url.
  EXPECT_EQ(result.rows[0].link, "http://s.cn/list/a/1.html");
  EXPECT_EQ(result.rows[1].title, "No link here");
  EXPECT_EQ(result.rows[1].date, "03-17");
  EXPECT_EQ(result.rows[1].link, "");
  // The item without a title is left out; the one without a date keeps its place.
  EXPECT_EQ(result.rows[2].title, "Third");
  EXPECT_EQ(result.rows[2].date, "");
  // Numbers count the rows that are kept: this is the fourth item but the third row.
  EXPECT_EQ(result.rows[2].number, 3);
  const HarvestDiagnosis& diagnosis = result.diagnosis;
  EXPECT_EQ(diagnosis.encoding, "utf-8 (meta declaration)");
  // The text is compared from "items:" to its end, so these two lines must also be the last ones.
  // The dates are 2 because the 03-16 of the untitled item is dropped with it, and the links are
  // 2, from the first and the last item.
  EXPECT_EQ(DiagnosisText(diagnosis).substr(DiagnosisText(diagnosis).find("items:")),
            "items: 4 selected, 1 without a title (left out), 1 without a link\n"
            "rows: 3 titles, 2 dates, 2 links\n");
}

TEST(SelectorRun, PageEncodingsFollowTheRule) {
  // GBK by default, Big5 when the rule says so, and a UTF-8 byte-order mark for "auto".
  const std::string gbk = "<ul><li><a href='/1'>\xD6\xD0\xCE\xC4</a></li></ul>";
  // These pages declare no encoding. The GBK and Big5 bytes differ but must give the same title,
  // which happens just when the rule's encoding is the one used.
  EXPECT_EQ(RunOnPage(Selector("//li"), gbk).rows.at(0).title, "中文");
  const std::string big5 = "<ul><li><a href='/1'>\xA4\xA4\xA4\xE5</a></li></ul>";
  EXPECT_EQ(RunOnPage(Selector("//li", "encoding = 'big5'\n"), big5).rows.at(0).title, "中文");
  const std::string bom = "\xEF\xBB\xBF<ul><li><a href='/1'>\xE4\xB8\xAD</a></li></ul>";
  EXPECT_EQ(RunOnPage(Selector("//li", "encoding = 'auto'\n"), bom).rows.at(0).title, "中");
}

// The selector runs share their causes with marker rules: no selected item is reported as
// StartMarkerMissing, and items without titles as NothingMatched. The wording of CauseText tells
// the two kinds of rule apart.
TEST(SelectorRun, EmptyCausesNameWhatFailed) {
  const HarvestResult none = RunOnPage(Selector("//ol/li"), kPage);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.cause, EmptyCause::StartMarkerMissing);
  EXPECT_EQ(CauseText(none),
            "the items expression selected no item (the site may have changed its layout)");
  EXPECT_TRUE(HarvestFailed(none));
  // The spans themselves are the items and contain no anchor, so no title is found. There are 3
  // because the fourth list entry has no span.
  const HarvestResult untitled = RunOnPage(Selector("//ul[@class=\"list\"]/li/span"), kPage);
  EXPECT_EQ(untitled.cause, EmptyCause::NothingMatched);
  EXPECT_EQ(CauseText(untitled), "3 items were selected but no title matched");
  const HarvestResult empty = RunOnPage(Selector("//li"), "");
  EXPECT_EQ(empty.cause, EmptyCause::EmptyPage);
  EXPECT_EQ(CauseText(empty), "request failed: the page came back empty");
}

// With 2000 items, the nested counts taken plainly need 2000 x 2000 x 2000, or 8 thousand million,
// node visits. The run must give up with a cause that names the expression, and return no rows.
TEST(SelectorRun, AnExpensiveExpressionStopsAtTheLimit) {
  std::string page = "<ul>";
  for (int i = 0; i < 2000; ++i)
    page += "<li><a href='/x'>item</a></li>";
  page += "</ul>";
  const HarvestResult items = RunOnPage(Selector("//li[count(//li[count(//li) > 0]) > 0]"), page);
  EXPECT_TRUE(items.rows.empty());
  EXPECT_EQ(items.cause, EmptyCause::TooComplex);
  EXPECT_EQ(items.part, RulePart::Items);
  EXPECT_EQ(CauseText(items), "the items expression is too complex for this page");
  EXPECT_EQ(items.diagnosis.limitHit, RulePart::Items);
  EXPECT_NE(DiagnosisText(items.diagnosis).find("limit: the items expression"), std::string::npos);
  // A per-item expression that is cheap alone but not over every item.
  const HarvestResult title = RunOnPage(
      "[[source]]\nname = \"Sel\"\nurl = \"http://s.cn/\"\nitems = '//li'\n"
      "title = 'string(count(//li[count(//*) > 1]))'\nlink = 'a/@href'\n",
      page);
  // For one item this costs about 2000 x 4000 = 8 million visits, since the page has some 4000
  // elements; over 2000 items it is 16 thousand million. A limit that started afresh for each item
  // would not catch it.
  EXPECT_EQ(title.part, RulePart::Title);
  EXPECT_EQ(CauseText(title), "the title expression is too complex for this page");
}

// The HTML parser reads a page of any nesting in linear time and ends the tree 256 levels deep
// (an HTML5 parser took minutes on 200,000 nested elements).
TEST(SelectorRun, DeepNestingEndsTheTreeNotTheRun) {
  std::string nested;
  for (int i = 0; i < 200000; ++i)
    nested += "<div>";
  const std::string list = "<ul><li><a href='/deep'>deep</a></li></ul>";
  // Here the list is read while the tree is still shallow, so its item is found although the
  // nesting after it is cut off.
  const HarvestResult before = RunOnPage(Selector("//li"), list + nested);
  ASSERT_EQ(before.rows.size(), 1u) << CauseText(before);
  EXPECT_EQ(before.rows[0].link, "http://s.cn/deep");
  // The same list now lies under 200,000 open elements, below the end of the tree. The item is
  // never selected, and the run ends as it does for a changed layout.
  const HarvestResult after = RunOnPage(Selector("//li"), nested + list);
  EXPECT_TRUE(after.rows.empty());
  EXPECT_EQ(after.cause, EmptyCause::StartMarkerMissing);
}

// No savedPage is set, so the page is fetched from the fixture server. It has no meta declaration
// and no byte-order mark, which leaves the Content-Type header as the source of the encoding.
TEST(SelectorRun, LiveRunTakesTheServersCharsetAndAddress) {
  testing::FixtureSite site;
  site.Serve("/news/",
             "<ul><li><a href='7.html'>\xE4\xB8\xAD</a><i>3\xE6\x9C\x88"
             "18\xE6\x97\xA5</i></li></ul>",
             200, "text/html; charset=utf-8");
  HarvestRequest request;
  // The rule is written out because Selector fixes the url, while the server's address is known
  // just once it runs.
  request.source = SelectorSource("[[source]]\nname = \"Live\"\nurl = \"" + site.Root() +
                                  "/news/\"\nencoding = 'auto'\nitems = '//li'\ntitle = 'a'\n"
                                  "link = 'a/@href'\ndate = 'i'\n");
  const HarvestResult result = RunHarvest(request);
  ASSERT_EQ(result.rows.size(), 1u) << CauseText(result);
  EXPECT_EQ(result.rows[0].title, "中");
  EXPECT_EQ(result.rows[0].date, "3月18日");
  EXPECT_EQ(result.rows[0].link, site.Root() + "/news/7.html");
  EXPECT_EQ(result.diagnosis.encoding, "utf-8 (Content-Type)");
}

}  // namespace
}  // namespace harvester
