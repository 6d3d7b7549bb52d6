/*
 * Runs RegexObject over short texts, many of them GBK bytes, and checks what can be read back
 * afterwards. A Search replaces the object's pattern, text, options and match list; MatchText,
 * GroupText, GroupUtf8 and Replace then work from that kept state without being given the text
 * again, so each test searches before it reads. Matches and groups count from 1, and an index
 * outside the list gives an empty text and no error. Most tests are tables whose rows each get a
 * fresh object, so that no row depends on the one before.
 */
#include "support/regex_object.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace harvester {
namespace {

// Walks 1 to MatchCount() inclusive, as match indices start at 1; a search without matches gives
// an empty list.
std::vector<Text> AllMatches(const RegexObject& regex) {
  std::vector<Text> texts;
  for (int i = 1; i <= regex.MatchCount(); ++i)
    texts.push_back(regex.MatchText(i));
  return texts;
}

// Group j of each match, in match order. A match whose group is empty or took no part still adds
// an empty text, so the result has one entry per match.
std::vector<Text> AllGroups(const RegexObject& regex, int j) {
  std::vector<Text> texts;
  for (int i = 1; i <= regex.MatchCount(); ++i)
    texts.push_back(regex.GroupText(i, j));
  return texts;
}

// An unset option leaves the choice to Search. The rows show what that means: case is ignored, ^
// also anchors after a line feed, and the search goes on past the first match. A row sets an
// option only where it tests the other choice.
struct MatchCase {
  const char* name;
  Text pattern;
  Text text;
  std::optional<bool> caseSensitive;
  std::optional<bool> multiline;
  std::optional<bool> global;
  std::vector<Text> matches;
};

// Empty matches are the easy ones to miscount. "x*" on "ab" matches emptily before "a", before "b"
// and at the end, so three empty texts. "a*" on "baac" gives an empty match before "b", then "aa",
// then an empty one before "c" right where "aa" ended, and one at the end.
TEST(RegexObjectSearch, CollectsTheMatchesEachOptionAllows) {
  const std::optional<bool> unset;
  const std::vector<MatchCase> cases = {
      {"empty text", "a", "", unset, unset, unset, {}},
      {"text without a match", "x", "abc", unset, unset, unset, {}},
      {"capital HTML under the default ignore-case",
       "<span class=\"time\">(.*?)</span>",
       "<SPAN CLASS=\"TIME\">05-01</SPAN>",
       unset,
       unset,
       unset,
       {"<SPAN CLASS=\"TIME\">05-01</SPAN>"}},
      {"capital HTML when case-sensitive",
       "<span class=\"time\">(.*?)</span>",
       "<SPAN CLASS=\"TIME\">05-01</SPAN>",
       true,
       unset,
       unset,
       {}},
      {"case-sensitive keeps the exact letters", "a", "aAa", true, unset, unset, {"a", "a"}},
      {"a title over a line break is skipped and the search goes on",
       "class=\"showlist\" title=\"(.*?)\">",
       "class=\"showlist\" title=\"one\ntwo\">x class=\"showlist\" title=\"three\">",
       unset,
       unset,
       unset,
       {"class=\"showlist\" title=\"three\">"}},
      {"dot takes a carriage return but not a line feed",
       "<(.*?)>",
       "<a\rb> <c\nd> <e>",
       unset,
       unset,
       unset,
       {"<a\rb>", "<e>"}},
      {"global off keeps the first match only", "a", "aaa", unset, unset, false, {"a"}},
      {"multiline anchors at every line feed", "^b", "a\nb\nb", unset, unset, unset, {"b", "b"}},
      {"multiline off anchors at the text's ends", "^b", "a\nb\nb", unset, false, unset, {}},
      {"single-line $ is the very end only", "a$", "a\n", unset, false, unset, {}},
      {"empty matches step one character", "x*", "ab", unset, unset, unset, {"", "", ""}},
      {"a match may follow an empty one", "a*", "baac", unset, unset, unset, {"", "aa", "", ""}},
      {"a Chinese character is one character to a dot",
       "title=\"(..)\"",
       Gbk("title=\"中文\""),
       unset,
       unset,
       unset,
       {Gbk("title=\"中文\"")}},
      // 0x81 0x61 and 0x81 0x41 are single characters whose trail bytes read as 'a' and 'A'.
      {"a trail byte never matches a letter", "a", "\x81\x61\x81\x41", unset, unset, unset, {}},
      {"a letter after a double-byte character still matches",
       "a",
       "\x81\x61"
       "a",
       unset,
       unset,
       unset,
       {"a"}},
      {"\\u escapes name UTF-16 characters",
       "\\u4E2D",
       Gbk("中"),
       unset,
       unset,
       unset,
       {Gbk("中")}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    // True is expected in the rows without matches too: the result tells whether the search could
    // run, not whether it found something. Use MatchCount() for that.
    EXPECT_TRUE(regex.Search(c.pattern, c.text, c.caseSensitive, c.multiline, c.global));
    EXPECT_EQ(AllMatches(regex), c.matches);
  }
}

// One section of a page with the three patterns that read it. The wanted text is group 1 of each
// pattern, and entry n of titles, dates and links belongs to the same list item.
struct SiteCase {
  const char* site;
  Text titlePattern;
  Text datePattern;
  Text linkPattern;
  Text section;
  std::vector<Text> titles;
  std::vector<Text> dates;
  std::vector<Text> links;
};

// The second item of "QQ resource net" has an empty title attribute and must still give an entry;
// if it were dropped, later titles would pair with the wrong dates and links. The first title of
// the first site is written as raw GBK bytes, so that expectation does not lean on the Gbk helper.
TEST(RegexObjectSearch, SitePatternsPickTitlesDatesAndLinksOutOfGbkSections) {
  const std::vector<SiteCase> sites = {
      {"QQ business park",
       "class=\"showlist\" title=\"(.*?)\">",
       "'>(.*?)</font></td>",
       "<a href='(.*?)' class=\"showlist",
       Gbk("<tr><td><a href='/html/1.html' class=\"showlist\" title=\"中文活动\">中文活动</a></td>"
           "<td><font color='red'>2024-05-01</font></td></tr>\r\n"
           "<tr><td><a href='/html/2.html' class=\"showlist\" title=\"免费领取会员\">免费领取会员"
           "</a></td><td><font color='#999'>05-02</font></td></tr>\r\n"),
       {"\xD6\xD0\xCE\xC4\xBB\xEE\xB6\xAF", Gbk("免费领取会员")},
       {"2024-05-01", "05-02"},
       {"/html/1.html", "/html/2.html"}},
      {"QQ resource net",
       "\" title=\"(.*?)\">",
       "Date\">(.*?)</em></span></li>",
       "<li><a href=\"(.*?)\" title=",
       Gbk("<li><a href=\"/qq/123.html\" title=\"QQ飞车新春活动\">QQ飞车新春活动</a>"
           "<span><em class=\"Date\">2024-02-10</em></span></li>\n"
           "<li><a href=\"/qq/124.html\" title=\"\">无题</a>"
           "<span><em class=\"Date\">02-11</em></span></li>\n"),
       {Gbk("QQ飞车新春活动"), ""},
       {"2024-02-10", "02-11"},
       {"/qq/123.html", "/qq/124.html"}},
      {"Love-Q life net",
       "title=\"(.*?)\"> <span class=\"time\">",
       "<span class=\"time\">(.*?)</span>",
       "<li> <a href=\"(.*?)\" title=\"",
       Gbk("<li> <a href=\"/qqnews/qzqb/1.html\" title=\"QB活动：充值送Q币\"> <span "
           "class=\"time\">03-15</span>QB活动：充值送Q币</a></li>\n"
           "<li> <a href=\"/qqnews/qzqb/2.html\" title=\"微信红包\"> <span "
           "class=\"time\">03-16</span>微信红包</a></li>\n"),
       {Gbk("QB活动：充值送Q币"), Gbk("微信红包")},
       {"03-15", "03-16"},
       {"/qqnews/qzqb/1.html", "/qqnews/qzqb/2.html"}},
  };
  for (const SiteCase& site : sites) {
    SCOPED_TRACE(site.site);
    // Three objects, because a second search on one object would discard the matches of the first.
    RegexObject title;
    RegexObject date;
    RegexObject link;
    ASSERT_TRUE(title.Search(site.titlePattern, site.section));
    ASSERT_TRUE(date.Search(site.datePattern, site.section));
    ASSERT_TRUE(link.Search(site.linkPattern, site.section));
    EXPECT_EQ(AllGroups(title, 1), site.titles);
    EXPECT_EQ(AllGroups(date, 1), site.dates);
    EXPECT_EQ(AllGroups(link, 1), site.links);
  }
}

TEST(RegexObjectGroups, UntakenAndEmptyGroupsReadEmpty) {
  RegexObject regex;
  // The first match comes from the left alternative, with group 1 empty and group 2 unused; the
  // second is "b", the other way round. GroupText returns "" in both situations, so a caller
  // cannot tell an empty group from an unused one.
  ASSERT_TRUE(regex.Search("title=\"(.*?)\"|(b)", "title=\"\" b"));
  ASSERT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.GroupCount(), 2);
  EXPECT_EQ(regex.GroupText(1, 1), "");  // empty attribute value
  EXPECT_EQ(regex.GroupText(1, 2), "");  // took no part
  EXPECT_EQ(regex.GroupText(2, 1), "");
  EXPECT_EQ(regex.GroupText(2, 2), "b");
}

TEST(RegexObjectGroups, IndicesOutsideTheListReadEmpty) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("<(.)>", "<a><b>"));
  ASSERT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.GroupText(2, 1), "b");
  // The search gives two matches of one group, so 3 and 2 are the first indices past each end. {1,
  // 0} matters as well: group 0 is not the whole match here, as it is in many regex libraries, but
  // reads empty.
  const struct {
    int i;
    int j;
  } outside[] = {{3, 1}, {0, 1}, {-1, 1}, {1, 0}, {1, -1}, {1, 2}};
  for (const auto& index : outside) {
    SCOPED_TRACE(::testing::Message() << "GroupText(" << index.i << ", " << index.j << ")");
    EXPECT_EQ(regex.GroupText(index.i, index.j), "");
  }
  for (int i : {0, -1, 3}) {
    SCOPED_TRACE(::testing::Message() << "MatchText(" << i << ")");
    EXPECT_EQ(regex.MatchText(i), "");
  }
}

