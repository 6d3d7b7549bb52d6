#include "web/fetch_page.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/recording_server.h"
#include "tests/common/refused_port.h"
#include "tests/common/sanitizer_time.h"
#include "tests/common/tls_server.h"
#include "text/codepage.h"
#include "web/cookie_store.h"
#include "web/fetch_page_timed.h"
#include "web/fetch_page_utf8.h"
#include "web/inner_address.h"

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;
using testing::RecordingServer;
using testing::ServerConnection;

constexpr std::string_view kFormType = "Content-Type: application/x-www-form-urlencoded";

TEST(FetchPage, DefaultGetSendsExactlyTheBuiltHeaderText) {
  RecordingServer server(HttpReply(200, "page body"));
  const std::string url = server.Url("/qqnews/list/?p=2");
  // A cookie in the process store must not reach the direct request. The store is left empty,
  // as the test found it, however the test ends.
  ClearCookieStore();
  const std::shared_ptr<void> emptied(nullptr, [](void*) { ClearCookieStore(); });
  ASSERT_TRUE(StoreCookie("http://127.0.0.1", "stored", "1; path=/"));
  std::string error = "stale";

  EXPECT_EQ(FetchPage(url, {.errorText = &error}), "page body");

  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].raw,
            "GET /qqnews/list/?p=2 HTTP/1.1\r\n"
            "Host: " +
                server.HostPort() +
                "\r\n"
                "User-Agent: " +
                std::string(kDirectUserAgent) +
                "\r\n"
                "Referer: " +
                url +
                "\r\n"
                "Accept: */*\r\n"
                "Accept-Language: zh-cn\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n"
                "\r\n");
  EXPECT_EQ(error, "");
}

TEST(FetchPage, CallerHeadersSuppressOnlyTheDefaultsTheyNameExactly) {
  RecordingServer server(HttpReply(200, "ok"));
  const std::string url = server.Url("/h");
  const std::string agent = "User-Agent: " + std::string(kDirectUserAgent);
  const std::string referer = "Referer: " + url;
  struct Case {
    std::string headers;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // "Accept-Language:" does not hold "Accept:", so the Accept default stays.
      {"Accept-Language: en-us",
       {agent, "Accept-Language: en-us", referer, "Accept: */*", std::string(kFormType)}},
      // Names are matched in their exact case: a lower-case referer adds to the default.
      {"referer: http://elsewhere/",
       {agent, "referer: http://elsewhere/", referer, "Accept: */*", "Accept-Language: zh-cn",
        std::string(kFormType)}},
      {"Referer: mine\r\nAccept: text/html\r\nAccept-Language: fr\r\nContent-Type: text/plain",
       {agent, "Referer: mine", "Accept: text/html", "Accept-Language: fr",
        "Content-Type: text/plain"}},
      // The agent is read ignoring case; the caller's line then stands in for curl's own.
      {"X-A: 1\r\nuser-agent: Probe/2\r\nX-B: 2",
       {"X-A: 1", "user-agent: Probe/2", "X-B: 2", referer, "Accept: */*", "Accept-Language: zh-cn",
        std::string(kFormType)}},
      // "User-Agent:" inside another line still names the agent...
      {"X-Note: User-Agent: Probe/3\r\nX-B: 2",
       {"User-Agent: Probe/3", "X-Note: User-Agent: Probe/3", "X-B: 2", referer, "Accept: */*",
        "Accept-Language: zh-cn", std::string(kFormType)}},
      // ...and with no CR LF after it, the agent is everything after the text's first colon.
      {"X-Note: User-Agent: Probe/4",
       {"User-Agent: User-Agent: Probe/4", "X-Note: User-Agent: Probe/4", referer, "Accept: */*",
        "Accept-Language: zh-cn", std::string(kFormType)}},
      // Empty lines send nothing.
      {"X-A: 1\r\n\r\nX-B: 2\r\n",
       {agent, "X-A: 1", "X-B: 2", referer, "Accept: */*", "Accept-Language: zh-cn",
        std::string(kFormType)}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].headers);
    EXPECT_EQ(FetchPage(url, {.headers = cases[i].headers}), "ok");
    ASSERT_EQ(server.Requests().size(), i + 1);
    EXPECT_EQ(server.Requests()[i].LinesWithoutHost(), cases[i].expected);
  }
}

