/*
 * Walks the bytes one UTF-8 character at a time, copying, dropping or replacing each, so the
 * result can go into an XML document.
 */
#include "feeds/xml_text.h"

#include <libxml/xmlstring.h>

namespace harvester {
namespace {

bool Droppable(int codePoint) {
  if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r') return false;
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0xFFFE ||
         codePoint == 0xFFFF;
}

}  // namespace

std::string XmlSafeText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const xmlChar*>(utf8.data());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t left = utf8.size() - at;
    // Tells the decoder how many bytes it may read, so a character cut off at the end is not read
    // past; it returns the length used.
    int length = left > 4 ? 4 : static_cast<int>(left);
    const int codePoint = xmlGetUTF8Char(bytes + at, &length);
    if (codePoint < 0 || length <= 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a bad byte survives: E4 41
      // gives U+FFFD and "A".
      ++at;
      continue;
    }
    if (!Droppable(codePoint)) out.append(utf8.substr(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace harvester
