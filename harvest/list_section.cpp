/*
 * Cuts a page between two markers with one search for the start marker and a second over what
 * follows it, so an end marker earlier in the page is never taken. Search results are 1-based
 * positions, turned into byte offsets here. The section's text is a view into the page, so the
 * page's bytes must outlive it.
 */
#include "harvest/list_section.h"

#include <algorithm>

#include "text/codepage.h"
#include "text/markers.h"

namespace harvester {
namespace {

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 1-based position of sought in text, ASCII case ignored; kNotFound when absent.
int SearchUtf8(std::string_view text, std::string_view sought) {
  const auto found = std::search(text.begin(), text.end(), sought.begin(), sought.end(),
                                 [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
  // An empty marker matches at position 1 even in an empty text, where std::search also returns
  // end.
  if (found == text.end() && !sought.empty()) return kNotFound;
  return static_cast<int>(found - text.begin()) + 1;
}

int Search(std::string_view text, std::string_view sought, int codePage) {
  return codePage == kCodePageUtf8 ? SearchUtf8(text, sought)
                                   : SearchText(text, sought, 1, /*ignoreCase=*/true);
}

}  // namespace

ListSection CutListSection(std::string_view page, std::string_view startMarker,
                           std::string_view endMarker, int codePage) {
  page = AsText(page);
  Text start(AsText(startMarker));
  Text end(AsText(endMarker));
  if (codePage != kCodePageUtf8) {
    start = ReplaceText(start, QuoteToken, "\"");
    end = ReplaceText(end, QuoteToken, "\"");
  }
  ListSection section;
  const int found = Search(page, start, codePage);
  if (found == kNotFound) return section;
  // Set before the end marker is sought, so a caller can tell which marker is missing.
  section.startAt = static_cast<std::size_t>(found) - 1;
  const std::size_t restBegin = *section.startAt + start.size();
  const std::string_view rest = page.substr(restBegin);
  const int endFound = Search(rest, end, codePage);
  if (endFound == kNotFound) return section;
  // In "a<ul>b</ul>", "<ul>" is found at 2, so startAt is 1 and restBegin 5; "</ul>" is at 2 of
  // the rest, so endAt is 6 and the text "b".
  section.endAt = restBegin + static_cast<std::size_t>(endFound) - 1;
  section.text = rest.substr(0, static_cast<std::size_t>(endFound) - 1);
  return section;
}

}  // namespace harvester
