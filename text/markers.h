#pragma once
// Cutting values out of a larger text by marker texts.

#include <optional>
#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

// "#引号" in code page 936: inside a marker it stands for one double quote.
inline constexpr std::string_view QuoteToken = "\x23\xD2\xFD\xBA\xC5";

// The text between the first start marker (searched from startPosition) and the first end
// marker after it; markers are found ignoring ASCII case unless matchCase. The end marker is
// searched in the rest after the start marker from the same startPosition. Empty when either
// marker is missing.
Text TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 std::optional<int> startPosition = std::nullopt, bool matchCase = false);

// As TextBetween, but the end marker is searched from just after the start marker.
Text TextBetweenInPlace(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::optional<int> startPosition = std::nullopt,
                        bool matchCase = false);

// Everything after the first ":", trimmed; empty when there is no colon.
Text TextAfterColon(std::string_view text);

// The text before the first marker found from startPosition (absent or below 1 means 1),
// counted from the beginning of text; empty when the marker is missing.
Text TextBefore(std::string_view text, std::string_view marker,
                std::optional<int> startPosition = std::nullopt, bool ignoreCase = false);

}  // namespace harvester
