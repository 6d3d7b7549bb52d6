#pragma once
// One [[source]] table for the sources files tests write. By default a marker rule for the small
// list pages the tests serve (<ol><li><a href="..."><b>title</b></a><i>date</i></li></ol>); a test
// sets only what differs. Markers and patterns are written as TOML literal strings ('...'), in
// which quotes and backslashes stay as typed.

#include <string>

namespace harvester::testing {

struct RuleTable {
  std::string name = {};
  std::string url = {};
  std::string encoding = {};  // no encoding line when empty: the file's default
  std::string start = "<ol>";
  std::string end = "</ol>";
  std::string title = "<b>(.*?)</b>";
  std::string date = "<i>(.*?)</i>";
  std::string link = "href=\"(.*?)\"";
  std::string extra =
      {};  // text after the link line (more keys), ended by the table's last newline

  std::string Toml() const {
    return "[[source]]\nname = \"" + name + "\"\nurl = \"" + url + "\"\n" +
           (encoding.empty() ? "" : "encoding = \"" + encoding + "\"\n") + "start = '" + start +
           "'\nend = '" + end + "'\ntitle = '" + title + "'\ndate = '" + date + "'\nlink = '" +
           link + "'\n" + extra + "\n";
  }
};

// "p0.p1.p2...": a dotted key of count parts.
inline std::string ManyParts(int count) {
  std::string key = "p0";
  for (int i = 1; i < count; ++i)
    key += ".p" + std::to_string(i);
  return key;
}

}  // namespace harvester::testing
