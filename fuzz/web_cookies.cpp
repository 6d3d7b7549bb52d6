// Cookie merging: MergeCookies, CookieName, UniqueEntries.
// Input: flags, then old cookies \0 new cookies \0 separator.
//   flags bit 0: UniqueEntries with the input's separator instead of "; ".

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "text/gbk_text.h"
#include "web/cookies.h"
#include "web/split_text.h"

namespace {

using namespace harvester;

bool Contains(std::string_view text, std::string_view sought) {
  return SearchText(text, sought) != kNotFound;
}

bool Listed(const std::vector<Text>& list, const Text& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

bool AllDifferent(std::vector<Text> entries) {
  std::sort(entries.begin(), entries.end());
  return std::adjacent_find(entries.begin(), entries.end()) == entries.end();
}

void CheckName(std::string_view entry) {
  const Text name = CookieName(entry);
  FUZZ_CHECK(AsText(entry).find(name) != std::string_view::npos);
  FUZZ_CHECK(TrimText(name) == name);
}

void CheckMerge(std::string_view oldText, std::string_view newText) {
  Text cookies(oldText);
  Text newCookies(newText);
  const Text merged = MergeCookies(cookies, newCookies);
  FUZZ_CHECK(merged == cookies);
  FUZZ_CHECK(merged.find('\0') == Text::npos);
  // Every space goes from the received cookies, so they can be sent back as they are.
  FUZZ_CHECK(!Contains(newCookies, " ") && !Contains(newCookies, "\xA1\xA1"));

  // In well-formed GBK no separator byte is ever the second byte of a character, so the
  // merged entries can be read back exactly.
  if (!fuzz::IsWellFormedGbk(oldText) || !fuzz::IsWellFormedGbk(newText)) return;
  const Text oldWithoutSpaces = ReplaceText(ReplaceText(oldText, " ", ""), "\xA1\xA1", "");
  const std::vector<Text> received = SplitText(newCookies, ";");
  const std::vector<Text> entries = SplitText(merged, "; ");
  FUZZ_CHECK(AllDifferent(entries));
  for (const Text& entry : entries) {
    FUZZ_CHECK(!Contains(entry, " ") && !Contains(entry, ";"));
    FUZZ_CHECK(!entry.ends_with("=deleted"));
    FUZZ_CHECK(Listed(received, entry) || Listed(SplitText(oldWithoutSpaces, ";"), entry));
  }
  // A received cookie that was not deleted always survives.
  for (const Text& entry : received) {
    if (!entry.empty() && !entry.ends_with("=deleted")) FUZZ_CHECK(Listed(entries, entry));
  }
}

void CheckUnique(std::string_view text, std::string_view separator) {
  const Text unique = UniqueEntries(text, separator);
  FUZZ_CHECK(unique.size() <= AsText(text).size());
  if (separator.empty() || !fuzz::IsWellFormedGbk(text) || !fuzz::IsWellFormedGbk(separator)) {
    return;
  }
  // Only for separators that cannot overlap themselves is a joined list read back as it was.
  const bool overlaps = [&] {
    for (std::size_t k = 1; k < separator.size(); ++k)
      if (separator.substr(0, k) == separator.substr(separator.size() - k)) return true;
    return false;
  }();
  if (overlaps) return;
  FUZZ_CHECK(AllDifferent(SplitText(unique, separator)));
  // An empty last entry leaves a separator at the end, which reads back as no entry.
  if (!unique.ends_with(separator)) FUZZ_CHECK(UniqueEntries(unique, separator) == unique);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::string_view oldCookies = input.Field();
  const std::string_view newCookies = input.Field();
  const std::string_view separator = (flags & 1) != 0 ? input.Field() : std::string_view("; ");

  CheckName(oldCookies);
  CheckName(newCookies);
  CheckMerge(oldCookies, newCookies);
  CheckUnique(oldCookies, separator);
  return 0;
}
