/*
 * Makes text fit to print: TerminalText blanks control characters, and JsonString quotes and
 * escapes. They work on UTF-8 bytes, so TerminalField converts from the code page before it
 * filters.
 */
#include "cli/output_format.h"

#include <cstdio>

#include "text/codepage.h"

namespace harvester {

std::string TerminalField(std::string_view gbkField) {
  return TerminalText(GbkToUtf8(gbkField));
}

std::string TerminalText(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Gives 0 past the end, so a sequence cut off there matches no range and its bytes are copied
    // as they are.
    const auto next = [&](std::size_t k) {
      return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
    };
    if (byte < 0x20 || byte == 0x7F) {
      text += ' ';
    } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      text += ' ';  // C1 controls U+0080..U+009F
      i += 1;
    } else if (byte == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) ||
                                (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
      text += ' ';  // bidi embeddings, overrides and isolates U+202A..U+202E, U+2066..U+2069
      // With the loop's own step this skips the whole character: U+202E is E2 80 AE, three bytes
      // for one space.
      i += 2;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace harvester
