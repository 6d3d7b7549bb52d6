/*
 * Checks the timed page request end to end: local servers record what arrives and answer with
 * canned replies, and the tests compare the exact header lines, the returned body and the output
 * texts. The tests share one process-wide cookie store, and a worker can still be finishing after
 * its call has returned, so the fixture empties the store before each test and waits for the
 * workers after it. Servers that answer late drive the time limit, the event callback and the stop
 * token, while refused or redirected addresses drive the failure results.
 */
#include "web/fetch_page_timed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/recording_server.h"
#include "tests/common/refused_port.h"
#include "tests/common/timed_workers.h"
#include "text/codepage.h"
#include "web/cookie_store.h"
#include "web/fetch_page.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;
using testing::RecordingServer;
using testing::ServerConnection;

// The last two characters, the line's CR LF, are cut off because recorded header lines are
// compared without their line ends. The raw comparison adds them back.
const std::string kAccept(kTimedAcceptLine.substr(0, kTimedAcceptLine.size() - 2));
const std::string kAgent = "User-Agent: " + std::string(kTimedUserAgent);

// Answers after a delay, or when the server stops.
RecordingServer::Handler SlowReply(std::chrono::milliseconds delay, std::string body) {
  // Both values are captured by copy, since the handler runs after this function has returned. The
  // wait ends early if the client closes first, so a long delay does not hold up a test whose
  // request was given up.
  return [delay, body](const RecordedRequest&, ServerConnection& connection) {
    connection.WaitForPeerClose(delay);
    connection.Send(HttpReply(200, body));
  };
}

// The cookies of the last request's Cookie header; curl orders them by its own rules.
std::set<std::string> CookiesSent(const RecordingServer& server) {
  std::set<std::string> cookies;
  const std::string header = server.Requests().back().Header("Cookie");
  // For "sid=abc; lang=zh" the first end is 7 and start moves to 9. No separator follows, so end
  // becomes the length, 16, and start becomes 18, which ends the loop. An empty header gives an
  // empty set.
  for (size_t start = 0; start < header.size();) {
    size_t end = header.find("; ", start);
    if (end == std::string::npos) end = header.size();
    cookies.insert(header.substr(start, end - start));
    start = end + 2;
  }
  return cookies;
}

class FetchPageTimedTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearCookieStore(); }
  void TearDown() override {
    // The wait must come before the clearing: a worker still running could store a cookie
    // afterwards and leak it into the next test.
    EXPECT_TRUE(testing::TimedWorkersFinishWithin(10s));
    ClearCookieStore();
  }
};

TEST_F(FetchPageTimedTest, DefaultGetSendsTheWorkersOwnHeaders) {
  RecordingServer server(HttpReply(200, "counter"));
  const std::string url = server.Url("/count.asp?id=7");
  // Without a scheme the address is taken as http.
  for (const std::string& passed : {url, url.substr(7)}) {
    SCOPED_TRACE(passed);
    EXPECT_EQ(FetchPageTimed(passed), "counter");
    EXPECT_EQ(server.Requests().back().raw,
              "GET /count.asp?id=7 HTTP/1.1\r\n"
              "Host: " +
                  server.HostPort() + "\r\n" + kAgent + "\r\n" + kAccept +
                  "\r\n"
                  "Referer: " +
                  url +
                  "\r\n"
                  "Accept-Language: zh-cn\r\n"
                  "\r\n");
  }
}

TEST_F(FetchPageTimedTest, CallerHeadersSuppressDefaultsIgnoringCase) {
  RecordingServer server(HttpReply(200, "ok"));
  const std::string url = server.Url("/h");
  const std::string referer = "Referer: " + url;
  struct Case {
    std::string headers;
    std::vector<std::string> expected;
  };
  // The expected order is agent, caller's lines, then the remaining defaults. "RefererNo" shows
  // two rules at once: it holds "Referer" and so suppresses that default, yet it has no colon and
  // is not sent itself.
  const std::vector<Case> cases = {
      // "Accept-Language" holds "Accept": no Accept line either.
      {"Accept-Language: en\r\n", {kAgent, "Accept-Language: en", referer}},
      {"RefererNo\r\nX-A: 1\r\n", {kAgent, "X-A: 1", kAccept, "Accept-Language: zh-cn"}},
      {"referer: mine\r\n", {kAgent, "referer: mine", kAccept, "Accept-Language: zh-cn"}},
      // An empty value is sent empty (curl alone would drop the line).
      {"Referer:\r\n", {kAgent, "Referer:", kAccept, "Accept-Language: zh-cn"}},
      // A last line without CR LF is joined to the first default line.
      {"X-A: 1", {kAgent, "X-A: 1" + kAccept, referer, "Accept-Language: zh-cn"}},
      {"user-agent: Bot/1\r\n", {"user-agent: Bot/1", kAccept, referer, "Accept-Language: zh-cn"}},
      // "User-Agent:" inside another line names the agent.
      {"X-Note: User-Agent: Bot/2\r\n",
       {"User-Agent: Bot/2", "X-Note: User-Agent: Bot/2", kAccept, referer,
        "Accept-Language: zh-cn"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].headers);
    EXPECT_EQ(FetchPageTimed(url, {.headers = cases[i].headers}), "ok");
    // One request per case keeps index i in step with the recordings. The assertion stops the test
    // before a missing request could be indexed.
    ASSERT_EQ(server.Requests().size(), i + 1);
    EXPECT_EQ(server.Requests()[i].LinesWithoutHost(), cases[i].expected);
  }
}

