#include "text/gbk_round_trip.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/large_buffer.h"

namespace harvester {
namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
constexpr std::size_t kTrailCount = kLastTrail - kFirstTrail + 1;
constexpr std::size_t kPairCount = (kLastLead - kFirstLead + 1) * kTrailCount;

// For every lead and trail byte, the character the pair stands for when it converts both ways
// unchanged; 0 otherwise. Empty (ready false) when ICU cannot give it or ASCII is not itself.
struct Table {
  bool ready = false;
  std::array<char16_t, kPairCount> units{};
};

std::size_t PairIndex(unsigned lead, unsigned trail) {
  return (lead - kFirstLead) * kTrailCount + (trail - kFirstTrail);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// All of bytes decoded in one call, with the source offset of every unit.
std::u16string DecodeAll(UConverter* converter, std::string_view bytes,
                         std::vector<int32_t>& offsets) {
  std::u16string units(bytes.size() * 2 + 16, u'\0');
  offsets.assign(units.size(), -1);
  UChar* target = units.data();
  const char* source = bytes.data();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(converter);
  ucnv_toUnicode(converter, &target, units.data() + units.size(), &source,
                 bytes.data() + bytes.size(), offsets.data(), true, &error);
  if (U_FAILURE(error)) return {};
  units.resize(static_cast<std::size_t>(target - units.data()));
  offsets.resize(units.size());
  return units;
}

// All of units encoded in one call, with the source offset of every byte.
std::string EncodeAll(UConverter* converter, std::u16string_view units,
                      std::vector<int32_t>& offsets) {
  std::string bytes(units.size() * 4 + 16, '\0');
  offsets.assign(bytes.size(), -1);
  char* target = bytes.data();
  const UChar* source = units.data();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(converter);
  ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &source,
                   units.data() + units.size(), offsets.data(), true, &error);
  if (U_FAILURE(error)) return {};
  bytes.resize(static_cast<std::size_t>(target - bytes.data()));
  offsets.resize(bytes.size());
  return bytes;
}

bool AsciiIsItself(UConverter* converter) {
  std::string ascii;
  std::u16string expected;
  for (char16_t c = 1; c < 0x80; ++c) {
    ascii.push_back(static_cast<char>(c));
    expected.push_back(c);
  }
  std::vector<int32_t> offsets;
  return DecodeAll(converter, ascii, offsets) == expected &&
         EncodeAll(converter, expected, offsets) == ascii;
}

// Every pair is decoded between line feeds, so that an invalid one cannot pull its neighbour
// along; a pair counts when it gives exactly one character that is not ASCII, not U+FFFD, and
// that encodes back to the same two bytes.
void Fill(Table& table) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("windows-936-2000", &error));
  if (U_FAILURE(error) || !converter) return;
  ucnv_setFallback(converter.get(), false);
  if (!AsciiIsItself(converter.get())) return;

  std::string pairs;
  pairs.reserve(kPairCount * 3);
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
      pairs += static_cast<char>(lead);
      pairs += static_cast<char>(trail);
      pairs += '\n';
    }
  }
  std::vector<int32_t> offsets;
  const std::u16string decoded = DecodeAll(converter.get(), pairs, offsets);

  std::u16string candidates;  // each candidate followed by a line feed
  std::vector<std::size_t> candidatePairs;
  for (std::size_t k = 0; k + 1 < decoded.size(); ++k) {
    const int32_t at = offsets[k];
    const bool alone =
        (k == 0 || offsets[k - 1] != at) && offsets[k + 1] == at + 2 && decoded[k + 1] == u'\n';
    const char16_t unit = decoded[k];
    if (at < 0 || at % 3 != 0 || !alone || unit < 0x80 || unit == 0xFFFD ||
        (unit >= 0xD800 && unit <= 0xDFFF)) {
      continue;
    }
    candidates += unit;
    candidates += u'\n';
    candidatePairs.push_back(static_cast<std::size_t>(at) / 3);
  }

  const std::string encoded = EncodeAll(converter.get(), candidates, offsets);
  // Candidate i is unit 2i: its bytes are those whose offset is 2i.
  std::size_t byte = 0;
  for (std::size_t i = 0; i < candidatePairs.size(); ++i) {
    const auto unit = static_cast<int32_t>(2 * i);
    while (byte < encoded.size() && offsets[byte] < unit)
      ++byte;
    const std::size_t begin = byte;
    while (byte < encoded.size() && offsets[byte] == unit)
      ++byte;
    const std::size_t pair = candidatePairs[i];
    if (byte - begin == 2 && encoded.compare(begin, 2, pairs, pair * 3, 2) == 0)
      table.units[pair] = candidates[2 * i];
  }
  table.ready = true;
}

