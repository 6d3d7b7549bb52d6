/*
 * Runs HarvestRun and StartHarvest over small listing pages and checks both what the front end was
 * told, through a recording view, and what the returned result holds. Most tests copy a built-in
 * source, point it at one shared loopback server, serve a page at that source's listing path and
 * then run. The others hand the page over as savedPage and need no server for it. Because the
 * server outlives each test, a test that fetches has to serve its own page before it runs.
 */
#include "harvest/harvest_run.h"

#include <gtest/gtest.h>

#include "support/settings.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/common/refused_port.h"
#include "tests/harvest/recording_view.h"
#include "text/codepage.h"

namespace harvester {
namespace {

using testing::FixtureSite;
using testing::ListingItem;
using testing::ListingPage;
using testing::RecordingView;

// One loopback server plays all three sites: the built-ins are read with their site root
// pointed at it (the process's settings stay as they are).
FixtureSite& RunSite() {
  // Built on the first call and kept until the process ends, so a page served by one test is still
  // there for the next one that uses the same path.
  static FixtureSite site;
  return site;
}

// The built-in source at position, served by RunSite().
ActivitySource ServedSource(int position) {
  // The copy lets a test change the root, markers or patterns without touching the built-in. The
  // result of SourceAt is dereferenced unchecked, so position has to be one that has a source,
  // from 1 to kSourceCount.
  ActivitySource source = *SourceAt(position);
  source.siteRoot = RunSite().Root();
  return source;
}

// The titles are Chinese on purpose: the expected cells are UTF-8, so a run that passed a
// built-in's page bytes through unconverted would fail on them.
const std::vector<ListingItem> kTwoItems = {
    {"免费领取QQ会员", "12-15", "/a/1.html"},
    {"话费充值送流量", "12-14", "/a/2.html"},
};

TEST(HarvestRun, EverySourceReadsItsOwnPageMarkersAndPatterns) {
  // Positions count from 1, hence the inclusive upper bound.
  for (int position = 1; position <= kSourceCount; ++position) {
    const ActivitySource source = ServedSource(position);
    RunSite().Serve(source.listingPath, ListingPage(source, kTwoItems));
    RecordingView view;
    const HarvestResult outcome = HarvestRun({.source = source}, view);
    // This has to be an ASSERT, since the lines below index into both rows; an EXPECT would carry
    // on and read past the end.
    ASSERT_EQ(view.rows.size(), 2u) << "source " << position;
    EXPECT_EQ(outcome.rows.size(), 2u);
    EXPECT_EQ(view.rows[0][0], "1");
    EXPECT_EQ(view.rows[0][1], "免费领取QQ会员") << "source " << position;
    EXPECT_EQ(view.rows[0][2], "12-15");
    // The page holds only the path; the link cell is the source's site root with that path
    // appended.
    EXPECT_EQ(view.rows[0][3], RunSite().Root() + "/a/1.html");
    EXPECT_EQ(view.rows[1][0], "2");
    EXPECT_EQ(view.rows[1][1], "话费充值送流量");
    EXPECT_EQ(view.rows[1][3], RunSite().Root() + "/a/2.html");
    EXPECT_FALSE(view.runFlag);
    EXPECT_TRUE(view.noticeTitle.empty());
  }
}

TEST(HarvestRun, StepsHappenInOrder) {
  const ActivitySource source = ServedSource(3);
  RunSite().Serve(source.listingPath, ListingPage(source, kTwoItems));
  RecordingView view;
  HarvestRun({.source = source}, view);
  // The old rows go before the flag is raised, and the position returns to 0 before the new
  // maximum is set. Each row is then followed by its position, so two items give position 1 and 2,
  // and the flag drops last.
  const std::vector<std::string> expected = {"clear",     "flag on",    "position 0",
                                             "maximum 2", "row",        "position 1",
                                             "row",       "position 2", "flag off"};
  EXPECT_EQ(view.calls, expected);
  // Only the last path is compared, so requests made by earlier tests on the shared server cannot
  // disturb the check.
  const auto paths = RunSite().RequestedPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.back(), "/qqnews/qzqb/");
}

// Rows pair the i-th title, date and link by order alone.
TEST(HarvestRun, UnevenMatchCounts) {
  // The titles decide how many rows there are. A row without a link match gets the bare site root,
  // and dates beyond the last title are ignored.
  const ActivitySource source = ServedSource(4);
  const std::string dateOnly = "<span class=\"time\">01-01</span>\r\n";
  struct Case {
    const char* name;
    std::string section;
    std::size_t rows;
    std::string lastDate;
    std::string lastLink;
  };
  std::string fiveTitlesFourLinks;
  for (int i = 1; i <= 5; ++i) {
    // The fifth item leaves out the part that carries the href, so titles and dates match five
    // times and links four. Row 5 then shows d5 with a link that is the site root alone.
    const std::string link = i == 5 ? "" : "<li> <a href=\"/n/" + std::to_string(i) + "\" ";
    fiveTitlesFourLinks += link + "title=\"t" + std::to_string(i) + "\"> <span class=\"time\">d" +
                           std::to_string(i) + "</span></a>\r\n";
  }
  std::string threeTitlesSixDates;
  for (int i = 1; i <= 3; ++i) {
    threeTitlesSixDates += testing::ListingItemHtml(4, {"t", "d" + std::to_string(i), "/x"});
  }
  // Three bare dates after three whole items make six date matches. They come last, so the pairing
  // by order still gives the third row d3.
  for (int i = 0; i < 3; ++i)
    threeTitlesSixDates += dateOnly;
  const Case cases[] = {
      {"5 titles, 5 dates, 4 links", fiveTitlesFourLinks, 5, "d5", RunSite().Root()},
      {"3 titles, 6 dates", threeTitlesSixDates, 3, "d3", RunSite().Root() + "/x"},
  };
  for (const auto& c : cases) {
    RunSite().Serve(source.listingPath, ListingPage(source, {}, c.section));
    RecordingView view;
    HarvestRun({.source = source}, view);
    ASSERT_EQ(view.rows.size(), c.rows) << c.name;
    EXPECT_EQ(view.rows.back()[2], c.lastDate) << c.name;
    EXPECT_EQ(view.rows.back()[3], c.lastLink) << c.name;
    // The progress maximum follows the rows: 3 in the second case, although six dates matched.
    EXPECT_EQ(view.progressMaximum, static_cast<int>(c.rows));
  }
}

TEST(HarvestRun, NoTitleShowsTheNoticeExceptForSourceSeven) {
  for (int position = 1; position <= kSourceCount; ++position) {
    const ActivitySource source = ServedSource(position);
    RunSite().Serve(source.listingPath, ListingPage(source, {}));
    RecordingView view;
    const HarvestResult outcome = HarvestRun({.source = source}, view);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.progressMaximum, 0);
    EXPECT_FALSE(view.runFlag);
    // The served page has its list section but no items, which is why the cause is NothingMatched
    // and not a missing marker.
    EXPECT_EQ(outcome.cause, EmptyCause::NothingMatched);
    EXPECT_EQ(CauseText(outcome), "the list section was found but no title matched");
    if (position == 7) {
      EXPECT_TRUE(view.noticeTitle.empty()) << "source 7 ends silently";
    } else {
      EXPECT_EQ(view.noticeTitle, Gbk("搜索失败：")) << "source " << position;
      EXPECT_EQ(view.noticeBody, EmptyResultBody());
      // The notice is the very last call, so the run flag is already down when the message
      // appears.
      EXPECT_EQ(view.calls.back(), "notice");
    }
  }
}

