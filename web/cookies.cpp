#include "web/cookies.h"

#include <algorithm>
#include <vector>

#include "web/split_text.h"

namespace harvester {
namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

// Both kinds of space go; the character stepping of ReplaceText leaves a 0x20 trail byte alone.
Text RemoveSpaces(std::string_view text) {
  return ReplaceText(ReplaceText(AsText(text), " ", ""), kFullWidthSpace, "");
}

constexpr std::string_view kDeletedSuffix = "=deleted";
constexpr std::string_view kJoin = "; ";

}  // namespace

Text CookieName(std::string_view entry) {
  entry = AsText(entry);
  const int equals = SearchText(entry, "=");
  return TrimText(equals == kNotFound ? entry : entry.substr(0, equals - 1));
}

Text UniqueEntries(std::string_view text, std::string_view separator) {
  std::vector<Text> kept;
  for (Text& entry : SplitText(text, separator)) {
    if (std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.push_back(std::move(entry));
  }
  Text joined;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += separator;
    joined += kept[i];
  }
  return joined;
}

Text MergeCookies(Text& cookies, Text& newCookies) {
  cookies = RemoveSpaces(cookies);
  newCookies = RemoveSpaces(newCookies);

  // Received cookies all stay (they are not compared with each other); an old one only when no
  // entry already listed has its name.
  std::vector<Text> entries = SplitText(newCookies, ";");
  std::vector<Text> names;
  for (const Text& entry : entries)
    names.push_back(CookieName(entry));
  for (Text& old : SplitText(cookies, ";")) {
    Text name = CookieName(old);
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(std::move(name));
    entries.push_back(std::move(old));
  }

  Text merged;
  for (const Text& entry : entries) {
    if (RightText(entry, static_cast<int>(kDeletedSuffix.size())) == kDeletedSuffix) continue;
    merged += entry;
    merged += kJoin;
  }
  merged = LeftText(merged, static_cast<int>(merged.size()) - static_cast<int>(kJoin.size()));

  cookies = UniqueEntries(merged, kJoin);
  return cookies;
}

}  // namespace harvester
