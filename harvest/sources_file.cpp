/*
 * Reads sources files into checked FileRules and positioned problems. ReadSourcesFile vets the
 * path and size and hands the bytes to ParseSourcesText, which parses the TOML and passes the
 * tables one by one to ReadRule. There a SourceReader, shared by the Read and Check helpers,
 * gathers problems and remembers whether there was one; a source with a problem is dropped and the
 * others stay. A problem with the file as a whole, such as its size or invalid TOML, gives up all
 * its sources at once.
 */
#include "harvest/sources_file.h"

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <tuple>
#include <vector>

#include "harvest/page_encoding.h"
#include "harvest/selector_rule.h"
#include "harvest/source_slug.h"
#include "harvest/toml_key_parts.h"
#include "support/regex_object.h"
#include "text/codepage.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// CheckKeys reports a key that is not listed here, and NearestKeyHint draws its suggestions from
// this list, so a new key must be added here as well as read in ReadRule.
constexpr std::array<std::string_view, 14> kKnownKeys = {
    "name",     "url",       "start", "end",    "title",    "date",  "link",
    "encoding", "link_base", "clean", "notice", "replaces", "items", "id",
};
constexpr std::array<std::string_view, 7> kRequiredKeys = {"name",  "url",  "start", "end",
                                                           "title", "date", "link"};
// A selector rule (one with "items") has no markers, and its date is optional.
constexpr std::array<std::string_view, 5> kSelectorRequiredKeys = {"name", "url", "items", "title",
                                                                   "link"};

// How many single-character edits (insert, delete, replace, swap of neighbours) turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the edit count between the first i characters of a and the first j of b; row 0 and
  // column 0 stand for the empty prefix, which takes one insert or delete per character.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours costs one edit: "tilte" is 1 from "title", where two replacements
      // would make it 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// ": did you mean "KEY"?" for the known key nearest to a mistyped one, when one is near.
std::string NearestKeyHint(std::string_view key) {
  // The table grows with the key's length, and a key this long is no near miss of the short known
  // ones.
  if (key.size() > 40) return {};
  std::string_view best;
  std::size_t bestDistance = 3;  // farther than two edits is another word, not a typo
  for (const std::string_view known : kKnownKeys) {
    const std::size_t distance = EditDistance(key, known);
    // A distance as large as the known key amounts to rewriting it: without the second test "xy"
    // would suggest "id" at two edits. On a tie the key listed first stays.
    if (distance < bestDistance && distance < known.size()) {
      best = known;
      bestDistance = distance;
    }
  }
  return best.empty() ? std::string() : ": did you mean \"" + std::string(best) + "\"?";
}

// Collects the problems of one source while its table is read.
class SourceReader {
 public:
  SourceReader(const toml::table& table, const std::string& fileName,
               std::vector<SourcesProblem>& problems)
      : table_(table), fileName_(fileName), problems_(problems) {
    // Read ahead of the checks so that the first problems can already carry the source's name; a
    // missing or non-string name leaves it empty.
    if (const auto* name = table.get("name"); name && name->is_string())
      name_ = name->as_string()->get();
  }

  bool Failed() const { return failed_; }

  // A single call marks the source as failed for good; reading goes on so that the user gets its
  // other problems too.
  void Problem(const toml::source_region& where, std::string message) {
    problems_.push_back({fileName_, static_cast<int>(where.begin.line),
                         static_cast<int>(where.begin.column), name_, std::move(message)});
    failed_ = true;
  }

  void CheckKeys() {
    for (auto&& [key, node] : table_) {
      if (std::find(kKnownKeys.begin(), kKnownKeys.end(), key.str()) == kKnownKeys.end()) {
        Problem(key.source(),
                "unknown key \"" + std::string(key.str()) + "\"" + NearestKeyHint(key.str()));
      }
    }
    // The mere presence of "items" picks the kind of rule, whatever its value; ReadRule makes the
    // same test and the two must agree.
    const bool selector = table_.contains("items");
    for (const std::string_view key : selector
                                          ? std::span<const std::string_view>(kSelectorRequiredKeys)
                                          : std::span<const std::string_view>(kRequiredKeys)) {
      if (!table_.contains(key))
        Problem(table_.source(), "missing field \"" + std::string(key) + "\"");
    }
    for (const std::string_view key : {"start", "end"}) {
      if (selector && table_.contains(key)) {
        Problem(Where(key), "\"" + std::string(key) +
                                "\" has no place in a selector rule (one with \"items\")");
      }
    }
  }

