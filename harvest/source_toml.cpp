/*
 * Writes a source's rule as TOML text, and makes such a rule out of a source that has none. The
 * two functions chain: RuleOfSource gives a UTF-8 FileRule for a file source or a built-in, and
 * SourceTableToml prints it with the keys the sources-file reader knows.
 */
#include "harvest/source_toml.h"

#include <toml++/toml.h>
#include <sstream>

#include "harvest/page_encoding.h"
#include "text/codepage.h"

namespace harvester {
namespace {

// One "key = value" line; toml++ writes the value, quoted and escaped as TOML needs.
template <typename Value>
void Line(std::ostringstream& out, std::string_view key, Value value) {
  out << key << " = " << toml::value<Value>(std::move(value)) << '\n';
}

}  // namespace

std::string SourceTableToml(const FileRule& rule) {
  std::ostringstream out;
  out << "[[source]]\n";
  Line(out, "name", rule.name);
  if (!rule.id.empty()) Line(out, "id", rule.id);
  Line(out, "url", rule.url);
  Line(out, "encoding", std::string(EncodingName(rule.encoding)));
  // The two kinds must not mix: the reader refuses "start" and "end" beside "items".
  if (rule.selector) {
    Line(out, "items", rule.selector->items);
    Line(out, "title", rule.selector->title);
    Line(out, "link", rule.selector->link);
    if (!rule.selector->date.empty()) Line(out, "date", rule.selector->date);
  } else {
    // These five are required keys, so they are written even when empty.
    Line(out, "start", rule.startMarker);
    Line(out, "end", rule.endMarker);
    Line(out, "title", rule.titlePattern);
    Line(out, "date", rule.datePattern);
    Line(out, "link", rule.linkPattern);
    if (rule.clean) Line(out, "clean", true);
  }
  if (!rule.linkBase.empty()) Line(out, "link_base", rule.linkBase);
  if (!rule.notice) Line(out, "notice", false);
  // toml::value takes only TOML's own types, and its integer is std::int64_t, not int.
  if (rule.replaces != 0) Line(out, "replaces", std::int64_t{rule.replaces});
  return out.str();
}

FileRule RuleOfSource(const ActivitySource& source) {
  if (source.rule) return *source.rule;
  FileRule rule;
  // A replacement may not take a built-in's name.
  rule.name = source.Name() + "（新版）";
  rule.url = GbkToUtf8(ListingAddress(source));
  // A built-in keeps its texts in GBK, while a FileRule holds UTF-8.
  rule.startMarker = GbkToUtf8(source.startMarker);
  rule.endMarker = GbkToUtf8(source.endMarker);
  rule.titlePattern = GbkToUtf8(source.titlePattern);
  rule.datePattern = GbkToUtf8(source.datePattern);
  rule.linkPattern = GbkToUtf8(source.linkPattern);
  rule.encoding = PageEncoding::Gbk;
  rule.notice = source.showEmptyNotice;
  rule.replaces = source.position;
  return rule;
}

}  // namespace harvester