// Every line of the header text goes on the wire as written, an empty value included (curl
// itself would read "Name:" as "remove this header"); a line without a colon is no header.
TEST(FetchPage, HeaderLinesWithEmptyValuesAreSentAsWritten) {
  RecordingServer server(HttpReply(200, "ok"));
  const std::string url = server.Url("/h");
  const std::string agent = "User-Agent: " + std::string(kDirectUserAgent);
  const std::string referer = "Referer: " + url;
  const std::string form(kFormType);
  struct Case {
    std::string headers;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"X-Empty:", {agent, "X-Empty:", referer, "Accept: */*", "Accept-Language: zh-cn", form}},
      {"X-Blank:  \t\r\nX-B: 2",
       {agent, "X-Blank:", "X-B: 2", referer, "Accept: */*", "Accept-Language: zh-cn", form}},
      // An empty Referer is sent empty rather than leaving the request without one.
      {"Referer:", {agent, "Referer:", "Accept: */*", "Accept-Language: zh-cn", form}},
      // An empty line of one of curl's own headers replaces it.
      {"Accept:", {agent, "Accept:", referer, "Accept-Language: zh-cn", form}},
      {"NoColon\r\nX-B: 2",
       {agent, "X-B: 2", referer, "Accept: */*", "Accept-Language: zh-cn", form}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].headers);
    EXPECT_EQ(FetchPage(url, {.headers = cases[i].headers}), "ok");
    ASSERT_EQ(server.Requests().size(), i + 1);
    EXPECT_EQ(server.Requests()[i].LinesWithoutHost(), cases[i].expected);
  }
}

// A host text is only ever a host: "@" never makes user information of what stands before it
// (curl would send that as a login), "?" and "#" never make a query or a fragment of the rest.
// curl refuses such a host, so nothing is sent, by either request form.
TEST(FetchPage, HostTextNeverTurnsIntoUserInformationQueryOrFragment) {
  RecordingServer server(HttpReply(200, "reached"));
  const std::string port = std::to_string(server.Port());
  for (const std::string host : {"x@127.0.0.1", "127.0.0.1?x", "127.0.0.1#x"}) {
    const std::string url = "http://" + host + ":" + port + "/p";
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_EQ(FetchPage(url, {.errorText = &error}), "");
    EXPECT_NE(error.find("malformed address"), std::string::npos) << error;
    EXPECT_EQ(FetchPageTimed(url, {.timeoutSeconds = 10}), "");
  }
  EXPECT_TRUE(server.Requests().empty());
  // The same port with a plain host is reached, so the refusals above were the host's.
  EXPECT_EQ(FetchPage(server.Url("/p")), "reached");
}

TEST(FetchPage, PostSendsTheBodyWithOneLengthAndNoExpect) {
  RecordingServer server(HttpReply(200, "posted"));
  struct Case {
    Text bodyText;
    Bytes bodyBytes;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"a=1&b=%E4", "", "a=1&b=%E4"},
      {"ignored", std::string("x\0y", 3), std::string("x\0y", 3)},
      {"", "", ""},
      // Large enough for curl to ask the server to continue first, unless told not to.
      {std::string(3 << 19, 'k'), "", std::string(3 << 19, 'k')},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(
        FetchPage(server.Url("/form"),
                  {.method = 1, .bodyText = cases[i].bodyText, .bodyBytes = cases[i].bodyBytes}),
        "posted");
    ASSERT_EQ(server.Requests().size(), i + 1);
    const RecordedRequest request = server.Requests()[i];
    EXPECT_EQ(request.requestLine, "POST /form HTTP/1.1");
    EXPECT_EQ(request.body, cases[i].sent);
    EXPECT_EQ(request.HeaderCount("Content-Length"), 1);
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(cases[i].sent.size()));
    EXPECT_EQ(request.HeaderCount("Content-Type"), 1);
    EXPECT_EQ(request.HeaderCount("Expect"), 0);
  }
}