// A group read in UTF-8 is the group's text converted, whether the text converts both ways (a
// slice of the converted text) or holds bytes that do not (converted back and forth).
TEST(RegexObjectGroups, Utf8FormIsTheGroupConverted) {
  const struct {
    const char* name;
    Text text;
    std::vector<std::string> groups;  // the first group of each match, UTF-8
  } cases[] = {
      {"Chinese and ASCII", Gbk("<b>免费QQ币</b><b></b><b>活动·A</b>"), {"免费QQ币", "", "活动·A"}},
      // 80 is the euro sign and FF the private-use U+F8F5 in code page 936, one way; a lead byte
      // whose trail is missing reads as U+FFFD, which the window's cell holds as "?".
      {"invalid and one-way bytes",
       "<b>\x80" + Gbk("中") + "</b><b>\xFF\x30x</b><b>\xB0</b>",
       {"€中",
        "\uF8F5"
        "0x",
        "?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.Search("<b>(.*?)</b>|(zz)", c.text));
    ASSERT_EQ(regex.MatchCount(), 3);
    // Goes one step outside the list on each side: matches 0 and 4 of three, groups 0 and 3 of
    // two. Group 2 is (zz), which takes part in no match, so only group 1 of matches 1 to 3 holds
    // text.
    for (int i = 0; i <= 4; ++i) {
      for (int j = 0; j <= 3; ++j) {
        const bool written = i >= 1 && i <= 3 && j == 1;
        const std::string expected = written ? c.groups[i - 1] : std::string();
        EXPECT_EQ(regex.GroupUtf8(i, j), expected) << i << "," << j;
        if (written) {
          // Ties the two readers together: converting the GBK form must give the same UTF-8, also
          // for the bytes that do not convert both ways.
          EXPECT_EQ(GbkToUtf8(regex.GroupText(i, j)), expected) << i;
        }
      }
    }
  }
}

TEST(RegexObjectGroups, GroupCountNeedsAMatch) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(a)(b)", "xyz"));
  // The pattern has two groups, but the count is 0 until something has matched, although the
  // search itself succeeded.
  EXPECT_EQ(regex.GroupCount(), 0);
  ASSERT_TRUE(regex.Search("(a)(b)", "ab"));
  EXPECT_EQ(regex.GroupCount(), 2);
}

TEST(RegexObjectState, NewObjectHoldsNothing) {
  const RegexObject regex;
  // Starts at a value that is not expected back, so a call that leaves it unwritten is noticed.
  int position = 7;
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.GroupCount(), 0);
  EXPECT_EQ(regex.GetPattern(), "");
  EXPECT_EQ(regex.Replace("x"), "");
  EXPECT_EQ(regex.MatchText(1, &position), "");
  // -2 is the position when there is no text to look in; the table in the position test has the
  // same value for a match in an empty text.
  EXPECT_EQ(position, -2);
}

