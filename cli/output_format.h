#pragma once
// Turning code-page-936 fields into safe UTF-8 output.

#include <string>
#include <string_view>

namespace harvester {

// UTF-8 of a code-page-936 field, with control characters made spaces so that a page cannot drive
// the terminal.
std::string TerminalField(std::string_view gbkField);

// A UTF-8 text with control characters made spaces, one space per character: C0 (below 0x20),
// DEL, C1 (U+0080..U+009F) and the bidi controls that reorder what follows (U+202A..U+202E,
// U+2066..U+2069).
std::string TerminalText(std::string_view utf8);

// A JSON string literal (quotes included) of a UTF-8 text.
std::string JsonString(std::string_view utf8);

}  // namespace harvester