// "/start" redirects to "/final"; both set a cookie.
RecordingServer::Handler RedirectingSite() {
  return [](const RecordedRequest& request, ServerConnection& connection) {
    if (request.requestLine.starts_with("GET /start ")) {
      connection.Send(HttpReply(302, "moved", "Location: /final\r\nSet-Cookie: hop=1; path=/\r\n"));
    } else {
      connection.Send(HttpReply(200, "arrived", "Set-Cookie: end=2; path=/\r\n"));
    }
  };
}

TEST(FetchPage, FollowedRedirectReportsOnlyTheFinalResponse) {
  RecordingServer server(RedirectingSite());
  Text location, newCookies, rawHeaders;
  EXPECT_EQ(
      FetchPage(server.Url("/start"),
                {.newCookies = &newCookies, .location = &location, .rawHeaders = &rawHeaders}),
      "arrived");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].requestLine, "GET /final HTTP/1.1");
  EXPECT_TRUE(rawHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << rawHeaders;
  EXPECT_TRUE(rawHeaders.ends_with("Set-Cookie: end=2; path=/\r\n\r\n")) << rawHeaders;
  EXPECT_EQ(newCookies, "end=2;");
  EXPECT_EQ(location, rawHeaders);  // no Location line: the whole block
}

TEST(FetchPage, NoRedirectReturnsTheRedirectResponseItself) {
  RecordingServer server(RedirectingSite());
  Text location, newCookies;
  EXPECT_EQ(FetchPage(server.Url("/start"),
                      {.newCookies = &newCookies, .location = &location, .noRedirect = true}),
            "moved");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(location, "/final");
  EXPECT_EQ(newCookies, "hop=1;");
}

TEST(FetchPage, RedirectsStopAtOtherSchemesAndAfterTwenty) {
  struct Case {
    std::string location;
    size_t requests;
  };
  const std::vector<Case> cases = {
      {"file:///etc/hostname", 1},
      {"ftp://127.0.0.1/x", 1},
      {"/again", 1 + kMaxRedirects},  // a loop: the 21st redirect is refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    RecordingServer server(HttpReply(302, "redirect body", "Location: " + c.location + "\r\n"));
    std::string error;
    EXPECT_EQ(FetchPage(server.Url("/again"), {.errorText = &error}), "");
    EXPECT_NE(error, "");
    EXPECT_EQ(server.Requests().size(), c.requests);
  }
}

// A public site may not redirect to the user's own machine or network; a source that is there
// itself may. The first server counts as public here (its port is made so for the test).
TEST(FetchPage, RedirectFromAPublicAddressToAnInnerOneIsRefused) {
  RecordingServer inner(HttpReply(200, "inner service"));
  RecordingServer site(HttpReply(302, "moved", "Location: " + inner.Url("/admin") + "\r\n"));
  SetPublicLoopbackPortForTesting(site.Port());
  std::string error;
  const Bytes refused = FetchPage(site.Url("/start"), {.errorText = &error});
  const Bytes timed = FetchPageTimed(site.Url("/start"), {.timeoutSeconds = 10});
  SetPublicLoopbackPortForTesting(0);
  EXPECT_EQ(refused, "");
  EXPECT_EQ(error,
            "redirect from a public address to 127.0.0.1 refused (a loopback, link-local or "
            "private address)");
  EXPECT_EQ(timed, "");
  EXPECT_TRUE(inner.Requests().empty());

  // The same redirect from a loopback source is followed.
  EXPECT_EQ(FetchPage(site.Url("/start"), {.errorText = &error}), "inner service");
  EXPECT_EQ(error, "");
  EXPECT_EQ(inner.Requests().size(), 1u);
}

