// GBK text primitives: search, left/right/middle, trim, replace, lower-casing.
// Input: flags, start, count, then text \0 sought \0 replacement.
//   flags bit 0: ignore case; bit 1: search the text again with a zero byte and more bytes
//   behind it. (Texts longer than the search's pieces are fuzzed in text_pieces.)

#include <algorithm>
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/gbk_text.h"

namespace {

using harvester::fuzz::ReferenceSearch;

bool HasZero(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

void CheckSearch(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  const int found = harvester::SearchText(text, sought, start, ignoreCase);
  FUZZ_CHECK(found == ReferenceSearch(text, sought, start, ignoreCase));
}

void CheckSlices(std::string_view text, int n, int position) {
  using namespace harvester;
  const int length = static_cast<int>(text.size());
  const Text left = LeftText(text, n);
  const Text right = RightText(text, n);
  FUZZ_CHECK(text.starts_with(left) && text.ends_with(right));
  FUZZ_CHECK(left.size() == right.size());
  if (n >= 0 && n <= length) FUZZ_CHECK(left + RightText(text, length - n) == text);

  const Text middle = MiddleText(text, position, n);
  if (position >= 1 && position <= length && n > 0) {
    FUZZ_CHECK(middle == LeftText(RightText(text, length - position + 1), n));
  } else {
    FUZZ_CHECK(middle.empty());
  }
}

// Length of the space character at offset: the space 20 or the full-width space A1 A1.
std::size_t SpaceAt(std::string_view text, std::size_t offset) {
  if (text[offset] == ' ') return 1;
  return text.substr(offset, 2) == "\xA1\xA1" ? 2 : 0;
}

std::size_t CharacterAt(std::string_view text, std::size_t offset) {
  return std::min<std::size_t>(harvester::fuzz::IsLead(text[offset]) ? 2 : 1, text.size() - offset);
}

// Walking characters from the start, the text is leading spaces, the result and trailing
// spaces, and the result's last character is no space.
void CheckTrim(std::string_view text) {
  const harvester::Text trimmed = harvester::TrimText(text);
  std::size_t offset = 0;
  while (offset < text.size() && SpaceAt(text, offset) != 0)
    offset += SpaceAt(text, offset);
  FUZZ_CHECK(text.substr(offset).starts_with(trimmed));
  const std::size_t end = offset + trimmed.size();
  std::size_t lastCharacter = offset;
  while (offset < end) {
    lastCharacter = offset;
    const std::size_t space = SpaceAt(text, offset);
    offset += space != 0 ? space : CharacterAt(text, offset);
  }
  FUZZ_CHECK(offset == end);
  if (!trimmed.empty()) FUZZ_CHECK(SpaceAt(text, lastCharacter) == 0);
  while (offset < text.size()) {
    FUZZ_CHECK(SpaceAt(text, offset) != 0);
    offset += SpaceAt(text, offset);
  }
}

void CheckReplace(std::string_view text, std::string_view from, std::string_view to) {
  using namespace harvester;
  FUZZ_CHECK(ReplaceText(text, from, from) == text);
  const Text replaced = ReplaceText(text, from, to);
  FUZZ_CHECK(!HasZero(replaced));
  if (from.empty()) {
    FUZZ_CHECK(replaced == text);
    return;
  }
  // Each occurrence found from just after the previous one adds the difference in length.
  std::size_t occurrences = 0;
  for (int at = ReferenceSearch(text, from, 1, false); at != -1;
       at = ReferenceSearch(text, from, at + static_cast<int>(from.size()), false)) {
    ++occurrences;
  }
  FUZZ_CHECK(replaced.size() + occurrences * from.size() == text.size() + occurrences * to.size());
}

void CheckCase(std::string_view text, std::string_view prefix) {
  using namespace harvester;
  const Text lower = LowerAscii(text);
  FUZZ_CHECK(lower.size() == text.size());
  for (const char c : lower)
    FUZZ_CHECK(c < 'A' || c > 'Z');
  if (prefix.empty()) {
    FUZZ_CHECK(StartsWith(text, prefix));
  } else {
    FUZZ_CHECK(StartsWith(text, prefix) == (SearchText(text, prefix, 1) == 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harvester::fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const bool ignoreCase = (flags & 1) != 0;
  const int start = input.SmallInt();
  const int count = input.SmallInt();
  const std::string_view text = input.Field();
  const std::string_view sought = input.Field();
  const std::string_view replacement = input.Field();

  CheckSearch(text, sought, start, ignoreCase);
  CheckSearch(text, sought, start, !ignoreCase);
  CheckSlices(text, count, start);
  CheckTrim(text);
  CheckReplace(text, sought, replacement);
  CheckCase(text, sought);

  if ((flags & 2) != 0) {
    // Bytes after a zero are not part of the text.
    const std::string withZero = std::string(text) + '\0' + std::string(sought);
    FUZZ_CHECK(harvester::SearchText(withZero, sought, start, ignoreCase) ==
               harvester::SearchText(text, sought, start, ignoreCase));
    FUZZ_CHECK(harvester::TrimText(withZero) == harvester::TrimText(text));
  }
  return 0;
}
