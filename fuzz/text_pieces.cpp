// Texts longer than the pieces the text layer works in: the case-folding search folds 64 KiB at
// a time, composition (Utf8BytesToGbk) and simplification (SimplifyChinese) take 64 Ki UTF-16
// units at a time. The pieces must never show in a result.
// Input: flags, filler trim, then text \0 sought.
//   flags bits 0-1: 0 search, 1 composition, 2 simplification, 3 both conversions.
//   Search: the text stands behind about 64 KiB of filler, so that a match can straddle the
//   end of the first folded piece; bit 2: the filler is two-byte characters rather than ASCII
//   letters; bit 3: the filler ends in a lone lead byte.

#include <string>

#include "fuzz/fuzz_input.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace {

using namespace harvester;

constexpr std::size_t kLongUnits = 70 * 1024;

void CheckLongSearch(std::uint8_t flags, int fillerTrim, std::string_view text,
                     std::string_view sought) {
  if (sought.size() > 64) return;
  const std::size_t fillerSize = 64 * 1024 - static_cast<std::size_t>(fillerTrim);
  std::string longText;
  longText.reserve(fillerSize + text.size() + 1);
  while (longText.size() < fillerSize)
    longText += (flags & 4) != 0 ? "\xB0\xA1" : "xy";
  if ((flags & 8) != 0) longText.pop_back();
  longText += text;
  const int fromText = static_cast<int>(longText.size() - text.size()) + 1;
  for (const int start : {1, fromText - 70, fromText}) {
    FUZZ_CHECK(SearchText(longText, sought, start, true) ==
               fuzz::ReferenceSearch(longText, sought, start, true));
  }
}

template <typename String>
String Repeated(const String& piece, std::size_t copies) {
  String all;
  all.reserve(piece.size() * copies);
  for (std::size_t i = 0; i < copies; ++i)
    all += piece;
  return all;
}

std::size_t CopiesFor(std::size_t unitsEach) {
  return kLongUnits / unitsEach + 1;
}

// A text that begins and ends with an ASCII letter makes the same characters, segments and Han
// runs alone and repeated, so converting the repetition gives the repeated conversion.
void CheckLongComposition(std::string_view text) {
  const std::string piece = "a" + std::string(text) + "a";
  const WideText wide = Utf8ToWide(piece);
  const std::size_t copies = CopiesFor(wide.size());
  FUZZ_CHECK(WideToGbkText(Repeated(wide, copies)) == Repeated(WideToGbkText(wide), copies));
}

void CheckLongSimplification(std::string_view text) {
  const std::string piece = "a" + std::string(text) + "a";
  const std::size_t copies = CopiesFor(GbkToWide(piece).size());
  FUZZ_CHECK(SimplifyChinese(Repeated(piece, copies)) == Repeated(SimplifyChinese(piece), copies));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const int fillerTrim = input.Byte();
  const std::string_view text = input.Field();
  const std::string_view sought = input.Field();

  switch (flags & 3) {
    case 0:
      CheckLongSearch(flags, fillerTrim, text, sought);
      break;
    case 1:
      CheckLongComposition(text);
      break;
    case 2:
      CheckLongSimplification(text);
      break;
    default:
      CheckLongComposition(text);
      CheckLongSimplification(text);
  }
  return 0;
}
