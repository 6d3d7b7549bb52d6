#pragma once
// What the fuzz targets share: reading one input as a flag byte and zero-separated fields, a
// failing check that libFuzzer records as a crash, and a few reference properties of GBK text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace harvester::fuzz {

// abort() rather than an exception: libFuzzer saves the input, and the replay test fails.
[[noreturn]] inline void Fail(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::harvester::fuzz::Fail(#condition, __FILE__, __LINE__))

// An input is a flag byte followed by fields separated by zero bytes. A zero byte ends a text
// anyway, so fields cut at zero lose nothing; the last field (Rest) may still hold zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next byte, 0 when the input is used up.
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  // A small signed number around the interesting range of positions and counts.
  int SmallInt() { return static_cast<int>(static_cast<std::int8_t>(Byte())); }

  std::string_view Field() {
    const std::size_t zero = rest_.find('\0');
    const std::string_view field = rest_.substr(0, zero);
    rest_ = zero == std::string_view::npos ? std::string_view() : rest_.substr(zero + 1);
    return field;
  }

  std::string_view Rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
  }

 private:
  std::string_view rest_;
};

inline bool IsLead(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

inline char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool SameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ignoreCase ? FoldAscii(a[i]) != FoldAscii(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

// The search written out plainly, as slow as it looks: walk one character at a time from the
// start, stepping over the trail byte after a lead byte, and stop at the first place where the
// sought bytes stand. Texts end at their first zero byte.
inline int ReferenceSearch(std::string_view text, std::string_view sought, int start,
                           bool ignoreCase) {
  text = text.substr(0, text.find('\0'));
  sought = sought.substr(0, sought.find('\0'));
  std::size_t i = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (i >= text.size()) return -1;
  while (i + sought.size() <= text.size()) {
    if (SameBytes(text.substr(i, sought.size()), sought, ignoreCase))
      return static_cast<int>(i + 1);
    i += IsLead(text[i]) ? 2 : 1;
  }
  return -1;
}

// Real GBK structure: every byte 81..FE is followed by a trail byte 40..7E or 80..FE, and no
// other byte from 80 up stands alone. In such a text no ASCII separator is ever a trail byte.
inline bool IsWellFormedGbk(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) continue;
    if (byte == 0x80 || byte == 0xFF || i + 1 == text.size()) return false;
    const auto trail = static_cast<unsigned char>(text[++i]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
  }
  return true;
}

inline bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (IsLead(c)) return false;
  return true;
}

}  // namespace harvester::fuzz
