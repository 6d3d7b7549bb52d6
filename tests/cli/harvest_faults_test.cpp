// A harvest through the command-line program with its site behind one network fault: the exit
// status, the rows, the cause, how long it takes and how much memory it needs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/catalogue.h"
#include "tests/cli/run_cli.h"
#include "tests/common/fault_matrix.h"
#include "tests/common/listing_pages.h"
#include "tests/common/utf8.h"
#include "web/fetch_page.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::Fault;
using testing::FaultServer;
using testing::IsUtf8;

testing::CliRun HarvestThrough(const std::string& siteRoot) {
  return testing::RunCli("harvest 1", "HARVESTER_SITE_ROOT_A=" + siteRoot);
}

// The same page read by a selector rule of a sources file.
testing::CliRun HarvestWithSelector(const std::string& siteRoot) {
  const std::string file = testing::WriteTestFile(
      "selector.toml", "[[source]]\nname = \"Sel\"\nurl = \"" + siteRoot +
                           "/list/\"\nencoding = \"gbk\"\nitems = '//a[@class=\"showlist\"]'\n"
                           "title = '.'\nlink = '@href'\n");
  return testing::RunCli("harvest Sel --sources " + file);
}

const ActivitySource& Source() {
  static const ActivitySource source = *SourceAt(1);
  return source;
}

const std::vector<testing::ListingItem> kThreeItems = {
    {"免费领取QQ会员", "12-15", "/a/1.html"},
    {"话费充值活动", "12-14", "/a/2.html"},
    {"微信红包", "12-13", "/a/3.html"},
};

using testing::Content;

std::string ListingOf(Content content) {
  switch (content) {
    case Content::kPlain:
      return testing::ListingPage(Source(), kThreeItems);
    case Content::kInvalidBytes: {
      // A fourth item whose title holds a lead byte before a quote-free ASCII byte, 0x80 and
      // 0xFF, and a trail-range byte alone.
      const std::string title = "bad\xB0\x20\x80\xFF\x40\xA1!";
      const std::string item = "<tr><td><a href='/a/4.html' class=\"showlist\" title=\"" + title +
                               "\">" + title +
                               "</a></td><td><font color='#666666'>12-12</font></td></tr>\r\n";
      return testing::ListingPage(Source(), kThreeItems, item);
    }
    case Content::kLoneLeadByteAtEnd:
      return testing::ListingPage(Source(), kThreeItems) + "\xB0";
    case Content::kZeroBytes:
      // The page as text ends inside the list, before its end marker.
      return testing::ListingPage(Source(), kThreeItems, std::string(1, '\0'));
    case Content::kTwentyMegabytes: {
      // The three patterns run over all of it: the filler stands inside the list.
      std::string filler;
      while (filler.size() < (20u << 20))
        filler += "<tr><td class='x'>filler, no activity here</td></tr>\r\n";
      return testing::ListingPage(Source(), kThreeItems, filler);
    }
  }
  return {};
}

struct Outcome {
  int rows;           // 0: no rows, exit 1 or 7 with the cause
  const char* cause;  // the start of the cause line after "cause: ", for a run without rows
};

using Case = testing::FaultCase<Outcome>;

class HarvestFaults : public testing::FaultCaseTest<Outcome> {
 protected:
  // The case's page behind its fault, harvested by harvest from the site at that root.
  void Check(testing::CliRun (*harvest)(const std::string& siteRoot)) const;
};

// A selector rule meets the faults of the way in: the request, the response, its head.
class SelectorHarvestFaults : public HarvestFaults {};

TEST_P(HarvestFaults, Outcome) {
  Check(HarvestThrough);
}

TEST_P(SelectorHarvestFaults, Outcome) {
  Check(HarvestWithSelector);
}

