// RegexObject: Search, counts, match and group texts with their positions, Replace, copies.
// Input: flags, then pattern \0 text \0 replacement.
//   flags bits 0/1: caseSensitive given / its value; bits 2/3 multiline; bits 4/5 global.

#include <algorithm>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "support/regex_object.h"
#include "text/gbk_text.h"

namespace {

using namespace harvester;

// Long subjects with a backtracking pattern only make the run slow, not deeper.
constexpr std::size_t kMaxPattern = 512;
constexpr std::size_t kMaxText = 2048;
constexpr int kMaxMatchesChecked = 64;
constexpr int kMaxGroupsChecked = 8;

std::optional<bool> Option(std::uint8_t flags, int bit) {
  if ((flags & (1 << bit)) == 0) return std::nullopt;
  return (flags & (2 << bit)) != 0;
}

// A returned position is -2 (not found) or where the returned bytes really stand; an empty
// result stands at the start of any text that is not empty.
void CheckPosition(const Text& result, int position, std::string_view text, bool ignoreCase) {
  if (result.empty()) {
    FUZZ_CHECK(position == (text.empty() ? -2 : 0));
    return;
  }
  if (position == -2) return;
  FUZZ_CHECK(position >= 0);
  const auto at = static_cast<std::size_t>(position);
  FUZZ_CHECK(at + result.size() <= text.size());
  FUZZ_CHECK(fuzz::SameBytes(text.substr(at, result.size()), result, ignoreCase));
}

// An index outside the lists reads as empty, its position taken from the start of the text.
void CheckOutside(const Text& result, int position, std::string_view text) {
  FUZZ_CHECK(result.empty());
  FUZZ_CHECK(position == (text.empty() ? -2 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::string_view pattern = input.Field();
  const std::string_view text = input.Field();
  const std::string_view replacement = input.Field();
  if (pattern.size() > kMaxPattern || text.size() > kMaxText) return 0;
  const std::optional<bool> caseSensitive = Option(flags, 0);
  const std::optional<bool> global = Option(flags, 4);
  const bool ignoreCase = !caseSensitive.value_or(false);

  RegexObject regex;
  const bool searched = regex.Search(pattern, text, caseSensitive, Option(flags, 2), global);
  FUZZ_CHECK(regex.GetPattern() == pattern);
  const int count = regex.MatchCount();
  const int groups = regex.GroupCount();
  FUZZ_CHECK(count >= 0 && groups >= 0);
  if (!searched) FUZZ_CHECK(count == 0 && groups == 0);
  if (count == 0) FUZZ_CHECK(groups == 0);
  if (!global.value_or(true)) FUZZ_CHECK(count <= 1);
  // Each match ends where the next try starts, and an empty one moves on a character.
  FUZZ_CHECK(static_cast<std::size_t>(count) <= text.size() + 1);

  const bool ascii = fuzz::IsAscii(text);
  int position = 0;
  for (int i = 0; i <= std::min(count, kMaxMatchesChecked) + 1; ++i) {
    const bool inside = i >= 1 && i <= count;
    const Text match = regex.MatchText(i, &position);
    if (!inside) {
      CheckOutside(match, position, text);
      continue;
    }
    CheckPosition(match, position, text, ignoreCase);
    // One byte is one character, so the search for the match starts at or before it.
    if (ascii && !match.empty()) FUZZ_CHECK(position >= 0);
    for (int j = 0; j <= std::min(groups, kMaxGroupsChecked) + 1; ++j) {
      const Text group = regex.GroupText(i, j, &position);
      if (j < 1 || j > groups) {
        CheckOutside(group, position, text);
      } else {
        CheckPosition(group, position, text, ignoreCase);
        FUZZ_CHECK(regex.GroupText(i, j) == group);
      }
    }
  }

  if (searched && count == 0 && ascii) FUZZ_CHECK(regex.Replace(replacement) == text);
  (void)regex.Replace(replacement);

  // A copy shares the matches; a later search on the copy leaves the original alone.
  RegexObject copy = regex;
  FUZZ_CHECK(copy.MatchCount() == count && copy.GetPattern() == regex.GetPattern());
  copy.Search("x", "xx");
  FUZZ_CHECK(regex.MatchCount() == count);
  return 0;
}
