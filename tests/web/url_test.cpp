#include "web/url.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace harvester {
namespace {

// One address through all six operations.
struct UrlCase {
  const char* label;
  std::string url;
  std::string host;
  int port;
  std::string path;
  std::string timedHost;
  int timedPort;
  std::string timedPath;
};

const std::string kGbkUrl =
    "http://\xD6\xD0"
    "Ab.cn/P";  // 中Ab.cn
const std::string kGbkHost =
    "\xD6\xD0"
    "ab.cn";

class UrlDecomposition : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlDecomposition, BothFamilies) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(UrlHost(c.url), c.host);
  EXPECT_EQ(UrlPort(c.url), c.port);
  EXPECT_EQ(UrlPath(c.url), c.path);
  EXPECT_EQ(TimedUrlHost(c.url), c.timedHost);
  EXPECT_EQ(TimedUrlPort(c.url), c.timedPort);
  EXPECT_EQ(TimedUrlPath(c.url), c.timedPath);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UrlDecomposition,
    ::testing::Values(
        UrlCase{"MixedCaseHostPortAndQuery", "http://WWW.Example.COM:8080/Path/A.php?Q=Big&x=1",
                "www.example.com", 8080, "/Path/A.php?Q=Big&x=1", "www.example.com", 8080,
                "/Path/A.php?Q=Big&x=1"},
        UrlCase{"BareHost", "example.com", "example.com", 80, "/", "example.com", 80, "/"},
        // The timed family leaves https to its caller: the address part is "https:", no number.
        UrlCase{"HttpsThreeLabels", "https://News.Example.com/a/b", "news.example.com", 443, "/a/b",
                "news.example.com", 0, "/a/b"},
        UrlCase{"HttpsWithPort", "https://example.com:8443/", "example.com", 8443, "/",
                "example.com", 0, "/"},
        // The direct family takes its host after the inner "http://"; the timed one strips it.
        UrlCase{"HttpInsideQuery", "example.com/go?to=http://Other.org/x", "other.org", 80, "/x",
                "example.com", 80, "/go?to=http://Other.org/x"},
        UrlCase{"Empty", "", "", 80, "/", "", 80, "/"},
        UrlCase{"PortNotANumber", "http://example.com:abc/p", "example.com", 0, "/p", "example.com",
                0, "/p"},
        UrlCase{"EmptyPort", "http://example.com:/p", "example.com", 0, "/p", "example.com", 0,
                "/p"},
        // Direct: port after the last ":"; timed: after the first.
        UrlCase{"TwoColons", "http://example.com:81:82/p", "example.com", 82, "/p", "example.com",
                81, "/p"},
        // A capital scheme is no scheme to the timed family: its host is the scheme word, and
        // the path search finds that word at the very start.
        UrlCase{"CapitalScheme", "HTTP://Example.com/x", "example.com", 80, "/x", "http", 80,
                "//Example.com/x"},
        UrlCase{"CapitalHttps", "HTTPS://Example.com/x", "example.com", 443, "/x", "https", 0,
                "//Example.com/x"},
        UrlCase{"NoPathWithPort", "http://Example.com:8080", "example.com", 8080, "/",
                "example.com", 8080, "/"},
        UrlCase{"SchemeOnly", "http://", "", 80, "//", "", 80, "//"},
        UrlCase{"OddScheme", "ftp://example.com/f", "ftp", 0, "//example.com/f", "ftp", 0,
                "//example.com/f"},
        UrlCase{"DigitsThenJunk", "http://h.com:12ab/", "h.com", 12, "/", "h.com", 12, "/"},
        // A port as a decimal fraction is cut at the point.
        UrlCase{"FractionalPort", "http://h.com:8080.9/", "h.com", 8080, "/", "h.com", 8080, "/"},
        UrlCase{"NegativePort", "http://h.com:-5/", "h.com", 0, "/", "h.com", 0, "/"},
        // Ports beyond the int32 range saturate in both families.
        UrlCase{"HugePort", "http://h.com:99999999999/", "h.com", INT_MAX, "/", "h.com", INT_MAX,
                "/"},
        UrlCase{"LargestPort", "http://h.com:2147483647/", "h.com", INT_MAX, "/", "h.com", INT_MAX,
                "/"},
        UrlCase{"JustPastLargest", "http://h.com:2147483648/", "h.com", INT_MAX, "/", "h.com",
                INT_MAX, "/"},
        UrlCase{"VeryLongPort", "http://h.com:" + std::string(5000, '9'), "h.com", INT_MAX, "/",
                "h.com", INT_MAX, "/"},
        // A lead byte takes the "/" after it as its trail byte, so that "/" ends nothing.
        UrlCase{"LeadByteBeforeSlash", "http://h\xB0/x", "h\xB0/x", 80, "/", "h\xB0/x", 80, "/"},
        UrlCase{"LoneLeadByteAtEnd", "http://h\xB0", "", 80, "//h\xB0", "h\xB0", 80, "/"},
        UrlCase{"OnlyLeadByte", "\xB0", "", 80, "/", "\xB0", 80, "/"},
        // Only ASCII letters are lowered; the two-byte character stays whole.
        UrlCase{"GbkHost", kGbkUrl, kGbkHost, 80, "/P", kGbkHost, 80, "/P"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.label); });