TEST(InnerAddress, LoopbackLinkLocalPrivateAndUnspecified) {
  struct Case {
    const char* address;
    bool inner;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"0.0.0.0", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.0.1", false},
      {"192.168.1.1", true},
      {"169.254.169.254", true},
      {"192.169.0.1", false},
      {"8.8.8.8", false},
      {"100.64.0.1", false},
      {"::1", true},
      {"::", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"fc00::1", true},
      {"fd12::1", true},
      {"2001:db8::1", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::2", false},
  };
  for (const Case& c : cases) {
    std::uint8_t bytes[16] = {};
    const bool v6 = std::string_view(c.address).find(':') != std::string_view::npos;
    ASSERT_EQ(inet_pton(v6 ? AF_INET6 : AF_INET, c.address, bytes), 1) << c.address;
    EXPECT_EQ(IsInnerAddress(std::span<const std::uint8_t>(bytes, v6 ? 16 : 4)), c.inner)
        << c.address;
  }
  EXPECT_FALSE(IsInnerAddress({}));
}

TEST(FetchPage, HeaderBlockGivesLocationAndMergedCookies) {
  struct Case {
    std::string headers;  // header lines of a 200 response
    Text cookiesIn;
    Text newCookies;
    Text cookiesOut;
    Text location;  // "*": the whole raw block
  };
  const std::vector<Case> cases = {
      {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n", "", "a=1;b=2;", "a=1; b=2", "*"},
      {"Location: /l\r\nContent-Location: /c\r\n", "", "", "", "/c"},
      {"Set-Cookie: sid=deleted; path=/\r\n", "sid=abc; x=1", "sid=deleted;", "x=1", "*"},
      // No ";" after the cookie: an empty entry takes its place.
      {"Set-Cookie: c=3\r\n", "x=1", ";", "; x=1", "*"},
      // The header name is matched in its exact case.
      {"set-cookie: q=1; path=/\r\n", "", "", "", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RecordingServer server(HttpReply(200, "body", c.headers));
    Text cookies = c.cookiesIn;
    Text newCookies, location, rawHeaders;
    EXPECT_EQ(FetchPage(server.Url("/"), {.cookies = &cookies,
                                          .newCookies = &newCookies,
                                          .location = &location,
                                          .rawHeaders = &rawHeaders}),
              "body");
    EXPECT_EQ(server.Requests().at(0).Header("Cookie"), c.cookiesIn);
    EXPECT_EQ(newCookies, c.newCookies);
    EXPECT_EQ(cookies, c.cookiesOut);
    EXPECT_EQ(location, c.location == "*" ? rawHeaders : c.location);
    EXPECT_TRUE(rawHeaders.ends_with(c.headers + "\r\n"));
  }
}

TEST(FetchPage, HeaderBlockOfFiveThousandBytesIsNotRead) {
  for (const size_t blockSize : {kDirectHeaderBlockLimit - 1, kDirectHeaderBlockLimit}) {
    SCOPED_TRACE(blockSize);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: a=1; path=/\r\nX-Pad: ";
    head += std::string(blockSize - head.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(head.size(), blockSize);
    RecordingServer server(head + "ok");
    Text newCookies = "x", location = "x", rawHeaders = "x";
    EXPECT_EQ(
        FetchPage(server.Url("/"),
                  {.newCookies = &newCookies, .location = &location, .rawHeaders = &rawHeaders}),
        "ok");
    const bool readable = blockSize < kDirectHeaderBlockLimit;
    EXPECT_EQ(rawHeaders, readable ? head : "");
    EXPECT_EQ(location, readable ? head : "");
    EXPECT_EQ(newCookies, readable ? "a=1;" : "");
  }
}

TEST(FetchPage, ProxyCarriesHttpButNotHttps) {
  RecordingServer proxy(HttpReply(200, "via proxy"));
  EXPECT_EQ(FetchPage("http://example.invalid/path?q=1", {.proxy = proxy.HostPort()}), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].requestLine, "GET http://example.invalid/path?q=1 HTTP/1.1");
  EXPECT_EQ(proxy.Requests()[0].Header("Host"), "example.invalid");

  testing::TlsServer tls("secret");
  std::string error;
  EXPECT_EQ(FetchPage(tls.Url("/"), {.proxy = proxy.HostPort(), .errorText = &error}), "");
  EXPECT_EQ(proxy.Requests().size(), 1u);  // https went direct
  EXPECT_NE(error, "");
}

// A bare transfer with verification switched off, to show that the server itself answers.
std::string UnverifiedGet(const std::string& url) {
  std::string body;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(
      easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  return body;
}

TEST(FetchPage, SelfSignedCertificateIsRefused) {
  testing::TlsServer tls("secret");
  std::string error;
  EXPECT_EQ(FetchPage(tls.Url("/"), {.errorText = &error}), "");
  EXPECT_NE(error, "");
  EXPECT_EQ(tls.Requests(), 0);
  EXPECT_EQ(UnverifiedGet(tls.Url("/")), "secret");
  EXPECT_EQ(tls.Requests(), 1);
}

TEST(FetchPage, UnansweredRequestStillRewritesCookiesButUnopenedOneDoesNot) {
  const testing::RefusedPort closed;
  const std::string refused = closed.Root() + "/";
  Text cookies = "b = 2;b=3";
  Text location = "x";
  std::string error;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchPage(refused, {.cookies = &cookies, .location = &location, .errorText = &error}),
            "");
  // A refused connection fails at once rather than after the connect time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, testing::Scaled(10s));
  EXPECT_NE(error, "");
  EXPECT_EQ(cookies, "b=2");
  EXPECT_EQ(location, "");

  // No host: nothing can be opened, and the outputs keep their values.
  cookies = "b = 2;b=3";
  error.clear();
  EXPECT_EQ(FetchPage("http://", {.cookies = &cookies, .location = &location, .errorText = &error}),
            "");
  EXPECT_NE(error, "");
  EXPECT_EQ(cookies, "b = 2;b=3");
  EXPECT_EQ(location, "");
}

// Sends a header block, then count bytes of body, then closes.
RecordingServer::Handler StreamingReply(std::string head, size_t count) {
  return [head, count](const RecordedRequest&, ServerConnection& connection) {
    connection.Send(head);
    const std::string chunk(1 << 20, 'x');
    for (size_t left = count; left > 0;) {
      const size_t n = std::min(left, chunk.size());
      if (!connection.Send(std::string_view(chunk).substr(0, n))) break;
      left -= n;
    }
    connection.Close();
  };
}

TEST(FetchPage, FailedTransfersReturnWhatThePartialReadAllows) {
  const std::string closeDelimited = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string oversized =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n";
  struct Case {
    std::string name;
    RecordingServer::Handler handler;
    size_t bodySize;
    std::string error;  // "*": any non-empty text
  };
  const std::vector<Case> cases = {
      {"error status", StreamingReply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n", 4), 4,
       "HTTP 404"},
      {"cut short", StreamingReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 40), 40, "*"},
      {"at the size limit", StreamingReply(closeDelimited, kMaxBodyBytes), kMaxBodyBytes, ""},
      {"beyond the size limit", StreamingReply(closeDelimited, kMaxBodyBytes + 1), 0, "*"},
      {"announced beyond the limit", StreamingReply(oversized, 10), 0, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServer server(c.handler);
    std::string error;
    EXPECT_EQ(FetchPage(server.Url("/"), {.errorText = &error}).size(), c.bodySize);
    if (c.error == "*") {
      EXPECT_NE(error, "");
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(FetchPage, AStopAbortsATransferInProgress) {
  RecordingServer server([](const RecordedRequest&, ServerConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
    connection.WaitForPeerClose(60s);
  });
  std::stop_source cancel;
  std::thread canceller([&] {
    server.WaitForRequests(1, 10s);
    cancel.request_stop();
  });
  std::string error;
  EXPECT_EQ(FetchPage(server.Url("/"), {.stop = cancel.get_token(), .errorText = &error}), "");
  canceller.join();
  EXPECT_EQ(error, "transfer cancelled");
  EXPECT_TRUE(server.WaitForPeerCloses(1, 10s));
}

TEST(FetchPage, TextAndUtf8FormsConvertTheBody) {
  RecordingServer zero(HttpReply(200, std::string("ab\0cd", 5)));
  EXPECT_EQ(FetchPage(zero.Url("/")).size(), 5u);
  EXPECT_EQ(FetchPageText(zero.Url("/")), "ab");

  RecordingServer utf8(HttpReply(200, "\xE7\x89\x88\xE6\x9C\xAC 1.0", "Set-Cookie: v=1;\r\n"));
  Text newCookies;
  EXPECT_EQ(FetchPageUtf8(utf8.Url("/"), {.newCookies = &newCookies}), Gbk("版本 1.0"));
  EXPECT_EQ(newCookies, "v=1;");
  const testing::RefusedPort closed;
  const std::string refused = closed.Root() + "/";
  EXPECT_EQ(FetchPageUtf8(refused), "");
}

}  // namespace
}  // namespace harvester
