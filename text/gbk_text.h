#pragma once
// Code-page-936 (GBK) text primitives. A text is a std::string of GBK bytes; a byte of 0x80..0xFF
// is the lead byte of a two-byte character. Positions are 1-based; a failed search yields -1.
// Every function treats its input as ending at its first zero byte.

#include <string>
#include <string_view>

namespace harvester {

using Text = std::string;   // code-page-936 bytes, no embedded zero
using Bytes = std::string;  // counted bytes that may hold zeros

inline constexpr int kNotFound = -1;

// The text part of some bytes: everything before the first zero byte.
std::string_view AsText(std::string_view bytes);

// First position (1-based, counted from the start of text) of sought at or after start, never
// on the trail byte of a two-byte character, where the character walk begins at start. A start
// below 1 counts as 1; a start beyond the end finds nothing. With ignoreCase, ASCII capitals
// equal their small letters wherever they stand (trail bytes included).
int SearchText(std::string_view text, std::string_view sought, int start = 1,
               bool ignoreCase = false);

// Whether sought occurs in text (with the search's character stepping).
bool ContainsText(std::string_view text, std::string_view sought, bool ignoreCase = false);

Text LeftText(std::string_view text, int n);
Text RightText(std::string_view text, int n);
Text MiddleText(std::string_view text, int position, int n);
// Removes runs of the space 0x20 and the full-width space A1 A1 at both ends.
Text TrimText(std::string_view text);
// Replaces every occurrence of from (exact, with character stepping) by to.
Text ReplaceText(std::string_view text, std::string_view from, std::string_view to);
// ASCII A-Z to a-z; every other byte unchanged.
Text LowerAscii(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);

}  // namespace harvester
