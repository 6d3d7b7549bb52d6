#include "cli/output_format.h"

#include <cstdio>

#include "text/codepage.h"

namespace harvester {

std::string TerminalField(std::string_view gbkField) {
  return TerminalText(GbkToUtf8(gbkField));
}

std::string TerminalText(std::string_view utf8) {
  std::string text(utf8);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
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