  // The string at key; none when it is absent (already reported) or not a string.
  std::optional<std::string> Text(std::string_view key, bool mayBeEmpty) {
    const toml::node* node = table_.get(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_string()) {
      Problem(node->source(), "\"" + std::string(key) + "\" must be a string");
      return std::nullopt;
    }
    std::string value = node->as_string()->get();
    if (!mayBeEmpty && value.empty()) {
      Problem(node->source(), "\"" + std::string(key) + "\" is empty");
      return std::nullopt;
    }
    return value;
  }

  // An empty optional tells an absent key from a written false, so the caller can keep the rule's
  // default.
  std::optional<bool> Flag(std::string_view key) {
    const toml::node* node = table_.get(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_boolean()) {
      Problem(node->source(), "\"" + std::string(key) + "\" must be true or false");
      return std::nullopt;
    }
    return node->as_boolean()->get();
  }

  // Falls back to the table's position for an absent key. The reference points into the parsed
  // tree and lasts only as long as it.
  const toml::source_region& Where(std::string_view key) const {
    const toml::node* node = table_.get(key);
    return node ? node->source() : table_.source();
  }

  const toml::table& Table() const { return table_; }

 private:
  const toml::table& table_;
  const std::string& fileName_;
  std::vector<SourcesProblem>& problems_;
  std::string name_;
  bool failed_ = false;
};

void ReadAddress(SourceReader& reader, std::string_view key, std::string& out) {
  std::optional<std::string> address = reader.Text(key, false);
  if (!address) return;
  if (!IsHttpAddress(*address)) {
    reader.Problem(reader.Where(key), "\"" + std::string(key) +
                                          "\" must be an http or https "
                                          "address, not \"" +
                                          *address + "\"");
    return;
  }
  out = std::move(*address);
}

void ReadEncoding(SourceReader& reader, FileRule& rule) {
  const std::optional<std::string> label = reader.Text("encoding", false);
  if (!label) return;
  const std::optional<PageEncoding> encoding = EncodingFromLabel(*label);
  if (!encoding) {
    reader.Problem(reader.Where("encoding"),
                   "unknown encoding \"" + *label + "\" (gbk, big5, utf-8 or auto)");
    return;
  }
  rule.encoding = *encoding;
}

void ReadId(SourceReader& reader, FileRule& rule) {
  std::optional<std::string> id = reader.Text("id", false);
  if (!id) return;
  const toml::source_region& where = reader.Where("id");
  if (std::string problem = SlugIdProblem(*id); !problem.empty()) {
    reader.Problem(where, std::move(problem));
    return;
  }
  rule.id = std::move(*id);
  // Kept so that a slug clash, found only when the sources are put together, can be reported at
  // the id itself.
  rule.idLine = static_cast<int>(where.begin.line);
  rule.idColumn = static_cast<int>(where.begin.column);
}

void ReadReplaces(SourceReader& reader, FileRule& rule) {
  const toml::node* node = reader.Table().get("replaces");
  if (node == nullptr) return;
  // value_exact converts nothing: 3 is taken, while 3.0 and "3" give no value and are refused.
  const std::optional<std::int64_t> value = node->value_exact<std::int64_t>();
  if (!value || *value < 1 || *value > kSourceCount) {
    reader.Problem(node->source(), "\"replaces\" must be a built-in source's number, 1 to 8");
    return;
  }
  rule.replaces = static_cast<int>(*value);
}

