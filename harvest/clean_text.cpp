#include "harvest/clean_text.h"

#include "harvest/html_document.h"

namespace harvester {
namespace {

// The length of the control character (C0, DEL, or C1 as U+0080..U+009F in UTF-8) at the start
// of text, or 0.
std::size_t ControlLength(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text.front());
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && text.size() > 1) {
    const auto next = static_cast<unsigned char>(text[1]);
    if (next >= 0x80 && next < 0xA0) return 2;
  }
  return 0;
}

// The length of the white-space or control character at the start of text, or 0: a control
// character stands for a space, as white space the page cannot show.
std::size_t SpaceLength(std::string_view text) {
  if (text.front() == ' ') return 1;
  if (const std::size_t control = ControlLength(text)) return control;
  if (text.starts_with("\xC2\xA0")) return 2;      // U+00A0, &nbsp;
  if (text.starts_with("\xE3\x80\x80")) return 3;  // U+3000, the ideographic space
  return 0;
}

// html with every control character a space: the HTML parser would make some of them U+FFFD.
std::string ControlsAsSpaces(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  for (std::string_view rest = html; !rest.empty();) {
    const std::size_t control = ControlLength(rest);
    text += control > 0 ? ' ' : rest.front();
    rest.remove_prefix(control > 0 ? control : 1);
  }
  return text;
}

}  // namespace

std::string CleanText(std::string_view utf8Html) {
  const std::string text = HtmlText(ControlsAsSpaces(utf8Html));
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