TEST(RegexObjectState, SecondSearchReplacesTheFirst) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("<(.)>", "<a><b><c>"));
  ASSERT_EQ(regex.MatchCount(), 3);
  ASSERT_TRUE(regex.Search(Gbk("【(.*?)】"), Gbk("【新】")));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.GroupText(1, 1), Gbk("新"));
  // Match 2 existed after the first search, so any text here would be left over from it.
  EXPECT_EQ(regex.GroupText(2, 1), "");
  EXPECT_EQ(regex.GetPattern(), Gbk("【(.*?)】"));
  // The new text is one whole match, brackets included, so replacing it leaves just "x".
  EXPECT_EQ(regex.Replace("x"), "x");
}

TEST(RegexObjectState, PatternThatDoesNotCompileLeavesNoMatches) {
  RegexObject regex;
  ASSERT_TRUE(regex.Search("(a)", "aaa"));
  ASSERT_EQ(regex.MatchCount(), 3);
  int position = 7;
  EXPECT_FALSE(regex.Search("(", "aaa"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.GroupCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.GroupText(1, 1, &position), "");
  EXPECT_EQ(position, 0);  // the failed search's text is still kept
  // After a failed compile Replace gives an empty text, not the kept "aaa" unchanged as it does
  // after a search that merely found nothing.
  EXPECT_EQ(regex.Replace("b"), "");
  EXPECT_EQ(regex.GetPattern(), "(");
  // The object goes on working.
  EXPECT_TRUE(regex.Search("a", "aaa"));
  EXPECT_EQ(regex.MatchCount(), 3);
}

// Positions are byte offsets from 0: before the group in the Chinese row stand 4 bytes of
// characters, a space and the 7 bytes of title=", hence 12. The position comes from looking for
// the returned text, so it can differ from where the match or group lies: "b(a)" on "aba" takes
// the "a" at byte 2, yet 0 is expected. An empty text, including one from an index beyond the
// list, gives 0, or -2 if the searched text is empty.
TEST(RegexObjectPosition, IsTheFirstOccurrenceFromTheMatchStart) {
  struct PositionCase {
    const char* name;
    Text pattern;
    Text text;
    std::optional<bool> caseSensitive;
    int i;
    int j;  // 0 asks MatchText
    Text returned;
    int position;
  };
  const std::vector<PositionCase> cases = {
      {"match at the very start", "abc", "abcabc", {}, 1, 0, "abc", 0},
      {"second match", "abc", "abcabc", {}, 2, 0, "abc", 3},
      {"group after Chinese characters",
       "title=\"(.*?)\"",
       Gbk("中文 title=\"活动\""),
       {},
       1,
       1,
       Gbk("活动"),
       12},
      {"steps over a double-byte character whose trail byte is the letter",
       "a",
       "\x81\x61"
       "a",
       {},
       1,
       0,
       "a",
       2},
      // The group's own text already occurs at the match start, so that occurrence is found.
      {"group text that also begins the match", "b(a)", "aba", {}, 1, 1, "a", 0},
      // Ignore-case also rules the text search: "a" from the start finds the capital first.
      {"search ignores case with the match", "a", "Aa", {}, 2, 0, "a", 0},
      {"search keeps case when case-sensitive", "a", "Aa", true, 1, 0, "a", 1},
      {"empty group at the start", "a()", "ab", {}, 1, 1, "", 0},
      // An empty text is found at the very start of any text that is not empty.
      {"empty group later in the text", "c()", "abc", {}, 1, 1, "", 0},
      {"empty match at the text's end", "$", "ab", {}, 1, 0, "", 0},
      {"empty group of a later match", "x(y?)", "axbx", {}, 2, 1, "", 0},
      {"empty match in an empty text", "x*", "", {}, 1, 0, "", -2},
      {"match index beyond the list", "a", "ab", {}, 5, 0, "", 0},
      {"group index beyond the list", "a", "ab", {}, 1, 1, "", 0},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.Search(c.pattern, c.text, c.caseSensitive));
    // No row expects 99, so a position that is never written fails the check below.
    int position = 99;
    // Zero is free to stand for MatchText, since group 0 is not a valid index for GroupText.
    EXPECT_EQ(c.j == 0 ? regex.MatchText(c.i, &position) : regex.GroupText(c.i, c.j, &position),
              c.returned);
    EXPECT_EQ(position, c.position);
  }
}

