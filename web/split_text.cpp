/*
 * Cuts a text into copied items, walking it with the 1-based positions that SearchText returns.
 */
#include "web/split_text.h"

namespace harvester {

std::vector<Text> SplitText(std::string_view text, std::string_view separator) {
  text = AsText(text);
  std::vector<Text> items;
  if (text.empty()) return items;
  if (separator.empty()) {
    items.emplace_back(text);
    return items;
  }
  const int length = static_cast<int>(text.size());
  const int separatorLength = static_cast<int>(separator.size());
  int from = 1;
  // For "a,b," and "," from goes 1, 3, 5; 5 is past length 4, so no empty item follows the last
  // separator.
  while (from <= length) {
    const int found = SearchText(text, separator, from);
    if (found == kNotFound) {
      items.emplace_back(text.substr(from - 1));
      break;
    }
    items.emplace_back(text.substr(from - 1, found - from));
    from = found + separatorLength;
  }
  return items;
}

}  // namespace harvester