TEST(HarvestRun, EmptyResultBodyEndsWithTheSupportNumber) {
  const Text body = EmptyResultBody();
  // Text counts bytes in code page 936, where each of these two characters takes two, hence 4.
  EXPECT_EQ(body.substr(0, 4), Gbk("发现"));
  EXPECT_TRUE(body.ends_with(Gbk("其他问题联系QQ：") + CurrentSettings().supportQq));
  int pairs = 0;
  // The search resumes two bytes on, past the pair just found, so each line break counts once.
  for (std::size_t at = body.find("\r\n"); at != Text::npos; at = body.find("\r\n", at + 2)) {
    ++pairs;
  }
  EXPECT_EQ(pairs, 8);
}

TEST(HarvestRun, PagesThatBendTheRules) {
  const ActivitySource source = ServedSource(3);
  // Only a to z change, by the fixed ASCII distance of 32 ('a' 97 becomes 'A' 65). The bytes of
  // the Chinese title lie outside that range, so the first case still expects the title unchanged.
  auto upper = [](std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return text;
  };
  const std::string item = testing::ListingItemHtml(3, {"标题", "12-01", "/1.html"});
  std::string trailByteItem = testing::ListingItemHtml(3, {"SLOT", "12-01", "/1.html"});
  // The item carries its title in two places, so the placeholder is replaced twice; replace would
  // throw std::out_of_range if no SLOT were left. The raw bytes go in after the item is built
  // because B0 followed by "p" is not valid UTF-8.
  trailByteItem.replace(trailByteItem.find("SLOT"), 4, "\xB0page-nav");
  trailByteItem.replace(trailByteItem.find("SLOT"), 4, "\xB0page-nav");
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> titles;  // UTF-8, or code page 936 when it starts with B0
  };
  const Case cases[] = {
      {"markers and tags in capitals",
       upper(source.startMarker) + upper(item) + upper(source.endMarker),
       {"标题"}},
      {"a title over a line break is skipped",
       source.startMarker + item + testing::ListingItemHtml(3, {"上\n下", "12-02", "/2.html"}) +
           testing::ListingItemHtml(3, {"最后", "12-03", "/3.html"}) + source.endMarker,
       {"标题", "最后"}},
      {"the section ends at the first end marker",
       source.startMarker + item + "page-nav" + testing::ListingItemHtml(3, {"后", "1", "/"}) +
           "page-nav",
       {"标题"}},
      // B0 70 is one character whose trail byte is "p": "page-nav" must not be found inside it.
      {"an end marker spelt across a character is no marker",
       source.startMarker + trailByteItem + item + source.endMarker,
       {"\xB0page-nav", "标题"}},
  };
  for (const auto& c : cases) {
    RunSite().Serve(source.listingPath, c.page);
    RecordingView view;
    HarvestRun({.source = source}, view);
    ASSERT_EQ(view.rows.size(), c.titles.size()) << c.name;
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
      // B0 is a continuation byte in UTF-8 and can't begin a valid UTF-8 title, so it serves to
      // tell the one code page 936 expectation from the rest.
      const std::string expected =
          c.titles[i].starts_with("\xB0") ? GbkToUtf8(c.titles[i]) : c.titles[i];
      EXPECT_EQ(view.rows[i][1], expected) << c.name;
    }
  }
}

