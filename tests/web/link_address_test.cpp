// Link resolution: every case a base and a reference with the address written out, RFC 3986
// section 5.4's examples first, then the corners of real pages.
#include "web/link_address.h"

#include <string>

#include <gtest/gtest.h>

namespace harvester {
namespace {

struct LinkCase {
  std::string base;
  std::string link;
  std::string resolved;  // empty: the link is dropped
};

class LinkResolution : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkResolution, AsRfc3986Section5Says) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(ResolveLink(c.base, c.link), c.resolved) << "base " << c.base << ", link " << c.link;
}

const std::string kRfcBase = "http://a/b/c/d;p?q";

// RFC 3986 section 5.4.1, "normal examples".
INSTANTIATE_TEST_SUITE_P(
    RfcNormal, LinkResolution,
    ::testing::Values(
        LinkCase{kRfcBase, "g:h", ""},  // the RFC gives "g:h": no http address, dropped
        LinkCase{kRfcBase, "g", "http://a/b/c/g"}, LinkCase{kRfcBase, "./g", "http://a/b/c/g"},
        LinkCase{kRfcBase, "g/", "http://a/b/c/g/"}, LinkCase{kRfcBase, "/g", "http://a/g"},
        LinkCase{kRfcBase, "//g", "http://g"}, LinkCase{kRfcBase, "?y", "http://a/b/c/d;p?y"},
        LinkCase{kRfcBase, "g?y", "http://a/b/c/g?y"},
        LinkCase{kRfcBase, "#s", "http://a/b/c/d;p?q#s"},
        LinkCase{kRfcBase, "g#s", "http://a/b/c/g#s"},
        LinkCase{kRfcBase, "g?y#s", "http://a/b/c/g?y#s"},
        LinkCase{kRfcBase, ";x", "http://a/b/c/;x"}, LinkCase{kRfcBase, "g;x", "http://a/b/c/g;x"},
        LinkCase{kRfcBase, "g;x?y#s", "http://a/b/c/g;x?y#s"},
        LinkCase{kRfcBase, "", ""},  // the RFC gives the base; an empty capture stays empty
        LinkCase{kRfcBase, ".", "http://a/b/c/"}, LinkCase{kRfcBase, "./", "http://a/b/c/"},
        LinkCase{kRfcBase, "..", "http://a/b/"}, LinkCase{kRfcBase, "../", "http://a/b/"},
        LinkCase{kRfcBase, "../g", "http://a/b/g"}, LinkCase{kRfcBase, "../..", "http://a/"},
        LinkCase{kRfcBase, "../../", "http://a/"}, LinkCase{kRfcBase, "../../g", "http://a/g"}));

