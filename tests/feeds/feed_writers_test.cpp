// Atom and RSS documents as real clients read them: feedparser and xmllint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "feeds/feed_address.h"
#include "feeds/feed_builder.h"
#include "feeds/feed_writers.h"
#include "feeds/opml_writer.h"
#include "tests/common/feed_checks.h"

namespace harvester {
namespace {

using namespace std::chrono;
using testing::FeedparserView;
using testing::XmllintCheck;

// Feeds are built from sample rows with a fixed run time, written as Atom and RSS, and read back
// through outside tools, so the checks cover what a client sees and not only the bytes written.
// Most document checks go through ReadAsAClient, which turns feedparser's report into a map of
// text values keyed by names such as "0.title". Details a reader hides, such as guid attributes or
// milliseconds, are matched in the raw XML. The remaining tests look at the built Feed directly,
// or at the OPML list and the slug paths.
const FeedTime kRunTime = FeedTime{sys_days{2027y / 1 / 2}} + hours{10};

// The name becomes the feed's title and each entry's category, "builtin:3" goes into the tag ids,
// and the page address becomes the link of a failure entry.
FeedSource SourceThree() {
  return {3, "爱Q生活网（QB活动）", "builtin:3", "http://site.test/qqnews/qzqb/", "iqshw-qb"};
}

// A title that needs escaping and holds a control character, a full date, an unreadable date.
std::vector<MarkedRow> TrickyRows() {
  // Tests pick rows by position, so their order matters. Read at kRunTime, the three dates give
  // 2026-12-31, 2026-11-02 and, for the unreadable one, the run time itself.
  return UnmarkedRows({
      {1, "<b>免费 & \"Q币\" 'x'\x01</b>", "12-31", "http://site.test/a/1.html?x=1&y=2"},
      {2, "second", "2026-11-02", "http://site.test/a/2.html"},
      {3, "third", "昨天", "http://site.test/a/3.html"},
  });
}

std::map<std::string, std::string> Lines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return lines;
}

// feedparser's reading of the document, after xmllint has found it well-formed.
std::map<std::string, std::string> ReadAsAClient(const std::string& document) {
  const auto lint = XmllintCheck(document);
  // EXPECT is needed because ASSERT cannot be used in a function that returns a value; a malformed
  // document is therefore still handed to feedparser.
  EXPECT_EQ(lint.status, 0) << lint.out << document;
  const auto parsed = FeedparserView(document);
  EXPECT_EQ(parsed.status, 0) << parsed.out << document;
  return Lines(parsed.out);
}

TEST(FeedWritersTest, OneSourceReadsBackInBothFormats) {
  const Feed feed = BuildSourceFeed({SourceThree(), TrickyRows(), kRunTime, std::nullopt},
                                    {"http://127.0.0.1:8088/feed/3.atom"});
  for (const FeedFormat format : {FeedFormat::Atom, FeedFormat::Rss}) {
    SCOPED_TRACE(format == FeedFormat::Atom ? "atom" : "rss");
    // The map is not const because operator[] inserts missing keys. A key that feedparser did not
    // report reads as an empty string.
    auto seen = ReadAsAClient(WriteFeed(feed, format));
    EXPECT_EQ(seen["version"], format == FeedFormat::Atom ? "atom10" : "rss20");
    EXPECT_EQ(seen["feed.title"], "爱Q生活网（QB活动）");
    // The run's time is the newest, from the entry whose date could not be read.
    EXPECT_EQ(seen["feed.updated"], "2027-01-02T10:00:00Z");
    EXPECT_EQ(seen["entries"], "3");
    // The \x01 is gone while the markup characters come back as plain text, so the title was
    // escaped exactly once.
    EXPECT_EQ(seen["0.title"], "<b>免费 & \"Q币\" 'x'</b>");
    EXPECT_EQ(seen["0.link"], "http://site.test/a/1.html?x=1&y=2");
    EXPECT_EQ(seen["0.id"],
              "tag:activity-harvester.invalid,2026:source/builtin:3/entry/"
              "http://site.test/a/1.html?x=1&y=2");
    // Month and day alone take their year from the run: on 2 January 2027, "12-31" is two days
    // ago, not almost a year ahead.
    EXPECT_EQ(seen["0.updated"], "2026-12-31T00:00:00Z");
    EXPECT_EQ(seen["0.summary"], "页面日期：12-31");
    EXPECT_EQ(seen["1.updated"], "2026-11-02T00:00:00Z");
    EXPECT_EQ(seen["2.updated"], "2027-01-02T10:00:00Z");
    EXPECT_EQ(seen["2.summary"], "页面日期：昨天");
    // Holds for an absent category as well as an empty one.
    EXPECT_EQ(seen["0.category"], "");
  }
  // Checked for Atom only, since an RSS channel has no id element.
  EXPECT_EQ(ReadAsAClient(WriteAtom(feed))["feed.id"],
            "tag:activity-harvester.invalid,2026:source/builtin:3");
}

TEST(FeedWritersTest, AllSourcesInOneFeedWithCategories) {
  const FeedSource four{4, "爱Q生活网（QQ新闻）", "builtin:4", "", "iqshw-qqnews"};
  const std::vector<SourceHarvest> harvests = {
      {SourceThree(), {TrickyRows()[1]}, kRunTime, std::nullopt},
      {four, UnmarkedRows({{1, "news", "01-01", "http://site.test/b/1.html"}}), kRunTime,
       std::nullopt},
  };
  // Entries follow the order of the sources, not time: the one from 2 November 2026 stays ahead of
  // the one from 1 January 2027.
  const Feed feed = BuildAllSourcesFeed(harvests);
  for (const FeedFormat format : {FeedFormat::Atom, FeedFormat::Rss}) {
    auto seen = ReadAsAClient(WriteFeed(feed, format));
    EXPECT_EQ(seen["entries"], "2");
    EXPECT_EQ(seen["0.category"], "爱Q生活网（QB活动）");
    EXPECT_EQ(seen["1.category"], "爱Q生活网（QQ新闻）");
    EXPECT_EQ(seen["1.updated"], "2027-01-01T00:00:00Z");
    EXPECT_EQ(seen["feed.updated"], "2027-01-01T00:00:00Z");  // the newest entry
  }
}

TEST(FeedWritersTest, RssCarriesGuidsAndLastBuildDate) {
  const Feed feed = BuildSourceFeed({SourceThree(), {TrickyRows()[1]}, kRunTime, std::nullopt});
  const std::string rss = WriteRss(feed);
  // The id is a tag URI, not a web address. Without isPermaLink="false" readers would take the
  // guid for a link, as RSS defaults to true.
  EXPECT_THAT(
      rss, ::testing::HasSubstr("<guid isPermaLink=\"false\">" + feed.entries[0].id + "</guid>"));
  // The build date is the newest entry's time, not the run's.
  EXPECT_THAT(rss, ::testing::HasSubstr("<lastBuildDate>Mon, 02 Nov 2026 00:00:00 +0000"
                                        "</lastBuildDate>"));
}

TEST(FeedWritersTest, FirstSeenTimesWinOverDateTexts) {
  // 30 hours before the run is 2027-01-01T04:00:00Z, which differs from the 2026-12-31 that the
  // first row's date text would give.
  const FeedTime seen = kRunTime - hours{30};
  std::vector<MarkedRow> rows = TrickyRows();
  rows[0].firstSeen = seen;
  const Feed feed = BuildSourceFeed({SourceThree(), rows, kRunTime, std::nullopt});
  EXPECT_EQ(feed.entries[0].updated, seen);
  EXPECT_EQ(feed.entries[1].updated, FeedTime{sys_days{2026y / 11 / 2}});
}

// A failing source's feed: one entry for the episode first, then the last good entries; the
// entry's id names the episode, so a later failure of the same episode is the same entry.
TEST(FeedWritersTest, AFailingSourceCarriesOneEntryForItsEpisode) {
  const SourceFailure failure{kRunTime - hours{2}, "request failed: HTTP 404"};
  const Feed feed = BuildSourceFeed({SourceThree(), {TrickyRows()[1]}, kRunTime, failure}, {""});
  for (const FeedFormat format : {FeedFormat::Atom, FeedFormat::Rss}) {
    auto seen = ReadAsAClient(WriteFeed(feed, format));
    EXPECT_EQ(seen["entries"], "2");
    EXPECT_EQ(seen["0.title"], "来源出错：request failed: HTTP 404");
    // The id is made from the source's key and the start of the failure, counted in FeedTime's own
    // ticks. The error message plays no part, and a change of FeedTime's resolution would change
    // the ids.
    EXPECT_EQ(seen["0.id"], "tag:activity-harvester.invalid,2026:source/builtin:3/failure/" +
                                std::to_string(failure.since.time_since_epoch().count()));
    // The entry is dated from the start of the failure, two hours before the run at 10:00.
    EXPECT_EQ(seen["0.updated"], "2027-01-02T08:00:00Z");
    EXPECT_EQ(seen["0.link"], "http://site.test/qqnews/qzqb/");
    EXPECT_NE(seen["0.summary"].find("2027-01-02T08:00:00Z"), std::string::npos);
    EXPECT_EQ(seen["1.title"], "second");
  }
  // A source with no rows at all still gets its failure entry, under the same id as in its own
  // feed.
  const Feed all = BuildAllSourcesFeed({{SourceThree(), {}, kRunTime, failure}});
  ASSERT_EQ(all.entries.size(), 1u);
  EXPECT_EQ(all.entries[0].category, "爱Q生活网（QB活动）");
  EXPECT_EQ(all.entries[0].id, feed.entries[0].id);
}

// The OPML list escapes what it must and names each feed with its page.
TEST(FeedWritersTest, OpmlListsEveryFeed) {
  const std::string opml = WriteOpml(
      "Feeds", {{"A & <b>", "http://site.test/a?x=1&y=2",
                 "http://127.0.0.1:8088" + SlugFeedPath("活动 & 福利/x", FeedFormat::Atom)},
                {"B", "", "exec:activity-harvester-cli harvest 'b' --format atom"}});
  EXPECT_EQ(XmllintCheck(opml).status, 0) << opml;
  // Two encodings meet here: the slug's '&' and '/' become %26 and %2F in the path, while the '&'
  // in the title and page address becomes &amp; for XML.
  EXPECT_THAT(
      opml, ::testing::HasSubstr("<outline type=\"rss\" text=\"A &amp; &lt;b&gt;\" title=\"A &amp; "
                                 "&lt;b&gt;\" xmlUrl=\"http://127.0.0.1:8088/feed/"
                                 "%E6%B4%BB%E5%8A%A8%20%26%20%E7%A6%8F%E5%88%A9%2Fx.atom\" "
                                 "htmlUrl=\"http://site.test/a?x=1&amp;y=2\"/>"));
  // An empty page address leaves out htmlUrl altogether. The single quotes can stay because the
  // attribute is in double quotes.
  EXPECT_THAT(opml, ::testing::HasSubstr("<outline type=\"rss\" text=\"B\" title=\"B\" "
                                         "xmlUrl=\"exec:activity-harvester-cli harvest 'b' "
                                         "--format atom\"/>"));
}

// A slug's path holds it percent-encoded, and gives it back whole.
TEST(FeedWritersTest, SlugFeedPaths) {
  EXPECT_EQ(SlugFeedPath("iqshw-qb", FeedFormat::Atom), "/feed/iqshw-qb.atom");
  // The '%' itself becomes %25; left bare, decoding could misread it as the start of an escape.
  EXPECT_EQ(SlugFeedPath("a/b?c%d", FeedFormat::Rss), "/feed/a%2Fb%3Fc%25d.rss");
  // The last slug ends in ".atom" itself, so its RSS path ends in ".atom.rss" and only the final
  // suffix may be read as the format.
  for (const char* slug : {"iqshw-qb", "活动 & 福利", "a/b?c%d.atom"}) {
    for (const FeedFormat format : {FeedFormat::Atom, FeedFormat::Rss}) {
      const auto parts = ParseSlugFeedPath(SlugFeedPath(slug, format));
      ASSERT_TRUE(parts) << slug;
      EXPECT_EQ(parts->slug, slug);
      EXPECT_EQ(parts->format, format);
    }
  }
  // Refused in turn: an empty slug, an unknown suffix, a wrong prefix, no suffix, and a bare slash
  // inside the slug.
  for (const char* path :
       {"/feed/.atom", "/feed/a.json", "/feeds/a.atom", "/feed/a", "/feed/a/b.atom"})
    EXPECT_FALSE(ParseSlugFeedPath(path)) << path;
}

// A first harvest sees every row at once; readers that sort by time still show the page's order.
TEST(FeedWritersTest, EntriesSeenAtOnceKeepThePageOrder) {
  const FeedTime seen = kRunTime - hours{30};
  std::vector<MarkedRow> rows = TrickyRows();
  for (MarkedRow& row : rows)
    row.firstSeen = seen;
  const Feed feed = BuildSourceFeed({SourceThree(), rows, kRunTime, std::nullopt});
  ASSERT_EQ(feed.entries.size(), 3u);
  EXPECT_EQ(feed.entries[0].updated, seen);
  // Each later row steps back one millisecond from the shared 04:00:00, giving 03:59:59.999 and
  // then 03:59:59.998.
  EXPECT_EQ(feed.entries[1].updated, seen - 1ms);
  EXPECT_EQ(feed.entries[2].updated, seen - 2ms);
  EXPECT_EQ(feed.updated, seen);
  // Only Atom can show these steps; RSS times have whole seconds, so the second and third entries
  // would both read 03:59:59.
  EXPECT_THAT(WriteAtom(feed), ::testing::HasSubstr("<updated>2027-01-01T03:59:59.998Z</updated>"));
  // Each source's rows step apart on their own; two sources' equal times stay equal.
  const FeedSource four{4, "爱Q生活网（QQ新闻）", "builtin:4", "", "iqshw-qqnews"};
  const Feed all = BuildAllSourcesFeed({{SourceThree(), {rows[0]}, kRunTime, std::nullopt},
                                        {four, {rows[0]}, kRunTime, std::nullopt}});
  EXPECT_EQ(all.entries[0].updated, all.entries[1].updated);
}

TEST(FeedWritersTest, EmptyFeedIsStillValid) {
  const Feed feed = BuildSourceFeed({SourceThree(), {}, kRunTime, std::nullopt});
  for (const FeedFormat format : {FeedFormat::Atom, FeedFormat::Rss}) {
    auto seen = ReadAsAClient(WriteFeed(feed, format));
    EXPECT_EQ(seen["entries"], "0");
    // With no entry to take the newest time from, the feed falls back to the run's time; Atom
    // requires a feed to have an updated element.
    EXPECT_EQ(seen["feed.updated"], "2027-01-02T10:00:00Z");
  }
}

}  // namespace
}  // namespace harvester
