#include "harvest/toml_key_parts.h"

namespace harvester {
namespace {

bool IsBareKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Walks a text and keeps line and column (in characters) of the current byte.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool StartsWith(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }
  void Advance() {
    if (text_[at_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80) {
      ++column_;
    }
    ++at_;
  }
  void Advance(std::size_t count) {
    for (std::size_t i = 0; i < count && !AtEnd(); ++i)
      Advance();
  }
  KeyPlace Place() const { return {line_, column_}; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  int column_ = 1;
};

// Skips a string that starts at the cursor (its opening quote); a one-line string also ends at
// the end of its line.
void SkipString(Cursor& cursor) {
  const char quote = cursor.Peek();
  const bool basic = quote == '"';
  const std::string_view triple = basic ? "\"\"\"" : "'''";
  if (cursor.StartsWith(triple)) {
    cursor.Advance(3);
    while (!cursor.AtEnd() && !cursor.StartsWith(triple)) {
      cursor.Advance(basic && cursor.Peek() == '\\' ? 2 : 1);
    }
    cursor.Advance(3);
    // Up to two quotes right before the closing three belong to the string.
    for (int i = 0; i < 2 && cursor.Peek() == quote; ++i)
      cursor.Advance();
    return;
  }
  cursor.Advance();
  while (!cursor.AtEnd() && cursor.Peek() != quote && cursor.Peek() != '\n') {
    cursor.Advance(basic && cursor.Peek() == '\\' && cursor.Peek(1) != '\n' ? 2 : 1);
  }
  if (cursor.Peek() == quote) cursor.Advance();
}

}  // namespace

std::optional<KeyPlace> FindLongDottedKey(std::string_view text, std::size_t maxParts) {
  Cursor cursor(text);
  std::size_t parts = 0;  // parts of the dotted chain being read; 0: none
  bool afterDot = false;  // the chain's last token was a dot
  KeyPlace start;
  const auto part = [&] {
    if (parts == 0 || !afterDot) {
      // A part that follows another without a dot starts a chain of its own.
      parts = 0;
      start = cursor.Place();
    }
    ++parts;
    afterDot = false;
  };
  while (!cursor.AtEnd()) {
    const char c = cursor.Peek();
    if (c == '"' || c == '\'') {
      const bool multiline = cursor.StartsWith(c == '"' ? "\"\"\"" : "'''");
      if (!multiline) part();
      SkipString(cursor);
      if (multiline) parts = 0;  // a multi-line string is never a key
    } else if (IsBareKeyCharacter(c)) {
      part();
      while (IsBareKeyCharacter(cursor.Peek()))
        cursor.Advance();
    } else if (c == '.' && parts > 0 && !afterDot) {
      afterDot = true;
      cursor.Advance();
    } else if (c == ' ' || c == '\t') {
      cursor.Advance();
    } else if (c == '#') {
      while (!cursor.AtEnd() && cursor.Peek() != '\n')
        cursor.Advance();
    } else {
      parts = 0;
      cursor.Advance();
    }
    if (parts > maxParts) return start;
  }
  return std::nullopt;
}

}  // namespace harvester
