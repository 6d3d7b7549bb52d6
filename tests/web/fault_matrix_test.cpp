// Both request forms against one loopback server per network fault: what comes back, how long it
// takes, and that the memory a body may take stays within the body cap.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/fault_matrix.h"
#include "tests/common/timed_workers.h"
#include "web/cookie_store.h"
#include "web/fetch_page.h"
#include "web/fetch_page_timed.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::Fault;
using testing::FaultServer;
using Clock = std::chrono::steady_clock;

using testing::Content;

// The transport faults carry kPlain.
std::string PageOf(Content content) {
  switch (content) {
    case Content::kPlain: {
      std::string page;
      for (int i = 0; page.size() < 4096; ++i)
        page += "<p>item " + std::to_string(i) + "</p>\n";
      return page;
    }
    case Content::kInvalidBytes:
      // A lead byte before a byte no character takes, 0xFF, 0x80, and a trail byte alone.
      return "<p>\xB0\x20 \xFF\x80\xFF \x40\xA1\x7F</p>";
    case Content::kLoneLeadByteAtEnd:
      return "<p>\xC4\xE3\xBA\xC3</p>\xB0";
    case Content::kZeroBytes:
      return std::string("<p>a\0b</p>\0\0end", 15);
    case Content::kTwentyMegabytes:
      return std::string(20u << 20, 'm') + "<p>end</p>";
  }
  return {};
}

// What a request returns.
enum class Body {
  kEmpty,
  kWhole,    // the page byte for byte
  kHalf,     // the first half of the page: what arrived before the fault
  kTimeout,  // TimeoutBody
};

// How the test keeps a case short where the client's own limits would take a minute or more.
enum class Ending {
  kAlone,         // the fault ends the request by itself
  kLoweredStall,  // the stall limit lowered to kTestStall
  kCancel,        // a stop requested after kCancelAfter
};

constexpr long kTestStall = 2;
constexpr auto kCancelAfter = 1s;

struct Outcome {
  Body body;
  Ending ending = Ending::kAlone;
  int requests = -1;  // requests the server saw, -1: not checked
};

using Case = testing::FaultCase<Outcome>;

std::string Expected(Body body, const std::string& page) {
  switch (body) {
    case Body::kEmpty:
      return "";
    case Body::kWhole:
      return page;
    case Body::kHalf:
      return page.substr(0, page.size() / 2);
    case Body::kTimeout:
      return std::string(TimeoutBody);
  }
  return {};
}

// Requests the returned token's stop after delay, on a thread of its own that the scope ends.
class DelayedCancel {
 public:
  explicit DelayedCancel(std::chrono::milliseconds delay)
      : thread_([this, delay](std::stop_token stop) {
          const auto until = Clock::now() + delay;
          while (!stop.stop_requested() && Clock::now() < until)
            std::this_thread::sleep_for(10ms);
          source_.request_stop();
        }) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::jthread thread_;
};

// What both request forms give for the faults that end a request by themselves (the timed form
// reaches the TLS server through an http address that redirects to it).
const Case kSharedCases[] = {
    Case{"Refused", Fault::kRefused, {Body::kEmpty}, 10s},
    Case{"ResetMidBody", Fault::kResetMidBody, {Body::kHalf}, 10s},
    Case{"TruncatedChunked", Fault::kTruncatedChunked, {Body::kHalf}, 10s},
    Case{"EndlessBody", Fault::kEndlessBody, {Body::kEmpty}, 60s},
    Case{"OversizedBody", Fault::kOversizedBody, {Body::kEmpty}, 30s},
    Case{"RedirectLoop",
         Fault::kRedirectLoop,
         {Body::kEmpty, Ending::kAlone, 1 + kMaxRedirects},
         10s},
    Case{"RedirectToFile", Fault::kRedirectToFile, {Body::kEmpty, Ending::kAlone, 1}, 10s},
    Case{"RedirectToOtherScheme",
         Fault::kRedirectToOtherScheme,
         {Body::kEmpty, Ending::kAlone, 1},
         10s},
    Case{"HeaderBlock5000", Fault::kHeaderBlock5000, {Body::kWhole}, 10s},
    Case{"HeaderBlock2048", Fault::kHeaderBlock2048, {Body::kWhole}, 10s},
    Case{"InvalidGbk", Fault::kPage, {Body::kWhole}, 10s, Content::kInvalidBytes},
    Case{"LoneLeadByteAtEnd", Fault::kPage, {Body::kWhole}, 10s, Content::kLoneLeadByteAtEnd},
    Case{"ZeroBytes", Fault::kPage, {Body::kWhole}, 10s, Content::kZeroBytes},
    Case{"TwentyMegabytes", Fault::kPage, {Body::kWhole}, 30s, Content::kTwentyMegabytes},
    Case{"NotHttp", Fault::kNotHttp, {Body::kEmpty}, 10s},
    Case{"SelfSignedTls", Fault::kSelfSignedTls, {Body::kEmpty}, 10s},
};

// A form's own cases (where it meets a stall), then the shared ones.
std::vector<Case> CasesWith(std::initializer_list<Case> own) {
  std::vector<Case> cases(own);
  cases.insert(cases.end(), std::begin(kSharedCases), std::end(kSharedCases));
  return cases;
}

// ---- FetchPage ----

class FetchPageFaults : public testing::FaultCaseTest<Outcome> {};

