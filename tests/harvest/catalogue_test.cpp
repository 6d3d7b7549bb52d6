/*
 * Pins down the catalogue of built-in sources: order, GBK names, site roots, page markers, listing
 * paths and patterns, and how a captured link is joined to its site. Expected names and several
 * markers are spelled out as raw bytes, so the checks do not depend on a text conversion. A small
 * helper maps a 1-based position to its entry, and a splitter takes the joined name list and the
 * patterns apart. The tests only read the catalogue and the current settings, so they can run in
 * any order.
 */
#include "harvest/catalogue.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/settings.h"

namespace harvester {
namespace {

// Code-page-936 bytes of the texts the catalogue must carry.
const std::string kFirstName =
    "QQ\xD2\xB5\xCE\xF1\xC0\xD6\xD4\xB0\xA3\xA8\xCD\xC6\xBC\xF6\xA3\xA9";  // QQ业务乐园（推荐）
// Q is not a hex digit, so the escape before it ends there; a digit or a letter from A to F in its
// place would be read as part of \xAE.
const std::string kLastName =
    "\xB0\xAEQ\xC9\xFA\xBB\xEE\xCD\xF8\xA3\xA8\xCF\xD6\xBD\xF0\xBB\xEE\xB6\xAF\xA3\xA9";  // 爱Q生活网（现金活动）
const std::string kFourthName =
    "\xB0\xAEQ\xC9\xFA\xBB\xEE\xCD\xF8\xA3\xA8QQ\xD0\xC2\xCE\xC5\xA3\xA9";  // 爱Q生活网（QQ新闻）
const std::string kNewsMarker =
    "\xD6\xDC\xB1\xDF\xD7\xCA\xD1\xB6</a> </div> <div class=\"list-wrap\">";  // 周边资讯...
const std::string kCashMarker =
    "\xCF\xD6\xBD\xF0\xBB\xEE\xB6\xAF</a> </div> <div class=\"list-wrap\">";  // 现金活动...
// Same four characters as in kCashMarker, but with the link's opening tag before them instead of
// the closing tags after them. Positions 6 and 7 expect this one, position 8 the other.
const std::string kBeforeCashMarker = "</a><a href=\"/qita/rmb/\">\xCF\xD6\xBD\xF0\xBB\xEE\xB6\xAF";

// Splits keeping every piece, a trailing empty one included, so a stray separator shows.
std::vector<std::string> SplitAll(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // The search resumes behind the separator just found, so the separator must not be empty: from
  // would stay where it is and the loop would not end.
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;
       from = at + separator.size()) {
    pieces.push_back(text.substr(from, at - from));
  }
  // The rest after the last separator, empty if the text ends with one: "a\r\nb\r\n" gives three
  // pieces, so a closing line break after the eighth name would make nine.
  pieces.push_back(text.substr(from));
  return pieces;
}

const ActivitySource& Source(int position) {
  // at() turns a wrong position into an exception instead of a stray read: position 0 becomes
  // index -1, which is far past the end once unsigned.
  return SourceCatalogue().at(position - 1);
}

TEST(SourceNames, EightGbkNamesInPositionOrder) {
  const std::vector<std::string> names = SplitAll(SourceNames(), "\r\n");
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0], kFirstName);
  EXPECT_EQ(names[3], kFourthName);
  EXPECT_EQ(names[7], kLastName);
  for (int i = 0; i < kSourceCount; ++i) {
    EXPECT_EQ(names[i], Source(i + 1).displayName);
    // Full-width parentheses: A3 A8 inside, A3 A9 at the end.
    EXPECT_NE(names[i].find("\xA3\xA8"), std::string::npos) << i;
    EXPECT_EQ(names[i].substr(names[i].size() - 2), "\xA3\xA9") << i;
    // The split was at "\r\n", so a lone line feed would still sit inside a piece and is caught
    // here.
    EXPECT_EQ(names[i].find('\n'), std::string::npos);
  }
}

TEST(SourceCatalogue, PositionsAndSiteRoots) {
  const Settings& settings = CurrentSettings();
  ASSERT_EQ(SourceCatalogue().size(), static_cast<std::size_t>(kSourceCount));
  for (int position = 1; position <= kSourceCount; ++position) {
    EXPECT_EQ(Source(position).position, position);
    const std::optional<ActivitySource> source = SourceAt(position);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->position, position);
    EXPECT_EQ(source->siteRoot, position == 1   ? settings.siteRootA
                                : position == 2 ? settings.siteRootB
                                                : settings.siteRootC);
  }
  // Both neighbours of the valid range 1 to 8, then the extremes; for INT_MIN, subtracting 1
  // before the range check would overflow.
  for (int outside : {0, 9, -1, INT_MIN, INT_MAX})
    EXPECT_FALSE(SourceAt(outside)) << outside;
}