// A marker must survive the trip into the page's code page, or it could never be found.
void CheckMarker(SourceReader& reader, std::string_view key, const std::string& marker,
                 PageEncoding encoding) {
  // Auto fixes no code page to test against, and UTF-8 can hold any character.
  if (encoding == PageEncoding::Auto || encoding == PageEncoding::Utf8) return;
  if (!FitsCodePage(marker, static_cast<int>(encoding))) {
    reader.Problem(reader.Where(key),
                   "\"" + std::string(key) + "\" holds a character that the page's encoding lacks");
  }
}

// The number of capture groups of a pattern that compiles; none when it cannot be told. The
// pattern is searched with an empty alternative beside it, which always matches, since the
// regex object counts groups only once something matched.
std::optional<int> CaptureGroups(const std::string& pattern) {
  // For "<b>(.*?)</b>" the pattern searched is "(?:<b>(.*?)</b>)|": on the empty subject the first
  // branch fails and the empty one matches, and the count is 1, since (?: ) adds no group of its
  // own.
  RegexObject regex(kCodePageUtf8);
  if (!regex.Search("(?:" + pattern + ")|", "") || regex.MatchCount() == 0) return std::nullopt;
  return regex.GroupCount();
}

void CheckPattern(SourceReader& reader, std::string_view key, const std::string& pattern) {
  RegexObject regex(kCodePageUtf8);
  const std::string name(key);
  // Finding nothing in an empty text is normal for a good pattern, so a false result counts only
  // together with BadPattern.
  if (!regex.Search(pattern, "") && regex.Failure() == RegexFailure::BadPattern) {
    reader.Problem(reader.Where(key), "the " + name +
                                          " pattern does not compile: " + regex.FailureText() +
                                          " at offset " + std::to_string(regex.FailureOffset()));
    return;
  }
  // Each row takes group 1 of a match: without it every row's cell would come out empty.
  if (CaptureGroups(pattern) == 0) {
    // Reached only for a known count of 0: an empty optional does not equal 0, so a pattern whose
    // groups cannot be told raises no problem.
    reader.Problem(reader.Where(key),
                   "the " + name + " pattern has no group ( ) to capture the " + name);
  }
}

void ReadPatternRule(SourceReader& reader, FileRule& rule) {
  if (auto text = reader.Text("start", false)) rule.startMarker = std::move(*text);
  if (auto text = reader.Text("end", false)) rule.endMarker = std::move(*text);
  // An empty pattern passes here and is left to CheckPattern, which finds no group in it.
  if (auto text = reader.Text("title", true)) rule.titlePattern = std::move(*text);
  if (auto text = reader.Text("date", true)) rule.datePattern = std::move(*text);
  if (auto text = reader.Text("link", true)) rule.linkPattern = std::move(*text);
}

void CheckPatternRule(SourceReader& reader, const FileRule& rule) {
  const toml::table& table = reader.Table();
  if (!rule.startMarker.empty()) CheckMarker(reader, "start", rule.startMarker, rule.encoding);
  if (!rule.endMarker.empty()) CheckMarker(reader, "end", rule.endMarker, rule.encoding);
  // Without the contains test an absent key, already reported by CheckKeys, would draw a second
  // problem for its empty pattern.
  if (table.contains("title")) CheckPattern(reader, "title", rule.titlePattern);
  if (table.contains("date")) CheckPattern(reader, "date", rule.datePattern);
  if (table.contains("link")) CheckPattern(reader, "link", rule.linkPattern);
}

// A selector rule's XPath expressions; each must compile and give the right kind of value.
void ReadSelector(SourceReader& reader, FileRule& rule) {
  SelectorRule selector;
  for (const auto& [key, target, mayBeEmpty] :
       {std::tuple{"items", &selector.items, false}, std::tuple{"title", &selector.title, false},
        std::tuple{"link", &selector.link, false}, std::tuple{"date", &selector.date, true}}) {
    std::optional<std::string> expression = reader.Text(key, mayBeEmpty);
    // An empty date is allowed and leaves the target empty, which EvaluateSelector takes as no
    // date expression.
    if (!expression || expression->empty()) continue;
    const std::string problem = SelectorExpressionProblem(key, *expression);
    if (!problem.empty()) reader.Problem(reader.Where(key), problem);
    *target = std::move(*expression);
  }
  rule.selector = std::move(selector);
}