TEST_P(FetchPageFaults, Outcome) {
  const Case& c = GetParam();
  const Outcome& expect = c.outcome;
  const std::string page = PageOf(c.content);
  FaultServer server(c.fault, page);
  const testing::PeakMemory memory;
  std::optional<testing::StallLimit> stall;
  if (expect.ending == Ending::kLoweredStall) stall.emplace(kTestStall);
  std::optional<DelayedCancel> cancel;
  if (expect.ending == Ending::kCancel) cancel.emplace(kCancelAfter);

  std::string error;
  Text rawHeaders = "untouched";
  const auto begin = Clock::now();
  const Bytes body =
      FetchPage(server.Url("/page"), {.rawHeaders = &rawHeaders,
                                      .stop = cancel ? cancel->token() : std::stop_token(),
                                      .errorText = &error});
  const auto took = Clock::now() - begin;

  const std::string expected = Expected(expect.body, page);
  EXPECT_EQ(body.size(), expected.size());
  EXPECT_TRUE(body == expected);
  ExpectWithinTheBound(took);
  // A transfer the client gave up on ended at its limit, not before.
  if (expect.ending == Ending::kLoweredStall) {
    EXPECT_GE(took, std::chrono::seconds(kTestStall));
  }
  if (expect.ending == Ending::kCancel) {
    EXPECT_GE(took, kCancelAfter);
    EXPECT_EQ(error, "transfer cancelled");
  }
  // Only a whole page is a success.
  EXPECT_EQ(error.empty(), expect.body == Body::kWhole) << error;
  // The header block is read only below 5,000 bytes.
  if (c.fault == Fault::kHeaderBlock2048) {
    EXPECT_EQ(rawHeaders, testing::HeadOfSize(2048, page.size()));
  }
  if (c.fault == Fault::kHeaderBlock5000) {
    EXPECT_EQ(rawHeaders, "");
  }
  if (expect.requests >= 0) {
    EXPECT_EQ(server.Requests(), static_cast<size_t>(expect.requests));
  }
  ExpectWithinTheCap(memory.GrowthBytes());
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, FetchPageFaults,
    ::testing::ValuesIn(CasesWith({
        Case{"NeverAnswersUntilTheStallLimit",
             Fault::kNeverAnswers,
             {Body::kEmpty, Ending::kLoweredStall},
             20s},
        Case{"NeverAnswersUntilCancelled",
             Fault::kNeverAnswers,
             {Body::kEmpty, Ending::kCancel},
             10s},
        // Header bytes are no progress to the stall rule, however steadily they come.
        Case{"OneBytePerSecond",
             Fault::kOneBytePerSecond,
             {Body::kEmpty, Ending::kLoweredStall},
             20s},
        Case{"StallsMidBody", Fault::kStallsMidBody, {Body::kHalf, Ending::kLoweredStall}, 20s},
    })),
    testing::FaultCaseName());

// The text form ends at the first zero byte and keeps every other byte as it came.
TEST(FetchPageTextFaults, ContentArrivesAsBytesUpToTheFirstZero) {
  for (const Content content :
       {Content::kInvalidBytes, Content::kLoneLeadByteAtEnd, Content::kZeroBytes}) {
    const std::string page = PageOf(content);
    FaultServer server(Fault::kPage, page);
    EXPECT_EQ(FetchPageText(server.Url("/")), page.substr(0, page.find('\0')));
  }
}

// ---- FetchPageTimed ----

constexpr int kShortLimit = 2;

class FetchPageTimedFaults : public testing::FaultCaseTest<Outcome> {
 protected:
  void TearDown() override {
    EXPECT_TRUE(testing::TimedWorkersFinishWithin(testing::Scaled(10s)));
    ClearCookieStore();  // the fault pages set a cookie in the process store
  }
};

TEST_P(FetchPageTimedFaults, Outcome) {
  const Case& c = GetParam();
  const Outcome& expect = c.outcome;
  const std::string page = PageOf(c.content);
  FaultServer server(c.fault, page);
  const testing::PeakMemory memory;
  const bool limited = expect.body == Body::kTimeout;

  Text rawHeaders = "untouched";
  const auto begin = Clock::now();
  const Bytes body =
      FetchPageTimed(server.HttpUrl("/page"),
                     {.timeoutSeconds = limited ? kShortLimit : 60, .rawHeaders = &rawHeaders});
  const auto took = Clock::now() - begin;

  const std::string expected = Expected(expect.body, page);
  EXPECT_EQ(body.size(), expected.size());
  EXPECT_TRUE(body == expected);
  ExpectWithinTheBound(took);
  if (limited) {
    EXPECT_GE(took, std::chrono::seconds(kShortLimit));
    EXPECT_EQ(rawHeaders, "untouched");
    // The abandoned worker stops reading and lets go of its connection.
    EXPECT_TRUE(server.WaitForClientCloses(1, 10s));
  }
  // Both header blocks are too long for the timed form to read.
  if (c.fault == Fault::kHeaderBlock5000 || c.fault == Fault::kHeaderBlock2048) {
    EXPECT_EQ(rawHeaders, "");
  }
  if (expect.requests >= 0) {
    EXPECT_EQ(server.Requests(), static_cast<size_t>(expect.requests));
  }
  ExpectWithinTheCap(memory.GrowthBytes());
}

INSTANTIATE_TEST_SUITE_P(
    FaultMatrix, FetchPageTimedFaults,
    ::testing::ValuesIn(CasesWith({
        Case{"NeverAnswers", Fault::kNeverAnswers, {Body::kTimeout}, 10s},
        Case{"OneBytePerSecond", Fault::kOneBytePerSecond, {Body::kTimeout}, 10s},
        Case{"StallsMidBody", Fault::kStallsMidBody, {Body::kTimeout}, 10s},
    })),
    testing::FaultCaseName());

}  // namespace
}  // namespace harvester
