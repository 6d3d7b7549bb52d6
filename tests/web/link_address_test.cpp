#include "web/link_address.h"

#include <string>

#include <gtest/gtest.h>

namespace harvester {
namespace {

struct LinkCase {
  const char* label;
  std::string base;
  std::string link;
  std::string resolved;  // empty: the link is dropped
};

class LinkResolution : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkResolution, AsABrowser) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(ResolveLink(c.base, c.link), c.resolved);
}

const std::string kBase = "http://www.example.cn/a/b/list.html?page=2";

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkResolution,
    testing::Values(
        LinkCase{"RootRelative", kBase, "/qita/142503.html",
                 "http://www.example.cn/qita/142503.html"},
        LinkCase{"SameFolder", kBase, "c.html", "http://www.example.cn/a/b/c.html"},
        LinkCase{"ParentFolder", kBase, "../x.html", "http://www.example.cn/a/x.html"},
        LinkCase{"AboveTheRoot", kBase, "../../../x", "http://www.example.cn/x"},
        LinkCase{"SchemeRelative", kBase, "//cdn.example.org/x", "http://cdn.example.org/x"},
        LinkCase{"QueryOnly", kBase, "?page=3", "http://www.example.cn/a/b/list.html?page=3"},
        LinkCase{"AbsoluteHttpsKept", kBase, "https://other.cn/p?q=1", "https://other.cn/p?q=1"},
        LinkCase{"PortKept", "http://127.0.0.1:8080/list/", "item/1",
                 "http://127.0.0.1:8080/list/item/1"},
        LinkCase{"SurroundingSpaceTrimmed", kBase, "  /x.html\r\n", "http://www.example.cn/x.html"},
        LinkCase{"SpaceEncoded", kBase, "/a b.html", "http://www.example.cn/a%20b.html"},
        LinkCase{"Utf8PathEncoded", kBase, "/\xE4\xB8\xAD.html",
                 "http://www.example.cn/%e4%b8%ad.html"},
        LinkCase{"JavascriptDropped", kBase, "javascript:void(0)", ""},
        LinkCase{"MailtoDropped", kBase, "mailto:a@example.cn", ""},
        LinkCase{"FtpDropped", kBase, "ftp://example.cn/file", ""},
        LinkCase{"EmptyDropped", kBase, "", ""},
        LinkCase{"BaseNotHttp", "file:///tmp/page.html", "x.html", ""},
        LinkCase{"BaseNotAnAddress", "not an address", "/x", ""}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.label); });

// The resolver joins plain paths to the base itself; whatever the base and the link, it must
// give exactly what libcurl gives for every link.
TEST(LinkResolution, QuickPathsGiveWhatLibcurlGives) {
  const std::string bases[] = {
      kBase,
      "http://Host.EXAMPLE.cn:80/a/./b/../c/page.html?x=1#frag",
      "https://h.cn",
      "http://h.cn/dir/",
      "http://user:pw@h.cn:8080/a/b",
      "http://h.cn/a%20b/c d/e",
      "http://[::1]:8080/x/y",
      "http://h.cn/a/..",
      "http://h.cn/a/.",
      "http://h.cn//a//b",
      "HTTP://H.CN/A/B",
      "http://h.cn/\xE4\xB8\xAD/page",
      "http://h.cn?q",
  };
  const std::string links[] = {
      "/x",    "x",      "a/b.html", "/a/b/", "/",     "a",        "~u/x",        "./x", "../x",
      "a/./b", "a/../b", "//h2/x",   "/a//b", "a//b",  ".x",       "..x",         "x..", "...",
      "a/.",   "a/..",   "/.",       "/..",   "x?q",   "x#f",      "%41",         "a b", "-",
      "_",     "a:b",    "HTTP://x", " x/y ", "\tx\n", "A-Z_0.9~", "/Index.HTML",
  };
  for (const std::string& base : bases) {
    const LinkResolver resolver(base);
    for (const std::string& link : links) {
      EXPECT_EQ(resolver.Resolve(link), ResolveLinkThroughCurl(base, link))
          << "base " << base << ", link " << link;
    }
  }
}

TEST(HttpAddress, OnlyAbsoluteHttpOrHttpsWithAHost) {
  EXPECT_TRUE(IsHttpAddress("http://www.iqshw.com/"));
  EXPECT_TRUE(IsHttpAddress("https://127.0.0.1:8443/list?x=1"));
  EXPECT_FALSE(IsHttpAddress("ftp://www.iqshw.com/"));
  EXPECT_FALSE(IsHttpAddress("/qita/"));
  EXPECT_FALSE(IsHttpAddress("http://"));
  EXPECT_FALSE(IsHttpAddress("www.iqshw.com"));
  EXPECT_FALSE(IsHttpAddress(std::string("http://a.cn/\0x", 14)));
}

}  // namespace
}  // namespace harvester