TEST_F(FetchPageTimedTest, PostCarriesTypeLengthAndCookieOnce) {
  RecordingServer server(HttpReply(200, "posted"));
  const std::string url = server.Url("/vote");
  struct Case {
    Bytes body;
    Text cookies;
    std::vector<std::string> expected;
  };
  // 3 << 19 is 1,572,864 bytes. Because whole line lists are compared, an Expect line added for
  // this body would fail the case.
  const std::string big(3 << 19, 'k');  // large enough for curl to ask to continue
  const std::vector<Case> cases = {
      {"a=1&b=2",
       "c=3",
       {kAgent, kAccept, "Referer: " + url, "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 7", "Cookie: c=3"}},
      {big,
       "",
       {kAgent, kAccept, "Referer: " + url, "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
        "Content-Length: " + std::to_string(big.size())}},
      // No body: no type, and the client's own zero length.
      {"", "", {kAgent, kAccept, "Referer: " + url, "Accept-Language: zh-cn", "Content-Length: 0"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(
        FetchPageTimed(url, {.method = 1, .bodyBytes = cases[i].body, .cookies = cases[i].cookies}),
        "posted");
    ASSERT_EQ(server.Requests().size(), i + 1);
    const RecordedRequest request = server.Requests()[i];
    EXPECT_EQ(request.requestLine, "POST /vote HTTP/1.1");
    EXPECT_EQ(request.body, cases[i].body);
    // Comparing the full list also catches a second Content-Length, Content-Type or Cookie line,
    // which looking up single headers could miss.
    EXPECT_EQ(request.LinesWithoutHost(), cases[i].expected);
  }
}

TEST_F(FetchPageTimedTest, ProcessCookieStoreIsSharedBetweenTimedRequestsOnly) {
  RecordingServer server([](const RecordedRequest& request, ServerConnection& connection) {
    // The space after the path makes the match exact, so "/login2" would fall through to the plain
    // page.
    if (request.requestLine.starts_with("GET /login ")) {
      connection.Send(
          HttpReply(200, "in", "Set-Cookie: sid=abc; path=/\r\nset-cookie: lang=zh; path=/\r\n"));
    } else if (request.requestLine.starts_with("GET /own ")) {
      connection.Send(HttpReply(200, "own", "Set-Cookie: extra=9; path=/\r\n"));
    } else if (request.requestLine.starts_with("GET /logout ")) {
      connection.Send(HttpReply(
          200, "out", "Set-Cookie: sid=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/\r\n"));
    } else {
      connection.Send(HttpReply(200, "page"));
    }
  });

  Text newCookies, rawHeaders;
  EXPECT_EQ(
      FetchPageTimed(server.Url("/login"), {.rawHeaders = &rawHeaders, .newCookies = &newCookies}),
      "in");
  // The second cookie arrived under a lower-case "set-cookie", so the header name is matched here
  // without regard to case.
  EXPECT_EQ(newCookies, "sid=abc;lang=zh;");
  EXPECT_TRUE(rawHeaders.starts_with("HTTP/1.1 200 OK\r\n"));

  EXPECT_EQ(FetchPageTimed(server.Url("/next")), "page");
  EXPECT_EQ(CookiesSent(server), (std::set<std::string>{"sid=abc", "lang=zh"}));

  // A cookie text of its own: the store is not sent, yet what arrives is stored.
  EXPECT_EQ(FetchPageTimed(server.Url("/own"), {.cookies = "mine=1"}), "own");
  EXPECT_EQ(server.Requests().back().HeaderCount("Cookie"), 1);
  EXPECT_EQ(server.Requests().back().Header("Cookie"), "mine=1");

  // The store still holds cookies at this point, so a request without a Cookie header shows that
  // the direct form does not read it.
  EXPECT_EQ(FetchPage(server.Url("/direct")), "page");
  EXPECT_EQ(server.Requests().back().HeaderCount("Cookie"), 0);

  EXPECT_EQ(FetchPageTimed(server.Url("/logout")), "out");
  EXPECT_EQ(FetchPageTimed(server.Url("/after")), "page");
  // The past expiry date removed sid from the store, and lang was left alone. extra=9 came from
  // the "/own" reply, which proves that a request sending its own cookie text still stores what it
  // receives.
  EXPECT_EQ(CookiesSent(server), (std::set<std::string>{"lang=zh", "extra=9"}));
}

TEST_F(FetchPageTimedTest, RedirectsAndTheHeaderBlockLimit) {
  RecordingServer server([](const RecordedRequest& request, ServerConnection& connection) {
    if (request.requestLine.starts_with("GET /start ")) {
      connection.Send(HttpReply(302, "moved", "Location: /final\r\nSet-Cookie: hop=1; path=/\r\n"));
    } else {
      connection.Send(HttpReply(200, "arrived", "Set-Cookie: end=2; path=/\r\n"));
    }
  });
  // When the redirect is followed, only the final reply's cookie is reported, and hop=1 does not
  // appear. Without following, the 302 reply is the result and its cookie is the one given.
  Text newCookies;
  EXPECT_EQ(FetchPageTimed(server.Url("/start"), {.newCookies = &newCookies}), "arrived");
  EXPECT_EQ(newCookies, "end=2;");
  EXPECT_EQ(
      FetchPageTimed(server.Url("/start"), {.newCookies = &newCookies, .followRedirects = false}),
      "moved");
  EXPECT_EQ(newCookies, "hop=1;");

  // The limit itself is already too long: a block one byte shorter is the largest that is read.
  for (const size_t blockSize : {kTimedHeaderBlockLimit - 1, kTimedHeaderBlockLimit}) {
    SCOPED_TRACE(blockSize);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: a=1; path=/\r\nX-Pad: ";
    // The 4 leaves room for the closing CR LF CR LF, so the finished head is exactly blockSize
    // bytes long.
    head += std::string(blockSize - head.size() - 4, 'p') + "\r\n\r\n";
    RecordingServer padded(head + "ok");
    Text rawHeaders = "x";
    // The preset "x" tells a cleared output from an untouched one: an unreadable block empties
    // both texts, while the body still arrives.
    newCookies = "x";
    EXPECT_EQ(
        FetchPageTimed(padded.Url("/"), {.rawHeaders = &rawHeaders, .newCookies = &newCookies}),
        "ok");
    const bool readable = blockSize < kTimedHeaderBlockLimit;
    EXPECT_EQ(rawHeaders, readable ? head : "");
    EXPECT_EQ(newCookies, readable ? "a=1;" : "");
  }
}

TEST_F(FetchPageTimedTest, ConversionsApplyToTheBodyOnly) {
  struct Case {
    int conversion;
    std::string body;
    Text expected;
  };
  // Cases 0 and 2 receive the same two bytes, so only the conversion number makes their results
  // differ.
  const std::vector<Case> cases = {
      {0, "\xC5\xE9", "\xC5\xE9"},
      {1, "\xE7\xAE\x80\xE4\xBD\x93", Gbk("简体")},
      {2, "\xC5\xE9", Gbk("体")},  // Big5 "體", simplified
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conversion);
    // The outputs stay as they arrived.
    RecordingServer server(
        HttpReply(200, c.body, "Set-Cookie: k=\xE7\xAE\x80\xE4\xBD\x93; path=/\r\n"));
    Text newCookies;
    EXPECT_EQ(
        FetchPageTimed(server.Url("/"), {.conversion = c.conversion, .newCookies = &newCookies}),
        c.expected);
    // The cookie value has the same bytes as the body of case 1. There the body is converted and
    // the cookie is not.
    EXPECT_EQ(newCookies, "k=\xE7\xAE\x80\xE4\xBD\x93;");
  }
}

TEST_F(FetchPageTimedTest, ZeroLimitAlwaysGivesTheTimeoutTextUnconverted) {
  RecordingServer server(HttpReply(200, "fast", "Set-Cookie: a=1; path=/\r\n"));
  for (const int conversion : {0, 1, 2}) {
    SCOPED_TRACE(conversion);
    // A zero limit gives the timeout text even though this server answers at once, and the outputs
    // keep their values instead of being cleared. They live for one pass only, so nothing may
    // write to them after the call returns.
    Text rawHeaders = "untouched", newCookies = "untouched";
    EXPECT_EQ(FetchPageTimed(server.Url("/"), {.timeoutSeconds = 0,
                                               .rawHeaders = &rawHeaders,
                                               .conversion = conversion,
                                               .newCookies = &newCookies}),
              TimeoutBody);
    EXPECT_EQ(rawHeaders, "untouched");
    EXPECT_EQ(newCookies, "untouched");
  }
  EXPECT_EQ(TimeoutBody.size(), 94u);
}

TEST_F(FetchPageTimedTest, AbandonedWorkerStopsAndClosesItsConnection) {
  RecordingServer server(SlowReply(60s, "too late"));
  // A plain int is enough only as long as the callback runs on the calling thread.
  int events = 0;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(
      FetchPageTimed(server.Url("/"), {.timeoutSeconds = 1, .processEvents = [&] { ++events; }}),
      TimeoutBody);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 30s);  // the limit, not the server's delay, ended the wait
  EXPECT_GT(events, 1);    // the caller's events kept flowing during the wait
  // The server would hold the connection for 60 seconds, so a close seen within 10 must come from
  // the abandoned worker.
  EXPECT_TRUE(server.WaitForPeerCloses(1, 10s));
  EXPECT_TRUE(testing::TimedWorkersFinishWithin(10s));
}

