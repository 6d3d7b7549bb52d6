#include "text/gbk_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace harvester {
namespace {

constexpr unsigned char kFullWidthSpaceByte = 0xA1;

bool IsLeadByte(unsigned char byte) {
  return byte >= 0x80;
}

char FoldAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (static_cast<unsigned>(byte - 'A') < 26u) ? static_cast<char>(byte + 32) : c;
}

// to[i] = FoldAscii(from[i]) for count bytes, eight at a time: in each byte below 0x80 that
// lies in 'A'..'Z', bit 0x20 is set.
void FoldAsciiBytes(const char* from, std::size_t count, char* to) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, 8);
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;         // high bit: >= 'A'
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;       // high bit: > 'Z'
    const std::uint64_t capitals = atLeastA & ~aboveZ & ~word & kHigh;  // and below 0x80
    word |= capitals >> 2;
    std::memcpy(to + i, &word, 8);
  }
  for (; i < count; ++i)
    to[i] = FoldAscii(from[i]);
}

// Offset of the first occurrence of needle in haystack, or npos. memmem where the C library has
// it (glibc's is vectorised), the standard library's search elsewhere.
std::size_t FindBytes(std::string_view haystack, std::string_view needle) {
#if defined(__GLIBC__)
  const void* hit = memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
#else
  return haystack.find(needle);
#endif
}

// Whether candidate starts a character, given a known character start boundary <= candidate.
// A byte below 0x80 always ends a character (a one-byte character or a trail byte), so only the
// run of lead-range bytes just before the candidate matters: in it, characters pair up.
bool StartsCharacter(std::string_view text, std::size_t boundary, std::size_t candidate) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t runStart = candidate;
  while (runStart > boundary && IsLeadByte(bytes[runStart - 1]))
    --runStart;
  return (candidate - runStart) % 2 == 0;
}

// The first character start after checking candidate: the candidate itself, or the byte after
// it when it is a trail byte.
std::size_t NextBoundary(std::string_view text, std::size_t boundary, std::size_t candidate) {
  return StartsCharacter(text, boundary, candidate) ? candidate : candidate + 1;
}

// Finds candidates with FindBytes and keeps the first that starts on a character boundary.
int SearchExact(std::string_view text, std::string_view sought, std::size_t start) {
  std::size_t boundary = start;
  std::size_t from = start;
  while (from + sought.size() <= text.size()) {
    const std::size_t hit = FindBytes(text.substr(from), sought);
    if (hit == std::string_view::npos) return kNotFound;
    const std::size_t candidate = from + hit;
    boundary = NextBoundary(text, boundary, candidate);
    if (boundary == candidate) return static_cast<int>(candidate + 1);
    from = candidate + 1;
  }
  return kNotFound;
}

// Folds the text chunk by chunk (chunks overlap by the sought length - 1) and searches each
// folded chunk exactly; folding never changes whether a byte is a lead byte.
int SearchFolded(std::string_view text, std::string_view sought, std::size_t start) {
  std::string needle(sought);
  std::transform(needle.begin(), needle.end(), needle.begin(), FoldAscii);
  constexpr std::size_t kChunk = 64 * 1024;
  const std::size_t overlap = needle.size() - 1;
  std::vector<char> folded(std::min(text.size() - start, kChunk + overlap));
  std::size_t boundary = start;
  for (std::size_t chunkStart = start; chunkStart + needle.size() <= text.size();) {
    const std::size_t length = std::min(text.size() - chunkStart, kChunk + overlap);
    FoldAsciiBytes(text.data() + chunkStart, length, folded.data());
    std::string_view chunk(folded.data(), length);
    for (std::size_t from = 0; from + needle.size() <= length;) {
      const std::size_t found = FindBytes(chunk.substr(from), needle);
      if (found == std::string_view::npos) break;
      const std::size_t offset = from + found;
      const std::size_t candidate = chunkStart + offset;
      boundary = NextBoundary(text, boundary, candidate);
      if (boundary == candidate) return static_cast<int>(candidate + 1);
      from = offset + 1;
    }
    if (chunkStart + length == text.size()) break;
    chunkStart += length - overlap;
  }
  return kNotFound;
}

std::size_t ClampCount(int n, std::size_t size) {
  return n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), size);
}

}  // namespace

std::string_view AsText(std::string_view bytes) {
  if (bytes.empty()) return bytes;  // an empty view may have no data for memchr
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  if (zero == nullptr) return bytes;
  return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
}

int SearchText(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  text = AsText(text);
  sought = AsText(sought);
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return kNotFound;
  if (sought.empty()) return static_cast<int>(from + 1);
  if (sought.size() > text.size() - from) return kNotFound;
  return ignoreCase ? SearchFolded(text, sought, from) : SearchExact(text, sought, from);
}

bool ContainsText(std::string_view text, std::string_view sought, bool ignoreCase) {
  return SearchText(text, sought, 1, ignoreCase) != kNotFound;
}

Text LeftText(std::string_view text, int n) {
  text = AsText(text);
  return Text(text.substr(0, ClampCount(n, text.size())));
}

Text RightText(std::string_view text, int n) {
  text = AsText(text);
  return Text(text.substr(text.size() - ClampCount(n, text.size())));
}

Text MiddleText(std::string_view text, int position, int n) {
  text = AsText(text);
  if (position < 1 || static_cast<std::size_t>(position) > text.size() || n <= 0) return {};
  return Text(text.substr(static_cast<std::size_t>(position) - 1, static_cast<std::size_t>(n)));
}

Text TrimText(std::string_view text) {
  text = AsText(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  auto spaceLength = [&](std::size_t i) -> std::size_t {
    if (bytes[i] == ' ') return 1;
    if (bytes[i] == kFullWidthSpaceByte && i + 1 < size && bytes[i + 1] == kFullWidthSpaceByte) {
      return 2;
    }
    return 0;
  };
  std::size_t begin = 0;
  while (begin < size && spaceLength(begin) != 0)
    begin += spaceLength(begin);
  // Walk characters forward so that a trail byte A1 is never taken for half a full-width space.
  std::size_t end = begin;
  for (std::size_t i = begin; i < size;) {
    const std::size_t space = spaceLength(i);
    if (space != 0) {
      i += space;
      continue;
    }
    i += IsLeadByte(bytes[i]) ? 2 : 1;
    end = std::min(i, size);
  }
  return Text(text.substr(begin, end - begin));
}

Text ReplaceText(std::string_view text, std::string_view from, std::string_view to) {
  text = AsText(text);
  from = AsText(from);
  to = AsText(to);
  if (from.empty()) return Text(text);
  Text result;
  result.reserve(text.size());
  std::size_t copied = 0;
  for (int found = SearchText(text, from, 1); found != kNotFound;
       found = SearchText(text, from, static_cast<int>(copied) + 1)) {
    const auto at = static_cast<std::size_t>(found) - 1;
    result.append(text.substr(copied, at - copied));
    result.append(to);
    copied = at + from.size();
  }
  result.append(text.substr(copied));
  return result;
}

Text LowerAscii(std::string_view text) {
  Text result(AsText(text));
  FoldAsciiBytes(result.data(), result.size(), result.data());
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return AsText(text).starts_with(AsText(prefix));
}

}  // namespace harvester