// A built-in's cells are read in code page 936 and reach every front end in UTF-8, the window's
// cells and the result's rows alike: for text that converts both ways and for bytes that do not,
// whatever the site root holds.
TEST(HarvestRun, RowsKeptInUtf8AreTheCellsConverted) {
  const std::string valid = testing::ListingItemHtml(3, {"免费QQ币·活动", "12-01", "/a/1.html"});
  // In the title, B0 cannot pair with the space 20, so it reads as "?" and the space survives;
  // then come x and 80 as the euro sign. In the date, FE cannot pair with FF, giving "?" and
  // U+F8F5. In the link, 80 and FF convert one by one and 30 is the digit 0.
  const std::string invalid =
      "<li> <a href=\"/\x80\xFF\x30.html\" title=\"\xB0\x20x\x80\"> <span class=\"time\">"
      "\xFE\xFF</span>t</a></li>\r\n";
  // The cells of the row of bytes that do not convert both ways, in UTF-8: 80 is the euro sign
  // and FF the private-use U+F8F5, one way; a lead byte with no valid trail byte reads as U+FFFD,
  // which a code-page-936 cell holds as "?".
  const std::string invalidTitle = "? x€";
  const std::string invalidDate = "?\uF8F5";
  const struct {
    std::string siteRoot;  // code page 936
    std::string rootUtf8;  // as the rows' links begin
  } roots[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {Gbk("http://例子.cn"), "http://例子.cn"},
      {"h\xB0", "h\uFFFD"},  // the root's bytes are joined to the link, then converted
  };
  for (const auto& [siteRoot, rootUtf8] : roots) {
    ActivitySource source = ServedSource(3);
    // The root only prefixes the links here: the page comes in as savedPage, so these addresses
    // need not answer.
    source.siteRoot = siteRoot;
    const std::vector<std::vector<std::string>> expected = {
        {"免费QQ币·活动", "12-01", rootUtf8 + "/a/1.html"},
        {invalidTitle, invalidDate,
         rootUtf8 + "/€\uF8F5"
                    "0.html"},
        {"免费QQ币·活动", "12-01", rootUtf8 + "/a/1.html"},
    };
    // The row of odd bytes stands between two valid ones, which shows that it neither swallows the
    // row after it nor shifts the pairing.
    const std::string page = source.startMarker + valid + invalid + valid + source.endMarker;
    RecordingView view;
    const HarvestResult result = HarvestRun({.source = source, .savedPage = page}, view);
    ASSERT_EQ(view.rows.size(), 3u);
    ASSERT_EQ(result.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(::testing::Message() << GbkToUtf8(siteRoot) << " row " << i + 1);
      EXPECT_EQ(result.rows[i].number, static_cast<int>(i) + 1);
      EXPECT_EQ(view.rows[i][0], std::to_string(i + 1));
      // A view row has the number in cell 0, then title, date and link, so the expected columns
      // sit one further on.
      for (std::size_t column = 0; column < 3; ++column) {
        EXPECT_EQ(view.rows[i][column + 1], expected[i][column]) << column;
      }
      EXPECT_EQ(result.rows[i].title, expected[i][0]);
      EXPECT_EQ(result.rows[i].date, expected[i][1]);
      EXPECT_EQ(result.rows[i].link, expected[i][2]);
    }
  }
}