TEST_F(FetchPageTimedTest, NestedCallFromTheEventCallback) {
  RecordingServer outer(SlowReply(300ms, "outer"));
  RecordingServer inner(HttpReply(200, "inner"));
  Bytes innerBody;
  int events = 0;
  const auto processEvents = [&] {
    // Only the first event starts the inner request, and the counter is raised before that call.
    // The outer reply's 300 ms delay gives the callback time to run while the outer request is
    // still waiting.
    if (events++ == 0) innerBody = FetchPageTimed(inner.Url("/"), {.processEvents = [] {}});
  };
  EXPECT_EQ(FetchPageTimed(outer.Url("/"), {.processEvents = processEvents}), "outer");
  EXPECT_EQ(innerBody, "inner");
  // More than one event means the outer wait went on calling back after the nested request had
  // returned.
  EXPECT_GT(events, 1);
}

TEST_F(FetchPageTimedTest, AStopEndsTheRequestBeforeTheLimit) {
  RecordingServer server(SlowReply(60s, "never"));
  std::stop_source cancel;
  // The call below blocks this thread, so the stop has to come from another one. Waiting for the
  // request first makes sure that a transfer in progress is stopped, not one that has yet to
  // start.
  std::thread canceller([&] {
    server.WaitForRequests(1, 10s);
    cancel.request_stop();
  });
  // A stop gives empty bytes, not the timeout text, so a caller can tell the two apart.
  EXPECT_EQ(FetchPageTimed(server.Url("/"), {.timeoutSeconds = 30, .stop = cancel.get_token()}),
            "");
  canceller.join();
  EXPECT_TRUE(server.WaitForPeerCloses(1, 10s));
}

