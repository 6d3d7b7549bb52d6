// The sources file reader: accepted files, refused files (each problem with its line and
// column), and the limits.
#include "harvest/sources_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/rule_table.h"

namespace harvester {
namespace {

// A complete source of eight lines; a key in changes has its line replaced (or removed, when
// the new line is empty), and extra lines follow.
std::string Source(const std::map<std::string, std::string>& changes = {},
                   const std::string& extra = {}) {
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"", "[[source]]"},
      {"name", "name = \"Demo\""},
      {"url", "url = \"http://127.0.0.1/list\""},
      {"start", "start = \"<ul>\""},
      {"end", "end = \"</ul>\""},
      {"title", "title = '<a[^>]*>(.*?)</a>'"},
      {"date", "date = '<span>(.*?)</span>'"},
      {"link", "link = 'href=\"(.*?)\"'"},
  };
  std::string text;
  for (const auto& [key, line] : lines) {
    const auto change = changes.find(key);
    const std::string& chosen = change == changes.end() ? line : change->second;
    // A removed line moves the later ones up by one. A key in changes that is not in the list has
    // no effect.
    if (!chosen.empty()) text += chosen + "\n";
  }
  return text + extra;
}

// The name goes between the quotes as it is, so it must not need TOML escapes.
std::string Named(const std::string& name) {
  return "name = \"" + name + "\"";
}

// The first source sets the optional keys and the second leaves them out except for encoding, so
// the second shows the defaults.
TEST(SourcesFile, ReadsEveryField) {
  const SourcesFileContent content =
      ParseSourcesText("# comment\n" +
                           Source({},
                                  "encoding = \"GB2312\"\nlink_base = \"https://a.cn/x/\"\n"
                                  "clean = true\nnotice = false\nreplaces = 3\n") +
                           "\n" + Source({{"name", Named("Second 😀")}}, "encoding = \"utf-8\"\n"),
                       "s.toml");
  ASSERT_TRUE(content.problems.empty()) << ProblemText(content.problems.front());
  ASSERT_EQ(content.rules.size(), 2u);
  const FileRule& rule = content.rules[0];
  EXPECT_EQ(rule.name, "Demo");
  EXPECT_EQ(rule.url, "http://127.0.0.1/list");
  EXPECT_EQ(rule.startMarker, "<ul>");
  EXPECT_EQ(rule.titlePattern, "<a[^>]*>(.*?)</a>");
  // GB2312 is accepted as a name for the GBK encoding.
  EXPECT_EQ(rule.encoding, PageEncoding::Gbk);
  EXPECT_EQ(rule.linkBase, "https://a.cn/x/");
  EXPECT_TRUE(rule.clean);
  EXPECT_FALSE(rule.notice);
  EXPECT_EQ(rule.replaces, 3);
  EXPECT_EQ(rule.file, "s.toml");
  EXPECT_EQ(rule.line, 2);
  const FileRule& second = content.rules[1];
  EXPECT_EQ(second.name, "Second 😀");
  EXPECT_EQ(second.encoding, PageEncoding::Utf8);
  // These three are the defaults: no cleaning, notice on, and 0 for replacing nothing.
  EXPECT_FALSE(second.clean);
  EXPECT_TRUE(second.notice);
  EXPECT_EQ(second.replaces, 0);
  EXPECT_EQ(second.line, 16);
}

// The default for kept fits a file that starts with kGood. A case that ends in {} expects no rule
// at all, as the file is refused whole.
struct RefusedCase {
  const char* label;
  std::string text;
  int line;
  int column;
  std::string message;                       // a part of the problem's text
  std::vector<std::string> kept = {"Good"};  // the names of the rules read despite the problem
};

class RefusedFiles : public ::testing::TestWithParam<RefusedCase> {};