// A built-in's link is the site root followed by the captured text; a text that would move the
// address to another host or port leaves the link empty, in the window's cells and in UTF-8 rows.
TEST(HarvestRun, BuiltInLinkStaysOnTheSiteRootsHost) {
  const ActivitySource source = ServedSource(3);
  struct Case {
    const char* captured;
    bool kept;
  };
  const Case cases[] = {
      {"/a/1.html", true},
      {"?page=2", true},
      {"#top", true},
      {"", true},
      {"@127.0.0.2:9/phish", false},
      {".evil.example/x", false},
      {":9/other-port", false},
      {"x@127.0.0.2/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captured);
    const std::string page = source.startMarker +
                             testing::ListingItemHtml(3, {"t", "12-01", c.captured}) +
                             source.endMarker;
    const std::string expected = c.kept ? source.siteRoot + c.captured : std::string();
    RecordingView view;
    const HarvestResult result = HarvestRun({.source = source, .savedPage = page}, view);
    // A refused link costs only the link cell; the row itself is still delivered.
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0][3], expected);
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].link, expected);
  }
}

// The section is cut out of the page's own memory, also out of a page short enough to be kept
// inside its string object.
TEST(HarvestRun, SectionOfATinyPage) {
  ActivitySource source = ServedSource(3);
  source.startMarker = "[";
  source.endMarker = "]";
  source.titlePattern = "(.)";
  // The first page has 6 characters and fits inside a typical string object, whose bytes move
  // along with the object; the second has 105 and lives on the heap. The pattern matches any one
  // character, so the section "ab" gives two titles either way.
  for (const std::string& page : {std::string("x[ab]y"), "x[ab]" + std::string(100, 'y')}) {
    RecordingView view;
    HarvestRun({.source = source, .savedPage = page}, view);
    ASSERT_EQ(view.rows.size(), 2u) << page;
    EXPECT_EQ(view.rows[0][1], "a");
    EXPECT_EQ(view.rows[1][1], "b");
  }
}

TEST(HarvestRun, ASecondRunReplacesTheFirstRunsRows) {
  RecordingView view;
  const ActivitySource first = ServedSource(3);
  RunSite().Serve(first.listingPath, ListingPage(first, testing::NumberedItems(3)));
  HarvestRun({.source = first}, view);
  ASSERT_EQ(view.rows.size(), 3u);
  const ActivitySource second = ServedSource(5);
  RunSite().Serve(second.listingPath, ListingPage(second, kTwoItems));
  // Without this, the first call on record would still be the clear of the first run, and the
  // check below would prove nothing about the second.
  view.calls.clear();
  HarvestRun({.source = second}, view);
  EXPECT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.calls.front(), "clear");
  EXPECT_EQ(view.rows[0][1], "免费领取QQ会员");
}

