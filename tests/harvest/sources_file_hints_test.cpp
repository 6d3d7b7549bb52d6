// Problems of a sources file that a rule writer meets first, each with a hint at the fix: a
// pattern without a group to capture, a mistyped key, a pattern that breaks the TOML.
#include <gtest/gtest.h>

#include <string>

#include "harvest/sources_file.h"

namespace harvester {
namespace {

// One source, with the given title, date and link lines and any extra line.
std::string Rule(const std::string& title, const std::string& date = "date = '<i>(.*?)</i>'",
                 const std::string& link = "link = 'href=\"(.*?)\"'",
                 const std::string& extra = "") {
  return "[[source]]\nname = \"Demo\"\nurl = \"http://127.0.0.1/list\"\nstart = \"<ul>\"\n"
         "end = \"</ul>\"\n" +
         title + "\n" + date + "\n" + link + "\n" + extra;
}

const std::string kTitle = "title = '<a[^>]*>(.*?)</a>'";

struct HintCase {
  const char* label;
  std::string text;
  std::string problem;  // the whole problem's text; empty: the file is accepted
};

class SourcesFileHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(SourcesFileHints, ProblemSaysWhatToDo) {
  const HintCase& c = GetParam();
  const SourcesFileContent content = ParseSourcesText(c.text, "s.toml");
  if (c.problem.empty()) {
    EXPECT_TRUE(content.problems.empty()) << ProblemText(content.problems.front());
    EXPECT_EQ(content.rules.size(), 1u);
    return;
  }
  ASSERT_EQ(content.problems.size(), 1u);
  EXPECT_EQ(ProblemText(content.problems.front()), c.problem);
  EXPECT_TRUE(content.rules.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourcesFileHints,
    ::testing::Values(
        HintCase{"TitleWithoutGroup", Rule("title = '<a[^>]*>.*?</a>'"),
                 "s.toml:6:9: source \"Demo\": the title pattern has no group ( ) to capture the "
                 "title"},
        HintCase{"DateOnlyNonCapturing", Rule(kTitle, "date = '<i>(?:.*?)</i>'"),
                 "s.toml:7:8: source \"Demo\": the date pattern has no group ( ) to capture the "
                 "date"},
        HintCase{"EmptyLinkPattern", Rule(kTitle, "date = '<i>(.*?)</i>'", "link = ''"),
                 "s.toml:8:8: source \"Demo\": the link pattern has no group ( ) to capture the "
                 "link"},
        // A group counts wherever it stands, named or inside an alternative that may not match.
        HintCase{"NamedGroupCounts", Rule("title = '<a>(?<t>.*?)</a>'"), ""},
        HintCase{"GroupInAnAlternative", Rule("title = 'x|<a>(.*?)</a>'"), ""},
        HintCase{"EscapedParenthesesAreNoGroup", Rule("title = '<a>\\(.*?\\)</a>'"),
                 "s.toml:6:9: source \"Demo\": the title pattern has no group ( ) to capture the "
                 "title"},
        HintCase{"MistypedKey",
                 Rule(kTitle, "date = '<i>(.*?)</i>'", "link = '(.*)'", "titel = 'x'"),
                 "s.toml:9:1: source \"Demo\": unknown key \"titel\": did you mean \"title\"?"},
        HintCase{
            "MistypedLinkBase",
            Rule(kTitle, "date = '<i>(.*?)</i>'", "link = '(.*)'", "linkbase = 'http://a.cn/'"),
            "s.toml:9:1: source \"Demo\": unknown key \"linkbase\": did you mean "
            "\"link_base\"?"},
        HintCase{"KeyFarFromEveryKnownOne",
                 Rule(kTitle, "date = '<i>(.*?)</i>'", "link = '(.*)'", "colour = 'red'"),
                 "s.toml:9:1: source \"Demo\": unknown key \"colour\""},
        HintCase{"BackslashInABasicString", Rule("title = \"<a>(\\d+)</a>\""),
                 "s.toml:6:15: not valid TOML: Error while parsing string: unknown escape "
                 "sequence '\\d' (write patterns and markers as literal strings, '...', in "
                 "which quotes and backslashes stay as typed; '''...''' when the text holds a ')"},
        HintCase{"BadTomlElsewhereHasNoHint", Rule(kTitle) + "[[source]]\nname = \"x\nurl = 1\n",
                 "s.toml:10:10: not valid TOML: Error while parsing string: unescaped control "
                 "characters other than TAB (U+0009) are explicitly prohibited"}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace harvester
