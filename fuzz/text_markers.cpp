// The four marker helpers: TextBetween, TextBetweenInPlace, TextAfterColon, TextBefore.
// Input: flags, start position, then text \0 start marker \0 end marker.
//   flags bit 0: pass the start position; bit 1: match case (TextBetween) / ignore case
//   (TextBefore).

#include <algorithm>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "text/gbk_text.h"
#include "text/markers.h"

namespace {

using harvester::fuzz::ReferenceSearch;

bool IsSliceOf(std::string_view part, std::string_view whole) {
  return whole.find(part) != std::string_view::npos;
}

// Both helpers written out from their rules over the plain search, with the markers' quote
// tokens already turned into quotes.
std::string_view ReferenceBetween(std::string_view text, std::string_view start,
                                  std::string_view end, int from, bool ignoreCase) {
  const int found = ReferenceSearch(text, start, from, ignoreCase);
  if (found == -1) return {};
  const std::string_view rest = text.substr(static_cast<std::size_t>(found) - 1 + start.size());
  const int endFound = ReferenceSearch(rest, end, from, ignoreCase);
  return endFound == -1 ? std::string_view() : rest.substr(0, endFound - 1);
}

std::string_view ReferenceInPlace(std::string_view text, std::string_view start,
                                  std::string_view end, int from, bool ignoreCase) {
  const int found = ReferenceSearch(text, start, from, ignoreCase);
  if (found == -1) return {};
  const int after = found + static_cast<int>(start.size());
  const int endFound = ReferenceSearch(text, end, after, ignoreCase);
  return endFound == -1 ? std::string_view() : text.substr(after - 1, endFound - after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace harvester;
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const int position = input.SmallInt();
  const std::optional<int> startPosition =
      (flags & 1) != 0 ? std::optional<int>(position) : std::nullopt;
  const bool caseFlag = (flags & 2) != 0;
  const std::string_view text = input.Field();
  const std::string_view startMarker = input.Field();
  const std::string_view endMarker = input.Field();

  // The quote token in a marker stands for a double quote.
  const Text plainStart = ReplaceText(startMarker, QuoteToken, "\"");
  const Text plainEnd = ReplaceText(endMarker, QuoteToken, "\"");

  const Text between = TextBetween(text, startMarker, endMarker, startPosition, caseFlag);
  const Text inPlace = TextBetweenInPlace(text, startMarker, endMarker, startPosition, caseFlag);
  const int from = startPosition.value_or(1);
  FUZZ_CHECK(between == ReferenceBetween(text, plainStart, plainEnd, from, !caseFlag));
  FUZZ_CHECK(inPlace == ReferenceInPlace(text, plainStart, plainEnd, from, !caseFlag));
  // The two differ only in where the end marker's search starts when a start position above 1
  // is given.
  if (!startPosition || *startPosition <= 1) FUZZ_CHECK(between == inPlace);

  const Text afterColon = TextAfterColon(text);
  FUZZ_CHECK(IsSliceOf(afterColon, text) && TrimText(afterColon) == afterColon);
  if (text.find(':') == std::string_view::npos) FUZZ_CHECK(afterColon.empty());

  const Text before = TextBefore(text, startMarker, startPosition, caseFlag);
  const int marker = ReferenceSearch(text, startMarker, std::max(from, 1), caseFlag);
  FUZZ_CHECK(before == (marker == -1 ? std::string_view() : text.substr(0, marker - 1)));
  return 0;
}