TEST_F(FetchPageTimedTest, ProxyCarriesHttpRequests) {
  RecordingServer proxy(HttpReply(200, "via proxy"));
  // The .invalid domain is reserved and does not resolve, so the body can only have come through
  // the proxy. The full address in the request line is the form a proxy expects.
  EXPECT_EQ(FetchPageTimed("http://example.invalid/c?x=1", {.proxy = proxy.HostPort()}),
            "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].requestLine, "GET http://example.invalid/c?x=1 HTTP/1.1");
}

TEST_F(FetchPageTimedTest, HttpsGoesToPort443AndFailuresGiveEmptyBytes) {
  RecordingServer server(HttpReply(200, "plain"));
  const testing::RefusedPort closed;
  const std::vector<std::string> failing = {
      // Treated as https: TLS to port 443, never to the port written in the address.
      "https://" + server.HostPort() + "/",
      server.Url("/?next=https://elsewhere/"),
      closed.Root() + "/",
      "   ",
  };
  for (const std::string& url : failing) {
    SCOPED_TRACE(url);
    // Empty bytes rather than the timeout text mean that each failure must show itself within the
    // 20 seconds.
    EXPECT_EQ(FetchPageTimed(url, {.timeoutSeconds = 20}), "");
  }
  EXPECT_EQ(server.Requests().size(), 0u);
}

}  // namespace
}  // namespace harvester
