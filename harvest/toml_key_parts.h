#pragma once
// A look at a TOML text before it is parsed: the longest dotted key or table header in it.
//
//   if (auto key = FindLongDottedKey(text, kMaxDottedKeyParts)) refuse the file (key->line, ...);
//   else parse it with toml++.
//
// toml++ reads each part of a dotted key one level deeper on the stack, so a key of tens of
// thousands of parts ends the process; this scan needs no stack. It skips comments and strings
// (a dotted text inside a string is no key) and counts parts joined by dots outside them.

#include <cstddef>
#include <optional>
#include <string_view>

namespace harvester {

// No key of a sources file has more than one part; a few more are allowed for what TOML allows.
inline constexpr std::size_t kMaxDottedKeyParts = 8;

struct KeyPlace {
  int line = 0;  // from 1
  int column = 0;
};

// Where the first key or table header with more than maxParts dotted parts begins; none if
// there is no such key.
std::optional<KeyPlace> FindLongDottedKey(std::string_view text, std::size_t maxParts);

}  // namespace harvester
