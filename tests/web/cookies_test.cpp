#include "web/cookies.h"

#include <string>

#include <gtest/gtest.h>

namespace harvester {
namespace {

struct MergeCase {
  const char* label;
  std::string cookies;
  std::string newCookies;
  std::string merged;
  std::string newCookiesAfter;  // the received text as stored back, spaces removed
};

class MergeCookiesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, MergesAndStoresBack) {
  const MergeCase& c = GetParam();
  Text cookies = c.cookies;
  Text newCookies = c.newCookies;
  EXPECT_EQ(MergeCookies(cookies, newCookies), c.merged);
  EXPECT_EQ(cookies, c.merged);
  EXPECT_EQ(newCookies, c.newCookiesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTest,
    ::testing::Values(
        MergeCase{"ReceivedFirstOldKeptByName", "a=1; b=2", "b=3;", "b=3; a=1", "b=3;"},
        MergeCase{"DeletedDropsAndHidesOld", "sid=abc; x=1", "sid=deleted;", "x=1", "sid=deleted;"},
        MergeCase{"BothEmpty", "", "", "", ""}, MergeCase{"OnlyOld", "a=1", "", "a=1", ""},
        MergeCase{"OldRepeatedNameKeepsFirst", "a=1;a=2", "", "a=1", ""},
        MergeCase{"NewSameNameBothStay", "", "a=1;a=2;", "a=1; a=2", "a=1;a=2;"},
        MergeCase{"NewExactRepeatOnce", "", "a=1;a=1;", "a=1", "a=1;a=1;"},
        MergeCase{"NewWithoutTrailingSeparator", "c=3", "a=1;b=2", "a=1; b=2; c=3", "a=1;b=2"},
        MergeCase{"SpacesRemovedEverywhere", "name=two words", " x = 1 ;", "x=1; name=twowords",
                  "x=1;"},
        MergeCase{"FullWidthSpacesRemoved", "a=\xA1\xA1one\xA1\xA1two", "", "a=onetwo", ""},
        // 0x20 as the trail byte of a two-byte character is not a space.
        MergeCase{"TrailByteSpaceKept", "a=\xB0 b", "", "a=\xB0 b", ""},
        MergeCase{"TabsAreNotSpaces", "a=\t1", "", "a=\t1", ""},
        // A received line without ";" gives an empty entry, which leads the result.
        MergeCase{"EmptyNewEntryLeads", "x=1", ";", "; x=1", ";"},
        MergeCase{"EmptyNewEntryHidesOldEmpty", ";x=1;;y=2", ";", "; x=1; y=2", ";"},
        MergeCase{"EntryWithoutEqualsIsAName", "flag; a=1", "flag=on;", "flag=on; a=1", "flag=on;"},
        MergeCase{"NewFlagHidesOldValue", "flag=1; a=2", "flag;", "flag; a=2", "flag;"},
        MergeCase{"NamesMatchCase", "SID=1", "sid=2;", "sid=2; SID=1", "sid=2;"},
        // Exactly "=deleted" at the end drops an entry; shorter or other endings stay.
        MergeCase{"DeletedSuffixOnly", "k=deleted;deleted;=deleted;v=undeleted;w=deleted1", "",
                  "deleted; v=undeleted; w=deleted1", ""},
        MergeCase{"AllDeleted", "a=deleted", "b=deleted;", "", "b=deleted;"},
        MergeCase{"LoneLeadByteAtEnd", "a=\xB0", "b=1;", "b=1; a=\xB0", "b=1;"},
        MergeCase{"OnlyLeadByte", "\xB0", "\xB0", "\xB0", "\xB0"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.label); });

TEST(CookieName, BeforeFirstEqualsTrimmed) {
  EXPECT_EQ(CookieName("sid=abc"), "sid");
  EXPECT_EQ(CookieName("  sid = abc"), "sid");
  EXPECT_EQ(CookieName("\xA1\xA1sid\xA1\xA1=abc"), "sid");
  EXPECT_EQ(CookieName("a=b=c"), "a");
  EXPECT_EQ(CookieName("flag"), "flag");
  EXPECT_EQ(CookieName(" flag "), "flag");
  EXPECT_EQ(CookieName("=v"), "");
  EXPECT_EQ(CookieName(""), "");
  EXPECT_EQ(CookieName("\ta=1"), "\ta");  // tabs are not spaces
}

TEST(UniqueEntries, KeepsFirstOfEqualEntries) {
  struct Case {
    const char* text;
    const char* separator;
    const char* result;
  };
  const Case cases[] = {
      {"a; b; a; c; b", "; ", "a; b; c"},
      {"", "; ", ""},
      {"a;", ";", "a"},             // nothing after a trailing separator
      {";;a;", ";", ";a"},          // leading and inner empties are entries, equal to each other
      {";a;;b", ";", ";a;b"},       // the empty entry is kept once, where it first stands
      {"A;a;A", ";", "A;a"},        // letter case counts
      {"a=1;a=2", ";", "a=1;a=2"},  // whole entries, not names, are compared
      {"x", ";", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniqueEntries(c.text, c.separator), c.result) << c.text;
  }
}

}  // namespace
}  // namespace harvester