TEST(SourceCatalogue, Markers) {
  EXPECT_EQ(Source(1).startMarker,
            "<td valign=\"top\" class=\"showbody2\"><table width=\"100%\" border=\"0\" "
            "cellpadding=\"2\" cellspacing=\"0\"><tr>\r");
  EXPECT_EQ(Source(1).endMarker, "</tr></table></td>");
  EXPECT_EQ(Source(2).startMarker, "<ul class=\"artlist\">\r");
  EXPECT_EQ(Source(2).endMarker, "var strPageLinks=");
  for (int position : {3, 4, 5})
    EXPECT_EQ(Source(position).startMarker, kNewsMarker);
  for (int position : {6, 7})
    EXPECT_EQ(Source(position).startMarker, kBeforeCashMarker);
  EXPECT_EQ(Source(8).startMarker, kCashMarker);
  for (int position = 3; position <= 8; ++position) {
    EXPECT_EQ(Source(position).endMarker, "page-nav") << position;
  }
}

TEST(SourceCatalogue, AddressesAndPatterns) {
  const struct {
    int position;
    const char* path;
  } paths[] = {{1, "/"},
               {2, "/qq/html/list1-1.htl"},
               {3, "/qqnews/qzqb/"},
               {4, "/qqnews/xw/"},
               {5, "/qqnews/qita/"},
               {6, "/qita/weixin/"},
               {7, "/qita/hfll/"},
               {8, "/qita/rmb/"}};
  for (const auto& p : paths) {
    // Root and path are joined with nothing between them, so the path has to bring its own leading
    // slash.
    EXPECT_EQ(ListingAddress(Source(p.position)), Source(p.position).siteRoot + p.path);
  }
  EXPECT_EQ(Source(1).linkPattern, "<a href='(.*?)' class=\"showlist");
  EXPECT_EQ(Source(2).datePattern, "Date\">(.*?)</em></span></li>");
  EXPECT_EQ(Source(3).titlePattern, "title=\"(.*?)\"> <span class=\"time\">");
  for (int position = 4; position <= 8; ++position) {
    EXPECT_EQ(Source(position).titlePattern, Source(3).titlePattern);
    EXPECT_EQ(Source(position).datePattern, Source(3).datePattern);
    EXPECT_EQ(Source(position).linkPattern, Source(3).linkPattern);
  }
  for (const ActivitySource& source : SourceCatalogue()) {
    for (const Text& pattern : {source.titlePattern, source.datePattern, source.linkPattern}) {
      // One "(" cuts the pattern into two pieces. Every opening parenthesis counts, so an escaped
      // one or a "(?:" would fail here as well.
      EXPECT_EQ(SplitAll(pattern, "(").size(), 2u) << pattern;  // exactly one group
      EXPECT_NE(pattern.find("(.*?)"), std::string::npos) << pattern;
    }
  }
}

TEST(SourceCatalogue, OnlySourceSevenSkipsTheNotice) {
  for (const ActivitySource& source : SourceCatalogue()) {
    EXPECT_EQ(source.showEmptyNotice, source.position != 7) << source.position;
  }
}

TEST(AbsoluteLink, SiteRootThenCaptureUnchanged) {
  const ActivitySource& news = Source(4);
  const std::string& root = CurrentSettings().siteRootC;
  EXPECT_EQ(AbsoluteLink(news, "/a.html"), root + "/a.html");
  // An empty capture gives the bare root, unlike a text without a leading slash, which gives no
  // link.
  EXPECT_EQ(AbsoluteLink(news, ""), root);
  // No slash is inserted: "a.html" would run on into the host, so the link is left empty.
  EXPECT_EQ(AbsoluteLink(news, "a.html"), "");
  EXPECT_EQ(AbsoluteLink(news, "//x/y"), root + "//x/y");  // none is stripped
  EXPECT_EQ(AbsoluteLink(Source(1), "/b"), CurrentSettings().siteRootA + "/b");
}

}  // namespace
}  // namespace harvester