// The bad source is left out with one problem naming where it is; a good source beside it stays,
// unless the file as a whole cannot be read as sources.
TEST_P(RefusedFiles, ProblemNamesLineAndColumn) {
  const RefusedCase& c = GetParam();
  const SourcesFileContent content = ParseSourcesText(c.text, "bad.toml");
  ASSERT_EQ(content.problems.size(), 1u);
  const SourcesProblem& problem = content.problems.front();
  EXPECT_EQ(problem.line, c.line) << ProblemText(problem);
  EXPECT_EQ(problem.column, c.column) << ProblemText(problem);
  EXPECT_NE(ProblemText(problem).find(c.message), std::string::npos) << ProblemText(problem);
  // The prefix checks how file and line are written, which the comparison of the numbers above
  // does not.
  EXPECT_TRUE(ProblemText(problem).starts_with("bad.toml:" + std::to_string(c.line) + ":"));
  std::vector<std::string> kept;
  for (const FileRule& rule : content.rules)
    kept.push_back(rule.name);
  // The lists are compared whole, so a bad source that slipped in as a rule would fail the case
  // too.
  EXPECT_EQ(kept, c.kept);
}

const std::string kGood = Source({{"name", Named("Good")}}) + "\n";  // 9 lines

using testing::ManyParts;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFiles,
    ::testing::Values(
        RefusedCase{
            "BadToml", kGood + "[[source]]\nname = \"x\nurl = 1\n", 11, 10, "not valid TOML", {}},
        RefusedCase{"UnknownKey", kGood + Source({}, "titel = 'x'\n"), 18, 1,
                    "source \"Demo\": unknown key \"titel\""},
        RefusedCase{"UnknownTopLevelKey", "nmae = 1\n" + kGood, 1, 1, "unknown key \"nmae\""},
        RefusedCase{"MissingField", kGood + Source({{"link", ""}}), 10, 1,
                    "missing field \"link\""},
        RefusedCase{"EmptyMarker", kGood + Source({{"end", "end = ''"}}), 14, 7,
                    "\"end\" is empty"},
        RefusedCase{"NotHttp", kGood + Source({{"url", "url = \"ftp://127.0.0.1/x\""}}), 12, 7,
                    "must be an http or https address"},
        RefusedCase{"UnknownEncoding", kGood + Source({}, "encoding = \"latin1\"\n"), 18, 12,
                    "unknown encoding \"latin1\""},
        RefusedCase{"ReplacesOutOfRange", kGood + Source({}, "replaces = 9\n"), 18, 12, "1 to 8"},
        RefusedCase{"ReplacesNotANumber", kGood + Source({}, "replaces = \"3\"\n"), 18, 12,
                    "1 to 8"},
        RefusedCase{"PatternDoesNotCompile",
                    kGood + Source({{"date", "date = '<span>(.*?</span>'"}}), 16, 8,
                    "the date pattern does not compile: missing closing parenthesis at offset"},
        RefusedCase{"WrongType", kGood + Source({}, "clean = \"yes\"\n"), 18, 9,
                    "must be true or false"},
        RefusedCase{"NameIsANumber", kGood + Source({{"name", Named("12")}}), 11, 8,
                    "may not be a number"},
        RefusedCase{"MarkerOutsideTheCodePage", kGood + Source({{"start", "start = \"😀\""}}), 13, 9,
                    "lacks"},
        RefusedCase{"SameNameTwice", kGood + Source({{"name", Named("Good")}}), 10, 1,
                    "already written at line 1"},
        RefusedCase{"SourceNotTables", "source = 3\n", 1, 10, "[[source]] tables", {}},
        RefusedCase{"IdWithCapitals", kGood + Source({}, "id = \"Demo\"\n"), 18, 6,
                    "lowercase ASCII"},
        RefusedCase{"IdIsANumber", kGood + Source({}, "id = \"10\"\n"), 18, 6,
                    "may not be a number"},
        RefusedCase{"IdIsAll", kGood + Source({}, "id = \"all\"\n"), 18, 6, "\"all\""},
        RefusedCase{"IdWithSlash", kGood + Source({}, "id = \"a/b\"\n"), 18, 6, "lowercase ASCII"},
        // \C matches one byte of a character, so later matches would start inside one.
        RefusedCase{"PatternSplitsCharacters",
                    kGood + Source({{"title", "title = '<a>(\\C+)</a>'"}}), 15, 9,
                    "the title pattern does not compile: using \\C is disabled"},
        // toml++ reads such keys with stack in proportion to their parts: refused unparsed.
        RefusedCase{"KeyOfManyParts",
                    kGood + "  " + ManyParts(40000) + " = 1\n",
                    10,
                    3,
                    "more than 8 dotted parts",
                    {}},
        RefusedCase{"TableHeaderOfManyParts",
                    kGood + "[" + ManyParts(40000) + "]\n",
                    10,
                    2,
                    "more than 8 dotted parts",
                    {}},
        RefusedCase{"QuotedPartsCount",
                    kGood + "[[ \"a\" . 'b' ." + ManyParts(8) + "]]\n",
                    10,
                    4,
                    "more than 8 dotted parts",
                    {}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
      // GoogleTest accepts just letters, digits and underscores in these names, so the labels are
      // written without spaces and must differ from each other.
      return std::string(info.param.label);
    });

