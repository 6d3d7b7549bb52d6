// Code-page conversions between GBK, Big5, UTF-8 and UTF-16.
// Input: the bytes to convert (zeros included). (Texts longer than the conversions' pieces are
// fuzzed in text_pieces.)

#include <string>

#include "fuzz/fuzz_input.h"
#include "text/codepage.h"
#include "text/converted_text.h"
#include "text/gbk_text.h"

namespace {

using namespace harvester;

bool HasZero(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool HasReplacement(std::u16string_view wide) {
  return wide.find(u'\uFFFD') != std::u16string_view::npos;
}

// Well-formed UTF-8: shortest forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2, code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3, code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4, code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::u16string AsUnits(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return units;
}

void CheckGbk(std::string_view bytes) {
  const std::string_view text = AsText(bytes);
  const WideText wide = GbkToWide(bytes);
  const std::string utf8 = GbkToUtf8(bytes);
  FUZZ_CHECK(IsUtf8(utf8));
  FUZZ_CHECK(text.empty() == wide.empty());
  // The quick way for text that converts both ways gives exactly what the converters give.
  WideText icuWide = TextToWide(bytes, kCodePageGbk);
  if (!icuWide.empty()) icuWide.pop_back();
  FUZZ_CHECK(wide == icuWide);
  FUZZ_CHECK(utf8 == WideToText(TextToWide(bytes, kCodePageGbk), kCodePageUtf8));
  const ConvertedText converted{Text(bytes)};
  FUZZ_CHECK(converted.Utf8() == utf8);
  FUZZ_CHECK(converted.OriginalOf(0, utf8.size()) == WideToGbk(wide));
  // Text that decodes without a replacement character comes back byte for byte.
  if (!HasReplacement(wide)) {
    FUZZ_CHECK(WideToGbk(wide) == text);
    FUZZ_CHECK(Gbk(utf8) == text);
    FUZZ_CHECK(WideToText(TextToWide(bytes, kCodePageGbk), kCodePageGbk) == text);
    FUZZ_CHECK(SimplifyChinese(bytes).size() == text.size());
  }
  if (fuzz::IsAscii(text)) FUZZ_CHECK(SimplifyChinese(bytes) == text);
  const WideText terminated = TextToWide(bytes, kCodePageGbk);
  if (!terminated.empty()) FUZZ_CHECK(terminated.find(u'\0') == terminated.size() - 1);
}

void CheckUtf8(std::string_view bytes) {
  const Text fromText = Utf8TextToGbk(bytes);
  const Text fromBytes = Utf8BytesToGbk(bytes);
  FUZZ_CHECK(!HasZero(fromText) && !HasZero(fromBytes));
  FUZZ_CHECK(!HasZero(Gbk(bytes)));
  if (fuzz::IsAscii(bytes) && !HasZero(bytes)) {
    FUZZ_CHECK(fromText == bytes && fromBytes == bytes);
  }
  // All bytes are decoded: what stands after a zero byte still makes units.
  FUZZ_CHECK(Utf8ToWide(bytes).size() >= Utf8ToWide(AsText(bytes)).size());
}

void CheckBig5(std::string_view bytes) {
  const Text chars = Big5ToGbkChars(bytes);
  const Text simplified = Big5TextToGbk(bytes);
  FUZZ_CHECK(!HasZero(chars) && !HasZero(simplified));
  if (fuzz::IsAscii(AsText(bytes))) FUZZ_CHECK(chars == AsText(bytes) && simplified == chars);
}

// Any UTF-16 made into GBK reads back to the same GBK.
void CheckWide(std::string_view bytes) {
  const std::u16string units = AsUnits(bytes);
  const Text gbk = WideToGbk(units);
  FUZZ_CHECK(WideToGbk(GbkToWide(gbk)) == AsText(gbk));
  FUZZ_CHECK(!HasZero(WideToText(units, kCodePageGbk)));
  FUZZ_CHECK(!HasZero(WideToText(units, kCodePageBig5)));
  FUZZ_CHECK(IsUtf8(WideToText(units, kCodePageUtf8)));
  FUZZ_CHECK(!HasZero(WideToGbkText(units)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  CheckGbk(bytes);
  CheckUtf8(bytes);
  CheckBig5(bytes);
  CheckWide(bytes);
  return 0;
}
