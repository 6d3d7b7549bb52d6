/*
 * Cuts values out of GBK text by searching for markers with SearchText and slicing around the
 * hits. Hits are 1-based, so each slice converts them to offsets or counts, and a marker that is
 * not found gives an empty text.
 */
#include "text/markers.h"

#include <algorithm>

namespace harvester {
namespace {

Text WithQuotes(std::string_view marker) {
  return ReplaceText(marker, QuoteToken, "\"");
}

}  // namespace

Text TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 std::optional<int> startPosition, bool matchCase) {
  text = AsText(text);
  const Text start = WithQuotes(startMarker);
  const Text end = WithQuotes(endMarker);
  const int from = startPosition.value_or(1);
  const int found = SearchText(text, start, from, !matchCase);
  if (found == kNotFound) return {};
  const std::string_view rest = text.substr(static_cast<std::size_t>(found) - 1 + start.size());
  // Positions count from the start of rest here, so a startPosition of 5 also leaves the first
  // four bytes after the start marker unsearched.
  const int endFound = SearchText(rest, end, from, !matchCase);
  if (endFound == kNotFound) return {};
  return LeftText(rest, endFound - 1);
}

Text TextBetweenInPlace(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::optional<int> startPosition,
                        bool matchCase) {
  text = AsText(text);
  const Text start = WithQuotes(startMarker);
  const Text end = WithQuotes(endMarker);
  const int found = SearchText(text, start, startPosition.value_or(1), !matchCase);
  if (found == kNotFound) return {};
  // A 3-byte marker found at 5 gives 8, the first position behind it; an end marker at 12 then
  // yields 4 bytes.
  const int after = found + static_cast<int>(start.size());
  const int endFound = SearchText(text, end, after, !matchCase);
  if (endFound == kNotFound) return {};
  return MiddleText(text, after, endFound - after);
}

Text TextAfterColon(std::string_view text) {
  text = AsText(text);
  const int colon = SearchText(text, ":");
  if (colon == kNotFound) return {};
  // The 1-based colon position is already the offset of the next byte: in "a:b" it is 2, the
  // offset of "b".
  return TrimText(text.substr(static_cast<std::size_t>(colon)));
}

Text TextBefore(std::string_view text, std::string_view marker, std::optional<int> startPosition,
                bool ignoreCase) {
  const int from = std::max(startPosition.value_or(1), 1);
  const int found = SearchText(text, marker, from, ignoreCase);
  if (found == kNotFound) return {};
  return LeftText(text, found - 1);
}

}  // namespace harvester