// Dots in strings and comments, floats and keys of a few parts are no long key: the file is
// read by toml++ as before.
TEST(SourcesFileLimits, DottedTextOutsideKeysIsNotCounted) {
  // Twenty parts are well over the limit of 8, so a single place wrongly taken for a key would
  // refuse the file.
  const std::string dotted = ManyParts(20);
  // The dotted text stands in comments and in literal, basic and multi-line strings. The escaped
  // quote in the date matters: a scan that ended the string there would take the dots after it for
  // a key.
  const std::string text =
      "# " + dotted + "\n" +
      Source({{"title", "title = '(" + dotted + ")'"},
              {"date", "date = \"(" + dotted + "\\\"" + dotted + ")\""},
              {"link", "link = \"\"\"\n(" + dotted + ")\n\"\"\" # " + dotted}}) +
      "notice = false # " + dotted + "\n";
  const SourcesFileContent content = ParseSourcesText(text, "dots.toml");
  ASSERT_EQ(content.rules.size(), 1u)
      << (content.problems.empty() ? std::string() : ProblemText(content.problems.front()));
  EXPECT_EQ(content.rules[0].titlePattern, "(" + dotted + ")");

  // Eight parts are the most a key may have. The file is therefore parsed, and the one problem
  // left is that the first part, p0, is no known key; the dot in 1.5 belongs to a value.
  const SourcesFileContent eight = ParseSourcesText(kGood + ManyParts(8) + " = 1.5\n", "8.toml");
  ASSERT_EQ(eight.problems.size(), 1u);
  EXPECT_NE(ProblemText(eight.problems[0]).find("unknown key \"p0\""), std::string::npos)
      << ProblemText(eight.problems[0]);
}

TEST(SourcesFileLimits, LargeFileAndTooManySourcesAreRefusedWhole) {
  std::string many;
  // The loop runs up to and including the limit, which gives 1001 sources. Together they are far
  // smaller than the size limit, so the count is what refuses them.
  for (std::size_t i = 0; i <= kMaxSourcesPerFile; ++i)
    many += Source({{"name", Named("S" + std::to_string(i))}});
  SourcesFileContent content = ParseSourcesText(many, "many.toml");
  EXPECT_TRUE(content.rules.empty());
  ASSERT_EQ(content.problems.size(), 1u);
  // The problem concerns the file as a whole, so its text has no line or column after the file
  // name.
  EXPECT_EQ(ProblemText(content.problems[0]),
            "many.toml: the file has 1001 sources, more than 1000; no source of it is used");

  // The source is valid and the filler is a comment, which leaves the size as the reason for the
  // refusal.
  std::string large = Source() + "# " + std::string(kMaxSourcesFileBytes, 'x') + "\n";
  content = ParseSourcesText(large, "large.toml");
  EXPECT_TRUE(content.rules.empty());
  ASSERT_EQ(content.problems.size(), 1u);
  EXPECT_NE(ProblemText(content.problems[0]).find("larger than 1 MiB"), std::string::npos);
}

}  // namespace
}  // namespace harvester
