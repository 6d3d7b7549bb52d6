#include "harvest/clean_text.h"

#include "harvest/html_document.h"

namespace harvester {
namespace {

// The length of the white-space character at the start of text, or 0.
std::size_t SpaceLength(std::string_view text) {
  switch (static_cast<unsigned char>(text.front())) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
    case '\v':
      return 1;
    default:
      break;
  }
  if (text.starts_with("\xC2\xA0")) return 2;      // U+00A0, &nbsp;
  if (text.starts_with("\xE3\x80\x80")) return 3;  // U+3000, the ideographic space
  return 0;
}

}  // namespace

std::string CleanText(std::string_view utf8Html) {
  return FoldWhiteSpace(HtmlText(utf8Html));
}

std::string FoldWhiteSpace(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  bool pendingSpace = false;
  for (std::string_view rest = text; !rest.empty();) {
    if (const std::size_t space = SpaceLength(rest)) {
      pendingSpace = !clean.empty();
      rest.remove_prefix(space);
      continue;
    }
    if (pendingSpace) clean += ' ';
    pendingSpace = false;
    clean += rest.front();
    rest.remove_prefix(1);
  }
  return clean;
}

}  // namespace harvester
