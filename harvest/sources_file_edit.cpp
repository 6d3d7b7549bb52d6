/*
 * Edits a TOML sources file as plain text, using the parser only to locate what is cut or to judge
 * the result, so the bytes around an edit are copied unchanged. Adding and removing share one
 * path: resolve links, read the whole file, build the new text in memory, then hand old and new
 * text to Replace, which does all the writing. The old text goes along so that Replace can tell
 * whether the file changed in between. Failures come back as text in error, and done is set only
 * after the rename.
 */
#include "harvest/sources_file_edit.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "harvest/sources_file.h"
#include "harvest/toml_key_parts.h"

namespace harvester {
namespace {

// Where each line of text begins; a last line without a line feed counts as a line.
std::vector<std::size_t> LineStarts(std::string_view text) {
  // A final line feed opens no further line: "a\nb\n" gives {0, 2}.
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i + 1 < text.size()) starts.push_back(i + 1);
  }
  if (text.empty()) starts.clear();
  return starts;
}

// line must lie between 1 and starts.size(). The view borrows from text and keeps the line's own
// line feed.
std::string_view Line(std::string_view text, const std::vector<std::size_t>& starts,
                      std::size_t line) {  // from 1
  const std::size_t begin = starts[line - 1];
  const std::size_t end = line < starts.size() ? starts[line] : text.size();
  return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The last line any value of node reaches (a multi-line string, an array over lines, a sub-table).
std::size_t LastLine(const toml::node& node) {
  std::size_t last = node.source().end.line;
  if (const toml::table* table = node.as_table()) {
    for (auto&& [key, child] : *table)
      last = std::max({last, static_cast<std::size_t>(key.source().end.line), LastLine(child)});
  } else if (const toml::array* array = node.as_array()) {
    for (const toml::node& child : *array)
      last = std::max(last, LastLine(child));
  }
  return last;
}

// No value has two meanings, told apart by error: still empty when the file was not found, filled
// when it could not be opened.
std::optional<std::string> ReadWhole(const std::filesystem::path& file, std::string& error) {
  std::error_code code;
  if (!std::filesystem::exists(file, code)) return std::nullopt;
  // Binary mode keeps CR LF as it is, so the text can be written back byte for byte.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file inserts nothing and sets only text's failbit; str() then gives an empty string,
  // which stays distinct from a missing file.
  text << in.rdbuf();
  return text.str();
}

// The file a write lands in: a symbolic link's target, so the link stays.
std::filesystem::path WrittenFile(const std::filesystem::path& file) {
  std::error_code code;
  // canonical fails for a path that does not exist yet; the path is then used as given, so a new
  // file can be made there.
  const std::filesystem::path real = std::filesystem::canonical(file, code);
  return code ? file : real;
}

// Replace calls this before the rename, since the bytes should be on disk before they take over
// the file's name. It is best effort: a failure is not reported and does not stop the save.
void FlushToDisk([[maybe_unused]] const std::filesystem::path& file) {
#if !defined(_WIN32)
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

// Sixteen hex digits from two draws, padded with zeros; the buffer's seventeenth character is the
// terminating null.
std::string RandomSuffix() {
  std::random_device random;
  const auto value = (static_cast<unsigned long long>(random()) << 32) ^ random();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", value);
  return hex;
}

// Replaces file's content, which was old (none: the file was not there), with text by way of a
// temporary file in its folder.
SourcesFileEdit Replace(const std::filesystem::path& file, const std::optional<std::string>& old,
                        const std::string& text) {
  SourcesFileEdit edit;
  std::error_code code;
  const std::filesystem::path folder = file.parent_path();
  if (old) {
    // Renaming over a file would succeed where writing it is not allowed: keep what the user
    // protected.
    const auto permissions = std::filesystem::status(file, code).permissions();
    if (!code &&
        (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
      edit.error = file.string() + " is read-only";
      return edit;
    }
  } else if (!folder.empty()) {
    std::filesystem::create_directories(folder, code);
    if (code) {
      edit.error = "cannot create the folder " + folder.string() + ": " + code.message();
      return edit;
    }
  }

  // The same folder means the same file system, which rename needs to replace the file in one
  // step.
  std::filesystem::path temporary =
      folder / ("." + file.filename().string() + "-" + RandomSuffix() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      edit.error = "cannot write in " + (folder.empty() ? std::string(".") : folder.string()) +
                   ": " + std::strerror(errno);
      return edit;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the stream's buffer, so a full disk may show only now; the state is tested
    // after it.
    out.close();
    if (!out) {
      edit.error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
      std::filesystem::remove(temporary, code);
      return edit;
    }
  }
  // The temporary file was created with default permissions; without this the rename would change
  // those of the user's file.
  if (old) {
    std::filesystem::permissions(temporary, std::filesystem::status(file, code).permissions(),
                                 code);
  }
  FlushToDisk(temporary);

  // An editor that saved the file meanwhile must not lose its save to this one.
  std::string readError;
  // Comparing the optionals also catches a file that appeared or vanished since the first read,
  // not just changed content.
  if (ReadWhole(file, readError) != old) {
    std::filesystem::remove(temporary, code);
    edit.error = file.string() + " changed while it was being saved; nothing was written";
    return edit;
  }
  std::filesystem::rename(temporary, file, code);
  if (code) {
    std::filesystem::remove(temporary, code);
    edit.error = "cannot replace " + file.string() + ": " + code.message();
    return edit;
  }
  edit.done = true;
  return edit;
}

// offset may equal text.size(). For a text ending in a line feed that gives one more than its
// number of lines: "a\nb\n" gives 3.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n')) + 1;
}

}  // namespace

std::string TextWithTableAppended(std::string_view text, std::string_view table) {
  // A single CR LF anywhere makes the whole addition use CR LF.
  const bool crlf = text.find("\r\n") != std::string_view::npos;
  const std::string_view eol = crlf ? "\r\n" : "\n";
  std::string result(text);
  if (!result.empty() && result.back() != '\n') result += eol;
  if (!result.empty()) result += eol;
  for (const char c : table) {
    // table is expected with bare line feeds, as each one gets a carriage return here.
    if (c == '\n' && crlf) result += '\r';
    result += c;
  }
  if (!table.empty() && table.back() != '\n') result += eol;
  return result;
}

EditedText TextWithoutSource(std::string_view text, std::string_view name) {
  EditedText edited;
  // The file may have changed since it was listed: a long dotted key is refused unparsed here too.
  if (const auto key = FindLongDottedKey(text, kMaxDottedKeyParts)) {
    edited.error = "a key or table header with more than " + std::to_string(kMaxDottedKeyParts) +
                   " dotted parts at line " + std::to_string(key->line);
    return edited;
  }
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    edited.error = "not valid TOML at line " + std::to_string(error.source().begin.line) + ": " +
                   std::string(error.description());
    return edited;
  }
  // Null when there is no source key or it is not an array; the loop then does not run and the
  // name counts as not found.
  const toml::array* sources = root["source"].as_array();
  const toml::table* found = nullptr;
  int count = 0;
  for (std::size_t i = 0; sources != nullptr && i < sources->size(); ++i) {
    const toml::table* table = sources->get(i)->as_table();
    if (table == nullptr) continue;
    const std::optional<std::string> named = (*table)["name"].value<std::string>();
    if (named && *named == name) {
      found = table;
      ++count;
    }
  }
  if (count == 0) {
    edited.error = "no source is named \"" + std::string(name) + "\"";
    return edited;
  }
  // With duplicates the name does not say which table is meant, so neither is cut.
  if (count > 1) {
    edited.error = "more than one source is named \"" + std::string(name) + "\"";
    return edited;
  }

  const std::vector<std::size_t> starts = LineStarts(text);
  const std::size_t header = found->source().begin.line;
  // last indexes starts below, so it must not exceed the number of lines LineStarts counted.
  const std::size_t last = std::min(LastLine(*found), starts.size());
  const std::string_view headerLine = Line(text, starts, header);
  const std::size_t indent = std::min(headerLine.find_first_not_of(" \t"), headerLine.size());
  // Whole lines are cut, which only works for a table with its own header line; an inline table
  // such as source = [{name = "x"}] shares its line with the array.
  if (headerLine.substr(indent).rfind("[[", 0) != 0) {
    edited.error = "the source \"" + std::string(name) + "\" is not written as a [[source]] table";
    return edited;
  }
  std::size_t first = header;
  const bool blankOrEndAfter = last == starts.size() || IsBlank(Line(text, starts, last + 1));
  if (header > 1 && IsBlank(Line(text, starts, header - 1)) && blankOrEndAfter) --first;

  // Lines count from 1 and starts from 0, so starts[last] is where the line after the table
  // begins. In "a=1\n\n[[source]]\nname='x'\n" first is 2 and last is 4: the cut runs from offset
  // 4 to the end and leaves "a=1\n".
  const std::size_t cutBegin = starts[first - 1];
  const std::size_t cutEnd = last < starts.size() ? starts[last] : text.size();
  edited.text = std::string(text.substr(0, cutBegin)) + std::string(text.substr(cutEnd));
  return edited;
}