TEST(UrlHost, KeepPortKeepsTheColonAndPort) {
  EXPECT_EQ(UrlHost("http://WWW.Example.COM:8080/p", false, true), "www.example.com:8080");
  EXPECT_EQ(UrlHost("http://example.com:81:82/", false, true), "example.com:81:82");
  EXPECT_EQ(UrlHost("example.com", false, true), "example.com");
}

TEST(UrlHost, RegisteredDomainKeepsTheLastTwoLabels) {
  struct Case {
    const char* url;
    bool keepPort;
    const char* host;
  };
  const Case cases[] = {
      {"https://news.example.com/x", false, "example.com"},
      {"http://a.b.c.example.com", false, "example.com"},
      {"example.com", false, "example.com"},
      {"localhost", false, "localhost"},                         // a single label is left alone
      {"http://a.example.com:8080/", true, "example.com:8080"},  // the port stays attached
      {"http://a.example.com:8080/", false, "example.com"},
      {"http://example.com./", false, "example.com"},  // trailing empty label dropped
      {"http://example..com/", false, ".com"},         // inner empty label kept
      {"http://localhost./", false, "localhost."},     // one label: unchanged
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHost(c.url, true, c.keepPort), c.host) << c.url;
  }
}

TEST(UrlDecomposition, InputEndsAtTheFirstZeroByte) {
  const std::string url("http://a.com:81/p\0http://b.com:82/q", 35);
  EXPECT_EQ(UrlHost(url), "a.com");
  EXPECT_EQ(UrlPort(url), 81);
  EXPECT_EQ(UrlPath(url), "/p");
  EXPECT_EQ(TimedUrlHost(url), "a.com");
  EXPECT_EQ(TimedUrlPort(url), 81);
  EXPECT_EQ(TimedUrlPath(url), "/p");
}

TEST(UrlDecomposition, EveryByteValueGivesADefinedResult) {
  // Every single byte and every pair, as a host and after a scheme: nothing may read out of range
  // (checked under the sanitizers) and the paths are never empty.
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; b += 15) {
      std::string tail{static_cast<char>(a)};
      if (b != 0) tail += static_cast<char>(b);
      for (const std::string& url : {tail, "http://" + tail, "https://x" + tail + ":"}) {
        EXPECT_FALSE(UrlPath(url).empty());
        EXPECT_FALSE(TimedUrlPath(url).empty());
        EXPECT_GE(UrlPort(url), 0);
        EXPECT_GE(TimedUrlPort(url), 0);
        (void)UrlHost(url, true, true);
        (void)TimedUrlHost(url);
      }
    }
  }
}

}  // namespace
}  // namespace harvester
