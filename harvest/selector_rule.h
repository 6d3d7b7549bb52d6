#pragma once
// Selector rules: a source whose list is found by XPath 1.0 expressions over the page's HTML
// tree instead of markers and patterns (see README, "Sources file").

#include <string>
#include <string_view>

namespace harvester {

// The expressions of a selector rule, as written (UTF-8).
struct SelectorRule {
  std::string items;  // selects every item element of the list; one item is one row
  std::string title;  // relative to an item: the title (a node's text, or a string)
  std::string link;   // relative to an item: the link (an href attribute, or a string)
  std::string date;   // relative to an item, optional: empty for rows without a date
};

// Why expression cannot stand at key ("items", "title", "link" or "date"): it does not compile
// (libxml2's message and the offset in the expression), or it gives the wrong kind of value
// (items: a node set; the others: a node set or a string). Empty when it can.
std::string SelectorExpressionProblem(std::string_view key, std::string_view expression);

}  // namespace harvester