// Replace takes only the replacement; the text, case rule and global choice are those of the
// search before it. "$2/${1}" on "05-01" swaps the groups to "01/05", and "$$" writes one dollar
// sign. A reference to a group the pattern lacks fails the whole replacement and gives "", whereas
// a pattern without a match gives the text back unchanged.
TEST(RegexObjectReplace, ReplacesUnderTheLastSearchOptions) {
  struct ReplaceCase {
    const char* name;
    Text pattern;
    Text text;
    std::optional<bool> caseSensitive;
    std::optional<bool> global;
    Text replacement;
    Text result;
  };
  const std::vector<ReplaceCase> cases = {
      {"every match, ignoring case", "a", "AbA", {}, {}, "x", "xbx"},
      {"first match only when global is off", "a", "AbA", {}, false, "x", "xbA"},
      {"exact letters when case-sensitive", "a", "AbA", true, {}, "x", "AbA"},
      {"group references", "(\\d+)-(\\d+)", "05-01", {}, {}, "$2/${1}", "01/05"},
      {"dollar escape", "b", "abc", {}, {}, "$$", "a$c"},
      {"Chinese text both ways",
       Gbk("活动"),
       Gbk("新活动开始"),
       {},
       {},
       Gbk("福利"),
       Gbk("新福利开始")},
      {"no match leaves the text", "z", "abc", {}, {}, "x", "abc"},
      {"reference to a missing group", "b", "abc", {}, {}, "$9", ""},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.Search(c.pattern, c.text, c.caseSensitive, {}, c.global));
    EXPECT_EQ(regex.Replace(c.replacement), c.result);
  }
}

