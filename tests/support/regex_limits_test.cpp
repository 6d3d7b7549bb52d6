// The regex object's limits and failure causes, and its other code pages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "support/regex_object.h"
#include "text/codepage.h"

namespace harvester {
namespace {

struct LimitCase {
  const char* label;
  std::string pattern;
  std::string text;
};

class RegexLimits : public ::testing::TestWithParam<LimitCase> {};

// A pattern that backtracks without end stops at a limit (not at the end of its search), says
// so, and lets the next search run. How long a limit takes is measured in bench/, not here.
TEST_P(RegexLimits, CatastrophicPatternEndsAtALimit) {
  const LimitCase& c = GetParam();
  RegexObject regex;
  EXPECT_FALSE(regex.Search(c.pattern, c.text));
  EXPECT_EQ(regex.Failure(), RegexFailure::Limit);
  EXPECT_FALSE(regex.FailureText().empty());
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_TRUE(regex.Search("(a)", "aa"));
  EXPECT_EQ(regex.Failure(), RegexFailure::None);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexLimits,
    ::testing::Values(LimitCase{"NestedPlus", "(a+)+$", std::string(5000, 'a') + "!"},
                      LimitCase{"NestedStarWithGroups", "(a|aa)*(b|c)*$",
                                std::string(200000, 'a') + "!"},
                      LimitCase{"DeepRecursion", "^(a(?1)?)$", std::string(300000, 'a')}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

TEST(RegexFailureCause, BadPatternGivesPcreMessageAndOffset) {
  RegexObject regex;
  EXPECT_FALSE(regex.Search("title=\"(.*?\">", "x"));
  EXPECT_EQ(regex.Failure(), RegexFailure::BadPattern);
  EXPECT_NE(regex.FailureText().find("missing closing parenthesis"), std::string::npos)
      << regex.FailureText();
  EXPECT_EQ(regex.FailureOffset(), 13u);  // the compiler reached the pattern's end
  EXPECT_TRUE(regex.Search("a", "b"));    // no match is no failure
  EXPECT_EQ(regex.Failure(), RegexFailure::None);
  EXPECT_TRUE(regex.FailureText().empty());
}

// The budget is checked before every match: a passed deadline counts as a limit, a requested
// stop as a cancellation, and a match cap stops the list there; the next search without a
// budget sees every match.
TEST(RegexBudget, CheckedBetweenMatches) {
  const std::string text(50, 'a');
  const auto never = std::chrono::steady_clock::time_point::max();
  RegexObject regex;
  regex.SetBudget({std::chrono::steady_clock::now(), {}, 0});
  EXPECT_FALSE(regex.Search("(a)", text));
  EXPECT_EQ(regex.Failure(), RegexFailure::Limit);
  EXPECT_EQ(regex.MatchCount(), 0);

  std::stop_source stopped;
  stopped.request_stop();
  regex.SetBudget({never, stopped.get_token(), 0});
  EXPECT_FALSE(regex.Search("(a)", text));
  EXPECT_EQ(regex.Failure(), RegexFailure::Cancelled);

  regex.SetBudget({never, {}, 7});
  EXPECT_TRUE(regex.Search("(a)", text));
  EXPECT_EQ(regex.MatchCount(), 7);
  EXPECT_TRUE(regex.Truncated());

  regex.SetBudget({});
  EXPECT_TRUE(regex.Search("(a)", text));
  EXPECT_EQ(regex.MatchCount(), 50);
  EXPECT_FALSE(regex.Truncated());

  // A run's budget spans the searches made with it.
  const SearchBudget run = SearchBudget::ForRun({}, 0);
  EXPECT_GT(run.deadline, std::chrono::steady_clock::now());
  EXPECT_LE(run.deadline, std::chrono::steady_clock::now() + kRegexRunTime);
}

// \C would match one byte of a character and start the next match inside it.
TEST(RegexFailureCause, OneByteEscapeDoesNotCompile) {
  RegexObject regex(kCodePageUtf8);
  EXPECT_FALSE(regex.Search("(\\C)", "\xE4\xB8\xAD"));
  EXPECT_EQ(regex.Failure(), RegexFailure::BadPattern);
  EXPECT_NE(regex.FailureText().find("\\C"), std::string::npos) << regex.FailureText();
}

// In UTF-8, a character that code page 936 lacks is one character to a dot and comes back whole.
TEST(RegexCodePages, Utf8AndBig5TextsRoundTrip) {
  RegexObject utf8(kCodePageUtf8);
  ASSERT_TRUE(utf8.Search("<b>(.)(.*?)</b>", "<b>\xF0\x9F\x98\x80 \xE4\xB8\xAD</b>"));
  EXPECT_EQ(utf8.GroupText(1, 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8.GroupText(1, 2), " \xE4\xB8\xAD");

  RegexObject big5(kCodePageBig5);
  // 活動 in Big5; a GBK reading would see other characters.
  ASSERT_TRUE(big5.Search("<i>(.)", "<i>\xAC\xA1\xB0\xCA</i>"));
  EXPECT_EQ(big5.GroupText(1, 1), "\xAC\xA1");
}

}  // namespace
}  // namespace harvester
