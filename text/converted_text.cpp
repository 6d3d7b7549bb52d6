#include "text/converted_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "text/gbk_round_trip.h"

namespace harvester {
namespace {

constexpr std::size_t kBlock = 32;

// The number of lead bytes of three-byte UTF-8 characters (1110xxxx) in bytes[0, count), eight
// bytes at a time.
std::uint32_t CountThreeByteLeads(const char* bytes, std::size_t count) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint32_t leads = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    // A byte of t is zero exactly where the byte of word is a three-byte lead.
    const std::uint64_t t = (word & 0xF0F0F0F0F0F0F0F0ULL) ^ 0xE0E0E0E0E0E0E0E0ULL;
    const std::uint64_t zeroBytes = ~(((t & kLow7) + kLow7) | t | kLow7);
    // One bit per matching byte, at its top; the multiplication adds them up in the top byte.
    leads += static_cast<std::uint32_t>(((zeroBytes >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < count; ++i)
    leads += (static_cast<unsigned char>(bytes[i]) & 0xF0) == 0xE0 ? 1 : 0;
  return leads;
}

// Whether bytes are well-formed UTF-8 as ICU reads it (shortest forms, no surrogates, nothing
// beyond U+10FFFF): exactly the text that ICU's UTF-8 converter gives back unchanged.
bool IsWellFormedUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    // ASCII, the bulk of a page, eight bytes at a time.
    if (i + 8 <= length) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

ConvertedText::ConvertedText(Text text, int codePage)
    : original_(std::move(text)), codePage_(codePage) {
  original_.resize(AsText(original_).size());
  if (codePage_ == kCodePageUtf8 && IsWellFormedUtf8(original_)) {
    way_ = Way::kSame;
    return;
  }
  if (codePage_ != kCodePageGbk) {
    utf8_ = WideToText(TextToWide(original_, codePage_), kCodePageUtf8);
    return;
  }
  if (original_.size() >= std::numeric_limits<std::uint32_t>::max() / 2 ||
      !AppendRoundTripGbk(original_, utf8_)) {
    utf8_ = GbkToUtf8(original_);
    return;
  }
  way_ = Way::kGbkLengths;
}

void ConvertedText::CountThreeByteCharacters() const {
  threeByteCounts_.reserve(utf8_.size() / kBlock + 1);
  std::uint32_t count = 0;
  for (std::size_t block = 0; block <= utf8_.size(); block += kBlock) {
    threeByteCounts_.push_back(count);
    if (block < utf8_.size())
      count += CountThreeByteLeads(utf8_.data() + block, std::min(kBlock, utf8_.size() - block));
  }
}

std::size_t ConvertedText::OriginalOffset(std::size_t utf8Offset) const {
  if (way_ == Way::kSame) return utf8Offset;
  // call_once costs more than a lookup: the flag spares it once the counts are there.
  if (!threeByteCountsCounted_.load(std::memory_order_acquire)) {
    std::call_once(threeByteCountsReady_, [this] {
      CountThreeByteCharacters();
      threeByteCountsCounted_.store(true, std::memory_order_release);
    });
  }
  const std::size_t block = utf8Offset / kBlock;
  const std::size_t blockStart = block * kBlock;
  return utf8Offset - threeByteCounts_[block] -
         CountThreeByteLeads(utf8_.data() + blockStart, utf8Offset - blockStart);
}

Text ConvertedText::OriginalOf(std::size_t begin, std::size_t end) const {
  const std::string& utf8 = Utf8();
  if (end <= begin || end > utf8.size()) return {};
  if (way_ != Way::kConvert) {
    const std::size_t originalBegin = OriginalOffset(begin);
    return original_.substr(originalBegin, OriginalOffset(end) - originalBegin);
  }
  const WideText wide = Utf8ToWide(std::string_view(utf8_).substr(begin, end - begin));
  return codePage_ == kCodePageGbk ? WideToGbk(wide) : WideToText(wide, codePage_);
}

std::string ConvertedText::Utf8Of(std::size_t begin, std::size_t end) const {
  const std::string& utf8 = Utf8();
  if (end <= begin || end > utf8.size()) return {};
  if (way_ != Way::kConvert) return utf8.substr(begin, end - begin);
  const Text original = OriginalOf(begin, end);
  return codePage_ == kCodePageGbk ? GbkToUtf8(original)
                                   : WideToText(TextToWide(original, codePage_), kCodePageUtf8);
}

std::size_t ConvertedText::Utf16Length(std::size_t end) const {
  const std::string& utf8 = Utf8();
  std::size_t units = 0;
  for (std::size_t i = 0; i < end && i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

}  // namespace harvester