SourcesFileEdit AppendSourceTable(const std::filesystem::path& file, std::string_view table,
                                  std::string_view exampleText) {
  SourcesFileEdit edit;
  // Parsed alone first, so a fault in the table is reported as its own. This also turns away an
  // empty table, which table.back() below relies on.
  const SourcesFileContent alone = ParseSourcesText(table, "the new source");
  if (alone.rules.size() != 1 || !alone.problems.empty()) {
    edit.error = alone.problems.empty() ? "the new source is not one [[source]] table"
                                        : ProblemText(alone.problems.front());
    return edit;
  }
  const std::string& name = alone.rules.front().name;

  const std::filesystem::path target = WrittenFile(file);
  std::string readError;
  const std::optional<std::string> old = ReadWhole(target, readError);
  if (!readError.empty()) {
    edit.error = readError;
    return edit;
  }
  const std::string base = old ? *old : std::string(exampleText);
  const std::string text = TextWithTableAppended(base, table);

  // The new table's header: its lines are the text's last ones.
  const auto tableLines = static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')) +
                          (table.back() != '\n' ? 1 : 0);
  // The text ends in a line feed, so LineOfOffset gives one past the last line: with 12 lines and
  // a table of 3, 13 - 3 = 10 is the header's line.
  const std::size_t tableLine = LineOfOffset(text, text.size()) - tableLines;
  const SourcesFileContent after = ParseSourcesText(text, target.string());
  // The name alone would not do: an older source of the same name further up must not pass for the
  // new one.
  const bool added = std::any_of(after.rules.begin(), after.rules.end(), [&](const FileRule& rule) {
    return rule.name == name && static_cast<std::size_t>(rule.line) >= tableLine;
  });
  if (!added) {
    // The problem the new table causes, or else what already keeps the file from being read.
    const auto own = std::find_if(after.problems.begin(), after.problems.end(), [&](const auto& p) {
      return p.line == 0 || static_cast<std::size_t>(p.line) >= tableLine || p.source == name;
    });
    edit.error = own != after.problems.end() ? ProblemText(*own)
                 : !after.problems.empty()   ? ProblemText(after.problems.front())
                                             : target.string() + " would not give the new source";
    return edit;
  }
  return Replace(target, old, text);
}

SourcesFileEdit RemoveSourceTable(const std::filesystem::path& file, std::string_view name) {
  SourcesFileEdit edit;
  const std::filesystem::path target = WrittenFile(file);
  std::string readError;
  const std::optional<std::string> old = ReadWhole(target, readError);
  // Unlike adding, removing needs an existing file; readError tells an unreadable file from a
  // missing one.
  if (!old) {
    edit.error = readError.empty() ? target.string() + " is not there" : readError;
    return edit;
  }
  EditedText edited = TextWithoutSource(*old, name);
  if (!edited.error.empty()) {
    edit.error = target.string() + ": " + edited.error;
    return edit;
  }
  return Replace(target, old, edited.text);
}

}  // namespace harvester