void HarvestFaults::Check(testing::CliRun (*harvest)(const std::string& siteRoot)) const {
  const Case& c = GetParam();
  const Outcome& expect = c.outcome;
  const std::string page = ListingOf(c.content);
  FaultServer server(c.fault, page);

  const testing::CliRun result = harvest(server.Root());

  ExpectWithinTheBound(result.took);
  EXPECT_TRUE(IsUtf8(result.out)) << result.out;
  if (expect.rows > 0) {
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
      ++rows;
      EXPECT_TRUE(line.starts_with(std::to_string(rows) + "\t")) << line;
      EXPECT_TRUE(line.ends_with("\t" + server.Root() + "/a/" + std::to_string(rows) + ".html"))
          << line;
    }
    EXPECT_EQ(rows, expect.rows) << result.out;
    EXPECT_EQ(result.err, "");
  } else {
    // A list that arrived empty is "nothing found"; a page that failed to arrive is a failure.
    const bool listArrived =
        std::string_view(expect.cause).starts_with("the list section was found");
    EXPECT_EQ(result.exitStatus, listArrived ? 1 : 7) << result.err;
    EXPECT_EQ(result.out, "");
    // The cause alone: the window's advice is not printed.
    EXPECT_TRUE(result.err.starts_with(std::string("cause: ") + expect.cause)) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  // Nothing of a file the server pointed at reaches the output.
  EXPECT_EQ(result.out.find("root:"), std::string::npos);
  EXPECT_EQ(result.err.find("root:"), std::string::npos);
  ExpectWithinTheCap(result.peakResidentBytes);
}

constexpr const char* kRequestFailed = "request failed: ";
constexpr const char* kTooLarge = "request failed: response body larger than 67108864 bytes";
constexpr const char* kNoEndMarker = "the end marker of the list was not found";

const Case kTransportCases[] = {
    Case{"Refused", Fault::kRefused, {0, kRequestFailed}, 10s},
    // What arrived stops inside the list: its end marker never came.
    Case{"ResetMidBody", Fault::kResetMidBody, {0, kRequestFailed}, 10s},
    Case{"TruncatedChunked", Fault::kTruncatedChunked, {0, kRequestFailed}, 10s},
    Case{"EndlessBody", Fault::kEndlessBody, {0, kTooLarge}, 60s},
    Case{"OversizedBody", Fault::kOversizedBody, {0, kTooLarge}, 30s},
    Case{"RedirectLoop", Fault::kRedirectLoop, {0, kRequestFailed}, 10s},
    Case{"RedirectToFile", Fault::kRedirectToFile, {0, kRequestFailed}, 10s},
    Case{"RedirectToOtherScheme", Fault::kRedirectToOtherScheme, {0, kRequestFailed}, 10s},
    Case{"HeaderBlock5000", Fault::kHeaderBlock5000, {3, ""}, 10s},
    Case{"HeaderBlock2048", Fault::kHeaderBlock2048, {3, ""}, 10s},
    Case{"NotHttp", Fault::kNotHttp, {0, kRequestFailed}, 10s},
    Case{"SelfSignedTls", Fault::kSelfSignedTls, {0, kRequestFailed}, 10s},
};

const Case kContentCases[] = {
    Case{"InvalidGbk", Fault::kPage, {4, ""}, 10s, Content::kInvalidBytes},
    Case{"LoneLeadByteAtEnd", Fault::kPage, {3, ""}, 10s, Content::kLoneLeadByteAtEnd},
    Case{"ZeroBytes", Fault::kPage, {0, kNoEndMarker}, 10s, Content::kZeroBytes},
    Case{"TwentyMegabytes", Fault::kPage, {3, ""}, 60s, Content::kTwentyMegabytes},
};

std::vector<Case> AllCases() {
  std::vector<Case> cases(std::begin(kTransportCases), std::end(kTransportCases));
  cases.insert(cases.end(), std::begin(kContentCases), std::end(kContentCases));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, HarvestFaults, ::testing::ValuesIn(AllCases()),
                         testing::FaultCaseName());
INSTANTIATE_TEST_SUITE_P(FaultMatrix, SelectorHarvestFaults, ::testing::ValuesIn(kTransportCases),
                         testing::FaultCaseName());

}  // namespace
}  // namespace harvester
