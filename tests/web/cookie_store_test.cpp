/*
 * Checks the cookie store through the lines it gives out, in curl's cookie-file format: domain,
 * subdomain flag, path, secure flag, expiry in seconds, name and value, parted by tabs.
 * StoreCookie adds, replaces or removes one cookie, and UpdateCookieStore merges in what a request
 * changed. The store outlives a single test, so the fixture empties it before and after.
 */
#include "web/cookie_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harvester {
namespace {

class CookieStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearCookieStore(); }
  void TearDown() override { ClearCookieStore(); }
};

TEST_F(CookieStoreTest, StoredCookieBecomesOneCurlLine) {
  struct Case {
    std::string url;
    std::string name;
    std::string data;
    std::string line;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"http://www.Example.com", "a", "1", "www.example.com\tFALSE\t/\tFALSE\t0\ta\t1"},
      {"http://www.example.com", "b", "2; Path=/news; Secure; HttpOnly",
       "#HttpOnly_www.example.com\tFALSE\t/news\tTRUE\t0\tb\t2"},
      {"http://www.example.com", "c", "3; domain=.example.com",
       ".example.com\tTRUE\t/\tFALSE\t0\tc\t3"},
      {"http://www.example.com", "d", "4; expires=Fri, 01 Jan 2100 00:00:00 GMT",
       "www.example.com\tFALSE\t/\tFALSE\t4102444800\td\t4"},
      {"http://www.example.com", "e", "5; domain=other.org", ""},
      {"http://www.example.com", "f", "6; domain=com", ""},  // a single label is no site
      {"http://www.example.com", "g\th", "7", ""},
      {"http://www.example.com", "", "8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.data);
    // The store is emptied per case, so the lines hold this cookie alone and a refused one leaves
    // none.
    ClearCookieStore();
    EXPECT_EQ(StoreCookie(c.url, c.name, c.data), !c.line.empty());
    EXPECT_EQ(CookieStoreLines(),
              c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST_F(CookieStoreTest, SameCookieIsReplacedAndAnExpiryInThePastRemovesIt) {
  ASSERT_TRUE(StoreCookie("http://h.example", "sid", "1; path=/"));
  ASSERT_TRUE(
      StoreCookie("http://h.example", "sid", "2; path=/x"));  // another path: another cookie
  // Same name and path as the first, so it replaces that one in its place and its line stays ahead
  // of the one for /x.
  ASSERT_TRUE(StoreCookie("http://h.example", "sid", "3; path=/"));
  EXPECT_EQ(CookieStoreLines(),
            (std::vector<std::string>{"h.example\tFALSE\t/\tFALSE\t0\tsid\t3",
                                      "h.example\tFALSE\t/x\tFALSE\t0\tsid\t2"}));
  // With no path given, this address yields "/", so the cookie under "/" goes and the one under /x
  // needs its own call. A removal still returns true.
  ASSERT_TRUE(StoreCookie("http://h.example", "sid", "; max-age=0"));
  ASSERT_TRUE(
      StoreCookie("http://h.example", "sid", "; path=/x; expires=Thu, 01 Jan 1970 00:00:00 GMT"));
  EXPECT_TRUE(CookieStoreLines().empty());
}

TEST_F(CookieStoreTest, UpdateKeepsWhatOtherRequestsChangedMeanwhile) {
  const std::string a1 = "h\tFALSE\t/\tFALSE\t0\ta\t1";
  const std::string b1 = "h\tFALSE\t/\tFALSE\t0\tb\t1";
  ASSERT_TRUE(StoreCookie("http://h", "a", "1"));
  ASSERT_TRUE(StoreCookie("http://h", "b", "1"));
  const std::vector<std::string> loaded = CookieStoreLines();
  ASSERT_EQ(loaded, (std::vector<std::string>{a1, b1}));

  // Another request changes a while this one runs, sets c and drops b.
  ASSERT_TRUE(StoreCookie("http://h", "a", "5"));
  // The two lists are compared: a1 is in both, so this request left a alone and the stored 5
  // stays; b1 is gone from the second, so b is removed; c is new and is added.
  UpdateCookieStore(loaded, {a1, "h\tFALSE\t/\tFALSE\t0\tc\t1"});

  EXPECT_EQ(CookieStoreLines(), (std::vector<std::string>{"h\tFALSE\t/\tFALSE\t0\ta\t5",
                                                          "h\tFALSE\t/\tFALSE\t0\tc\t1"}));
}

}  // namespace
}  // namespace harvester