TEST(RegexObjectReplace, GrowsPastTheFirstOutputGuess) {
  RegexObject regex;
  // Each one-byte "a" becomes a two-byte character, so 100 bytes in make 200 bytes out.
  ASSERT_TRUE(regex.Search("a", std::string(100, 'a')));
  Text expected;
  for (int i = 0; i < 100; ++i)
    expected += Gbk("中");
  EXPECT_EQ(regex.Replace(Gbk("中")), expected);
}

// A copy must behave as a separate object once either side searches again. Both directions are
// checked: first the source of a copy searches anew and the copy keeps its list, then the same
// with an object filled by assignment.
TEST(RegexObjectCopy, SharesMatchesUntilItsOwnNextSearch) {
  RegexObject original;
  ASSERT_TRUE(original.Search("<(.)>", "x<a><b>"));
  RegexObject copy(original);
  EXPECT_EQ(AllGroups(copy, 1), (std::vector<Text>{"a", "b"}));
  EXPECT_EQ(copy.GetPattern(), "<(.)>");

  ASSERT_TRUE(original.Search("(z)", "zz"));
  EXPECT_EQ(AllGroups(original, 1), (std::vector<Text>{"z", "z"}));
  EXPECT_EQ(AllGroups(copy, 1), (std::vector<Text>{"a", "b"}));
  // Needs the copy's text as well as its matches: the "x" is kept and both bracketed parts of
  // "x<a><b>" are replaced.
  EXPECT_EQ(copy.Replace("-"), "x--");
  int position = 99;
  EXPECT_EQ(copy.GroupText(2, 1, &position), "b");
  EXPECT_EQ(position, 5);  // found in the copy's own text, not the newer one

  RegexObject assigned;
  assigned = copy;
  // This time the object assigned from moves on, and the one assigned to must still hold both of
  // its matches.
  ASSERT_TRUE(copy.Search("q", "q"));
  EXPECT_EQ(AllGroups(assigned, 1), (std::vector<Text>{"a", "b"}));
  EXPECT_EQ(assigned.MatchCount(), 2);
}

}  // namespace
}  // namespace harvester