// The steps go on after a problem, and the verdict falls only at the end, so one reading of a
// table can report several problems.
std::optional<FileRule> ReadRule(const toml::table& table, const std::string& fileName,
                                 std::vector<SourcesProblem>& problems) {
  SourceReader reader(table, fileName, problems);
  reader.CheckKeys();
  FileRule rule;
  rule.file = fileName;
  rule.line = static_cast<int>(table.source().begin.line);
  if (auto name = reader.Text("name", false)) {
    // A name stands wherever a number does, so it may be neither a number nor "all".
    if (name->find_first_not_of("0123456789") == std::string::npos || *name == "all") {
      reader.Problem(reader.Where("name"), "the name may not be a number or \"all\"");
    }
    rule.name = std::move(*name);
  }
  ReadAddress(reader, "url", rule.url);
  if (table.contains("link_base")) ReadAddress(reader, "link_base", rule.linkBase);
  const bool selector = table.contains("items");
  if (selector) ReadSelector(reader, rule);
  if (!selector) ReadPatternRule(reader, rule);
  // The encoding must be read before CheckPatternRule, which tests the markers against it.
  if (table.contains("encoding")) ReadEncoding(reader, rule);
  if (auto flag = reader.Flag("clean")) rule.clean = *flag;
  if (auto flag = reader.Flag("notice")) rule.notice = *flag;
  ReadReplaces(reader, rule);
  if (table.contains("id")) ReadId(reader, rule);
  if (!selector) CheckPatternRule(reader, rule);
  if (reader.Failed()) return std::nullopt;
  return rule;
}

// A hint for a TOML error on a line that sets a pattern or a marker: there, a basic string
// ("...") reads a backslash as an escape, and a quote in the page's HTML ends the string.
std::string LiteralStringHint(std::string_view text, std::size_t line) {
  std::size_t begin = 0;
  for (std::size_t i = 1; i < line && begin != std::string_view::npos; ++i) {
    begin = text.find('\n', begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin == std::string_view::npos) return {};
  // On a last line without a line feed find gives npos, and substr cuts the huge length down to
  // what is left.
  std::string_view rest = text.substr(begin, text.find('\n', begin) - begin);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  for (const std::string_view key : {"title", "date", "link", "start", "end"}) {
    if (!rest.starts_with(key)) continue;
    std::string_view after = rest.substr(key.size());
    after.remove_prefix(std::min(after.find_first_not_of(" \t"), after.size()));
    // The "=" must follow the key: "link = " gets the hint, while "link_base = " starts with
    // "link" but goes on with "_" and gets none.
    if (after.starts_with('=')) {
      return " (write patterns and markers as literal strings, '...', in which quotes and "
             "backslashes stay as typed; '''...''' when the text holds a ')";
    }
  }
  return {};
}

SourcesProblem FileProblem(const std::string& fileName, std::string message) {
  return {fileName, 0, 0, {}, std::move(message)};
}

}  // namespace

std::string ProblemText(const SourcesProblem& problem) {
  std::string text = problem.file;
  if (problem.line > 0) {
    text += ':' + std::to_string(problem.line) + ':' + std::to_string(problem.column);
  }
  text += ": ";
  if (!problem.source.empty()) text += "source \"" + problem.source + "\": ";
  return text + problem.message;
}