// RFC 3986 section 5.4.2, "abnormal examples".
INSTANTIATE_TEST_SUITE_P(
    RfcAbnormal, LinkResolution,
    ::testing::Values(
        LinkCase{kRfcBase, "../../../g", "http://a/g"},
        LinkCase{kRfcBase, "../../../../g", "http://a/g"}, LinkCase{kRfcBase, "/./g", "http://a/g"},
        LinkCase{kRfcBase, "/../g", "http://a/g"}, LinkCase{kRfcBase, "g.", "http://a/b/c/g."},
        LinkCase{kRfcBase, ".g", "http://a/b/c/.g"}, LinkCase{kRfcBase, "g..", "http://a/b/c/g.."},
        LinkCase{kRfcBase, "..g", "http://a/b/c/..g"}, LinkCase{kRfcBase, "./../g", "http://a/b/g"},
        LinkCase{kRfcBase, "./g/.", "http://a/b/c/g/"},
        LinkCase{kRfcBase, "g/./h", "http://a/b/c/g/h"},
        LinkCase{kRfcBase, "g/../h", "http://a/b/c/h"},
        LinkCase{kRfcBase, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        LinkCase{kRfcBase, "g;x=1/../y", "http://a/b/c/y"},
        LinkCase{kRfcBase, "g?y/./x", "http://a/b/c/g?y/./x"},
        LinkCase{kRfcBase, "g?y/../x", "http://a/b/c/g?y/../x"},
        LinkCase{kRfcBase, "g#s/./x", "http://a/b/c/g#s/./x"},
        LinkCase{kRfcBase, "g#s/../x", "http://a/b/c/g#s/../x"},
        // The backward-compatible reading the RFC allows (strict: "http:g").
        LinkCase{kRfcBase, "http:g", "http://a/b/c/g"}));

const std::string kBase = "http://www.example.cn/a/b/list.html?page=2";
const std::string kPage = "http://www.example.cn/dir/page.html?id=7";

// What real pages hold: the corners met in the differential check against the RFC, and the
// links that are dropped.
INSTANTIATE_TEST_SUITE_P(
    Pages, LinkResolution,
    ::testing::Values(
        LinkCase{kBase, "/qita/142503.html", "http://www.example.cn/qita/142503.html"},
        LinkCase{kBase, "c.html", "http://www.example.cn/a/b/c.html"},
        LinkCase{kBase, "../../../x", "http://www.example.cn/x"},
        LinkCase{kBase, "//cdn.example.org/x", "http://cdn.example.org/x"},
        LinkCase{kBase, "https://other.cn/p?q=1", "https://other.cn/p?q=1"},
        LinkCase{"http://127.0.0.1:8080/list/", "item/1", "http://127.0.0.1:8080/list/item/1"},
        // An IPv6 literal comes back written in full (the same address).
        LinkCase{"http://[::1]:8080/x/y", "z",
                 "http://[0000:0000:0000:0000:0000:0000:0000:0001]:8080/x/z"},
        LinkCase{kPage, "//User:Pw@Example.CN:81/p", "http://User:Pw@example.cn:81/p"},
        LinkCase{kBase, "  /x.html\r\n", "http://www.example.cn/x.html"},
        // A fragment alone keeps the page's name and query.
        LinkCase{kPage, "#top", "http://www.example.cn/dir/page.html?id=7#top"},
        LinkCase{"http://h.cn/a/./b/../c/p.html?x=1#old", "#new",
                 "http://h.cn/a/./b/../c/p.html?x=1#new"},
        // A space is %20 wherever it stands, in the query too.
        LinkCase{kPage, "?q=a b", "http://www.example.cn/dir/page.html?q=a%20b"},
        LinkCase{kBase, "/a b.html", "http://www.example.cn/a%20b.html"},
        // "http:/x" on an http page names a path of this host; on another scheme, no host.
        LinkCase{kPage, "http:/x", "http://www.example.cn/x"}, LinkCase{kPage, "https:/x", ""},
        // Non-ASCII bytes are percent-encoded in upper case, in the host too.
        LinkCase{kBase, "/\xE4\xB8\xAD.html", "http://www.example.cn/%E4%B8%AD.html"},
        LinkCase{kBase, "http://\xE4\xB8\xAD\xE6\x96\x87.cn/x", "http://%E4%B8%AD%E6%96%87.cn/x"},
        // Bytes that may not stand in an address are encoded; valid triplets stay as written.
        LinkCase{kPage, "?a[]=1&b=\"c\"",
                 "http://www.example.cn/dir/page.html?a%5B%5D=1&b=%22c%22"},
        LinkCase{kPage, "100%.html?x=%41", "http://www.example.cn/dir/100%25.html?x=%41"},
        LinkCase{kPage, "a#b#c", "http://www.example.cn/dir/a#b%23c"},
        LinkCase{kPage, "/a\tb\nc", "http://www.example.cn/abc"},
        LinkCase{kPage, "HTTP://Example.CN/A", "http://example.cn/A"},
        LinkCase{kBase, "javascript:void(0)", ""}, LinkCase{kBase, "mailto:a@example.cn", ""},
        LinkCase{kBase, "ftp://example.cn/file", ""}, LinkCase{kBase, "http:///x", ""},
        LinkCase{"file:///tmp/page.html", "x.html", ""}, LinkCase{"not an address", "/x", ""}));

TEST(LinkResolution, OneResolverServesManyLinks) {
  const LinkResolver resolver(kPage);
  EXPECT_EQ(resolver.Resolve("x"), "http://www.example.cn/dir/x");
  EXPECT_EQ(resolver.Resolve("#f"), "http://www.example.cn/dir/page.html?id=7#f");
  EXPECT_EQ(resolver.Resolve(std::string("x\0y", 3)), "");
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