TEST(HarvestRun, SaysWhyNothingWasFound) {
  const ActivitySource source = ServedSource(6);
  struct Case {
    const char* name;
    std::string page;
    int status;
    EmptyCause cause;
    std::string detail;
    std::string text;
    bool failed;
  };
  // Each page breaks off the run one stage later than the one before, apart from the case whose
  // end marker stands at byte 0: the search for it begins after the start marker, so it counts as
  // missing and only the wording differs. The last case is no failure, because the page had the
  // expected layout and merely no titles.
  const Case cases[] = {
      {"server error", "oops", 500, EmptyCause::RequestFailed, "HTTP 500",
       "request failed: HTTP 500", true},
      {"empty page", "", 200, EmptyCause::EmptyPage, "", "request failed: the page came back empty",
       true},
      {"no start marker", "<html>page-nav</html>", 200, EmptyCause::StartMarkerMissing, "",
       "the start marker of the list was not found (the site may have changed its layout)", true},
      {"no end marker", source.startMarker + "<li>", 200, EmptyCause::EndMarkerMissing, "",
       "the end marker of the list was not found (the site may have changed its layout)", true},
      {"end marker only before the start", source.endMarker + source.startMarker + "<li>", 200,
       EmptyCause::EndMarkerMissing, "",
       "the end marker of the list was not found after the list's start, only before it (at byte "
       "0)",
       true},
      {"an empty list", source.startMarker + source.endMarker, 200, EmptyCause::NothingMatched, "",
       "the list section was found but no title matched", false},
  };
  for (const auto& c : cases) {
    RunSite().Serve(source.listingPath, c.page, c.status);
    RecordingView view;
    const HarvestResult result = HarvestRun({.source = source}, view);
    EXPECT_TRUE(result.rows.empty()) << c.name;
    EXPECT_EQ(result.cause, c.cause) << c.name;
    EXPECT_EQ(result.detail, c.detail) << c.name;
    EXPECT_EQ(CauseText(result), c.text) << c.name;
    EXPECT_EQ(HarvestFailed(result), c.failed) << c.name;
  }
  ActivitySource unreachable = source;
  const testing::RefusedPort closed;
  unreachable.siteRoot = closed.Root();
  RecordingView view;
  const HarvestResult refused = HarvestRun({.source = unreachable}, view);
  EXPECT_EQ(refused.cause, EmptyCause::RequestFailed);
  // Only the presence of a detail is checked, not its wording.
  EXPECT_FALSE(refused.detail.empty());
  EXPECT_FALSE(view.runFlag);
}

TEST(HarvestRun, CancelledRunEndsWithoutRowsOrNotice) {
  const ActivitySource source = ServedSource(3);
  RunSite().Serve(source.listingPath, ListingPage(source, kTwoItems));
  std::stop_source stopped;
  // The stop is requested before the run begins. The served page has two items, so empty rows can
  // only come from the stop, which is reported by its own flag and neither as a cause nor as a
  // failure.
  stopped.request_stop();
  RecordingView view;
  const HarvestResult result = HarvestRun({.source = source, .stop = stopped.get_token()}, view);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.cause, EmptyCause::None);
  EXPECT_FALSE(HarvestFailed(result));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(view.runFlag);
  EXPECT_TRUE(view.noticeTitle.empty());
}

TEST(StartHarvest, SetsTheRunFlagBeforeTheThreadAndClearsItAfter) {
  const ActivitySource source = ServedSource(3);
  RunSite().Serve(source.listingPath, ListingPage(source, kTwoItems));
  auto view = std::make_shared<RecordingView>();
  HarvestResult outcome;
  auto run =
      StartHarvest({.source = source}, view, [&](HarvestResult o) { outcome = std::move(o); });
  ASSERT_TRUE(run.has_value());
  // The flag is first raised on the calling thread, so it is already up when StartHarvest returns,
  // however late the new thread gets going.
  EXPECT_EQ(view->firstFlagThread, std::this_thread::get_id());
  // outcome and the view are filled by the run, so they may be read only after the join. outcome
  // is also declared before run, so it outlives the thread object that writes to it through the
  // callback's reference.
  run->join();
  EXPECT_EQ(outcome.rows.size(), 2u);
  EXPECT_FALSE(view->runFlag);
  EXPECT_EQ(view->rows.size(), 2u);
}

}  // namespace
}  // namespace harvester
