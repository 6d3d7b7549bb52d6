#pragma once
// UTF-8 checks for tests: whether bytes are well-formed UTF-8 (ICU's reading of it: no overlong
// forms, no surrogates, nothing past U+10FFFF), for output that must stay readable whatever
// bytes a site sent.

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace harvester::testing {

inline bool IsUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace harvester::testing