const Table& RoundTripTable() {
  // Never destroyed: detached harvest threads may still convert while the process ends.
  static const Table* const table = [] {
    auto* filled = new Table;
    Fill(*filled);
    return filled;
  }();
  return *table;
}

// Offset of the first byte of 0x80 or more at or after from; the size when there is none.
std::size_t NextNonAscii(const unsigned char* bytes, std::size_t size, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (from + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, bytes + from, 8);
    if ((word & kHighBits) != 0) break;
    from += 8;
  }
  while (from < size && bytes[from] < 0x80)
    ++from;
  return from;
}

void AppendAscii(std::string& out, const unsigned char* begin, std::size_t count) {
  out.append(reinterpret_cast<const char*>(begin), count);
}

void AppendAscii(std::u16string& out, const unsigned char* begin, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(static_cast<char16_t>(begin[i]));
}

// Writes the UTF-8 (or UTF-16) form of unit at to and returns the end.
char* PutCharacter(char* to, char16_t unit) {
  if (unit < 0x800) {
    to[0] = static_cast<char>(0xC0 | (unit >> 6));
    to[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return to + 2;
  }
  to[0] = static_cast<char>(0xE0 | (unit >> 12));
  to[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  to[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return to + 3;
}

char16_t* PutCharacter(char16_t* to, char16_t unit) {
  *to = unit;
  return to + 1;
}

template <typename Out>
bool AppendDecoded(std::string_view gbk, Out& out, std::size_t reserve) {
  using Unit = typename Out::value_type;
  const Table& table = RoundTripTable();
  if (!table.ready) return false;
  const std::size_t before = out.size();
  out.reserve(before + reserve);
  PreferHugePages(out.data() + before, (out.capacity() - before) * sizeof(Unit));
  const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t size = gbk.size();
  // A run of two-byte characters is written here first and appended a piece at a time.
  constexpr std::size_t kPiece = 256;
  Unit piece[kPiece + 3];
  for (std::size_t i = 0; i < size;) {
    const std::size_t nonAscii = NextNonAscii(bytes, size, i);
    AppendAscii(out, bytes + i, nonAscii - i);
    i = nonAscii;
    Unit* end = piece;
    while (i < size && bytes[i] >= 0x80) {
      const unsigned lead = bytes[i];
      const unsigned trail = i + 1 < size ? bytes[i + 1] : 0;
      const char16_t unit =
          lead >= kFirstLead && lead <= kLastLead && trail >= kFirstTrail && trail <= kLastTrail
              ? table.units[PairIndex(lead, trail)]
              : char16_t{0};
      if (unit == 0) {
        out.resize(before);
        return false;
      }
      end = PutCharacter(end, unit);
      if (end >= piece + kPiece) {
        out.append(piece, static_cast<std::size_t>(end - piece));
        end = piece;
      }
      i += 2;
    }
    out.append(piece, static_cast<std::size_t>(end - piece));
  }
  return true;
}

}  // namespace

bool AppendRoundTripGbk(std::string_view gbk, std::string& out) {
  // Two bytes give at most three.
  return AppendDecoded(gbk, out, gbk.size() + gbk.size() / 2);
}

bool AppendRoundTripGbk(std::string_view gbk, std::u16string& out) {
  return AppendDecoded(gbk, out, gbk.size());
}

}  // namespace harvester