SourcesFileContent ParseSourcesText(std::string_view text, const std::string& fileName) {
  SourcesFileContent content;
  // Tested before any parsing; it also covers text that did not come through ReadSourcesFile, or
  // whose size could not be told there.
  if (text.size() > kMaxSourcesFileBytes) {
    content.problems.push_back(FileProblem(fileName, "the file is larger than 1 MiB (" +
                                                         std::to_string(text.size()) +
                                                         " bytes); no source of it is used"));
    return content;
  }
  // toml++ would need stack in proportion to a key's parts: a long one is refused unparsed.
  if (const auto key = FindLongDottedKey(text, kMaxDottedKeyParts)) {
    content.problems.push_back({fileName,
                                key->line,
                                key->column,
                                {},
                                "a key or table header with more than " +
                                    std::to_string(kMaxDottedKeyParts) +
                                    " dotted parts; no source of the file is used"});
    return content;
  }
  toml::table root;
  try {
    root = toml::parse(text, fileName);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    // A parse error leaves no tree to read from, so the sources before the faulty line are lost
    // too.
    content.problems.push_back({fileName,
                                static_cast<int>(where.line),
                                static_cast<int>(where.column),
                                {},
                                "not valid TOML: " + std::string(error.description()) +
                                    LiteralStringHint(text, where.line)});
    return content;
  }
  for (auto&& [key, node] : root) {
    if (key.str() != "source") {
      // Only this key is passed over; the [[source]] tables beside it are still read.
      content.problems.push_back(
          {fileName,
           static_cast<int>(key.source().begin.line),
           static_cast<int>(key.source().begin.column),
           {},
           "unknown key \"" + std::string(key.str()) + "\" (sources are [[source]] tables)"});
    }
  }
  const toml::node* sources = root.get("source");
  // A file without sources, such as an empty one, is no problem in itself.
  if (sources == nullptr) return content;
  const toml::array* list = sources->as_array();
  // A single [source] table is no array and ends here; past this test as_table() below cannot be
  // null.
  if (list == nullptr || !list->is_array_of_tables()) {
    content.problems.push_back({fileName,
                                static_cast<int>(sources->source().begin.line),
                                static_cast<int>(sources->source().begin.column),
                                {},
                                "\"source\" must be written as [[source]] tables"});
    return content;
  }
  if (list->size() > kMaxSourcesPerFile) {
    content.problems.push_back(FileProblem(
        fileName, "the file has " + std::to_string(list->size()) + " sources, more than " +
                      std::to_string(kMaxSourcesPerFile) + "; no source of it is used"));
    return content;
  }
  for (const toml::node& element : *list) {
    auto rule = ReadRule(*element.as_table(), fileName, content.problems);
    // A dropped rule does not claim its name, so a good source of the same name later in the file
    // is still taken.
    if (!rule) continue;
    // Within one file the first source of a name wins, unlike across files, where MergeRule lets
    // the later one win.
    const auto same =
        std::find_if(content.rules.begin(), content.rules.end(),
                     [&](const FileRule& earlier) { return earlier.name == rule->name; });
    if (same != content.rules.end()) {
      content.problems.push_back(
          {fileName, rule->line, 1, rule->name,
           "a source of this name is already written at line " + std::to_string(same->line)});
      continue;
    }
    content.rules.push_back(std::move(*rule));
  }
  return content;
}

SourcesFileContent ReadSourcesFile(const std::filesystem::path& path, bool mustExist) {
  const std::string fileName = path.string();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    if (!mustExist) return {};
    return {{}, {FileProblem(fileName, "the file is not there")}};
  }
  // Opening a pipe would wait for a writer, and a folder reads as an empty file.
  if (!std::filesystem::is_regular_file(status)) {
    return {{},
            {FileProblem(fileName,
                         "not a regular file (a folder, a pipe or a device); "
                         "no source of it is used")}};
  }
  // Checked before reading so that a huge file is not loaded. If the size cannot be told, reading
  // goes on and ParseSourcesText measures the text.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxSourcesFileBytes) {
    return {{},
            {FileProblem(fileName, "the file is larger than 1 MiB (" + std::to_string(size) +
                                       " bytes); no source of it is used")}};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, {FileProblem(fileName, "the file cannot be read")}};
  std::ostringstream text;
  // An empty file makes this insertion set the fail bit of text, but str() still gives the empty
  // string.
  text << in.rdbuf();
  return ParseSourcesText(text.str(), fileName);
}

}  // namespace harvester
