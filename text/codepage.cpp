// Code-page conversion over ICU.
//
// The system's code-page services are replaced by ICU: the converters windows-936-2000 (GBK),
// windows-950-2000 (Big5) and UTF-8, the NFC normalizer for WC_COMPOSITECHECK, and the
// Traditional-Simplified transliterator for LCMapStringA with LCMAP_SIMPLIFIED_CHINESE.
//
// Rules that hold for every conversion here:
// - Decoding: a byte sequence that is invalid (or unassigned) in the source code page becomes
//   U+FFFD, and the decoding goes on.
// - Encoding: a character that the target code page lacks becomes the code page's default
//   character, "?" for code pages 936 and 950 (U+FFFD for UTF-8, which only lacks unpaired
//   surrogates). This holds for Big5ToGbkChars too: an empty replacement would cut
//   the text at the first such character and silently lose the rest. ICU's best-fit (fallback)
//   mappings are off, so "É" or "²" become "?" rather than "é" or "2" (WideCharToMultiByte
//   without WC_NO_BEST_FIT_CHARS would take them), and the replacement is written for every
//   character, default-ignorable ones (U+FEFF, U+00AD, U+200D) included.
//
// Threads: an ICU converter and a transliterator are not thread-safe, so each thread keeps its
// own (thread_local); the character set, the normalizer and the transliterator prototype are
// built once and only read afterwards. They are never destroyed, because detached harvest
// threads may still convert while the process ends.
//
// Sizes: ICU's calls take int32_t lengths, so long inputs go through the converters, the
// normalizer and the transliterator in pieces; a piece never splits a surrogate pair, and it
// ends, where the text allows, at a point where the split cannot change the result.

#include "text/codepage.h"

#include "text/gbk_round_trip.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace harvester {
namespace {

enum Charset : std::size_t { kGbkCharset, kBig5Charset, kUtf8Charset, kCharsetCount };

struct CharsetInfo {
  const char* icuName;
  const char* substitute;  // what a character that the charset lacks becomes
  int8_t substituteLength;
};

constexpr std::array<CharsetInfo, kCharsetCount> kCharsets = {{
    {"windows-936-2000", "?", 1},
    {"windows-950-2000", "?", 1},
    {"UTF-8", "\xEF\xBF\xBD", 3},
}};

// The code page numbers the Windows calls took. Any number other than 950 and 65001 is treated
// as 936: the program's "system ANSI code page" is 936, and no caller passes another number.
Charset CharsetOf(int codePage) {
  switch (codePage) {
    case kCodePageBig5:
      return kBig5Charset;
    case kCodePageUtf8:
      return kUtf8Charset;
    default:
      return kGbkCharset;
  }
}

constexpr UChar kReplacementCharacter = 0xFFFD;

// Largest piece of input handed to one ICU call: below the limits of ucnv_toUnicode and
// ucnv_fromUnicode (2^30 units, 2^31 bytes) and of int32_t lengths.
constexpr std::size_t kMaxConverterPiece = std::size_t{1} << 28;
// Piece size for the normalizer and the transliterator, which work on UnicodeString copies.
constexpr std::size_t kTextPiece = std::size_t{1} << 16;
static_assert(kTextPiece >= 2, "a piece must be able to hold a surrogate pair");

// From-Unicode callback: every unassigned character, unpaired surrogate or irregular sequence
// becomes the converter's substitution characters (set with ucnv_setSubstChars). Unlike ICU's
// UCNV_FROM_U_CALLBACK_SUBSTITUTE, default-ignorable characters are not skipped: a byte-order
// mark must come out as "?" like any character that code page 936 lacks.
void SubstituteFromUnicode(const void* /*context*/, UConverterFromUnicodeArgs* args,
                           const UChar* /*codeUnits*/, int32_t /*length*/, UChar32 /*codePoint*/,
                           UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *error = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, error);
}

// To-Unicode callback: every invalid or unassigned byte sequence becomes U+FFFD (never U+001A,
// which ICU's own callback writes for single bytes of some tables).
void SubstituteToUnicode(const void* /*context*/, UConverterToUnicodeArgs* args,
                         const char* /*codeUnits*/, int32_t /*length*/,
                         UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacementCharacter, 1, 0, error);
}

UConverter* OpenConverter(const CharsetInfo& info) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(info.icuName, &error);
  if (U_FAILURE(error) || converter == nullptr) return nullptr;
  ucnv_setFallback(converter, false);
  ucnv_setSubstChars(converter, info.substitute, info.substituteLength, &error);
  ucnv_setFromUCallBack(converter, SubstituteFromUnicode, nullptr, nullptr, nullptr, &error);
  ucnv_setToUCallBack(converter, SubstituteToUnicode, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) {
    ucnv_close(converter);
    return nullptr;
  }
  return converter;
}

// The calling thread's converters, opened on first use and closed when the thread ends.
class ThreadConverters {
 public:
  ThreadConverters() = default;
  ThreadConverters(const ThreadConverters&) = delete;
  ThreadConverters& operator=(const ThreadConverters&) = delete;
  ~ThreadConverters() {
    for (UConverter* converter : converters_)
      if (converter != nullptr) ucnv_close(converter);
  }

  // The converter for charset, reset to its initial state; null when ICU cannot open it.
  UConverter* Get(Charset charset) {
    UConverter*& converter = converters_[charset];
    if (converter == nullptr)
      converter = OpenConverter(kCharsets[charset]);
    else
      ucnv_reset(converter);
    return converter;
  }

 private:
  std::array<UConverter*, kCharsetCount> converters_{};
};

UConverter* ConverterFor(Charset charset) {
  thread_local ThreadConverters converters;
  return converters.Get(charset);
}

// Appends the UTF-16 decoding of all bytes to out.
void AppendDecoded(UConverter* converter, std::string_view bytes, std::u16string& out) {
  const char* source = bytes.data();
  const char* const sourceEnd = source + bytes.size();
  std::size_t written = out.size();
  // These charsets never give more units than bytes; the buffer grows if one ever does. The
  // spare units leave room for a terminating unit without a new allocation.
  out.resize(written + bytes.size() + 16);
  for (;;) {
    if (written == out.size()) out.resize(out.size() + out.size() / 2 + 16);
    const char* pieceEnd = static_cast<std::size_t>(sourceEnd - source) > kMaxConverterPiece
                               ? source + kMaxConverterPiece
                               : sourceEnd;
    const bool last = pieceEnd == sourceEnd;
    UChar* target = out.data() + written;
    UChar* const targetEnd = target + std::min(out.size() - written, kMaxConverterPiece);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, targetEnd, &source, pieceEnd, nullptr, last, &error);
    written = static_cast<std::size_t>(target - out.data());
    if (error == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(error) || last) break;
  }
  out.resize(written);
}

// Appends the encoding of units to out. With flush false, a lead surrogate at the end is kept
// in the converter for the next call.
void AppendEncoded(UConverter* converter, std::u16string_view units, bool flush, std::string& out) {
  const UChar* source = units.data();
  const UChar* const sourceEnd = source + units.size();
  std::size_t written = out.size();
  out.resize(written + units.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(converter)) +
             16);
  for (;;) {
    if (written == out.size()) out.resize(out.size() + out.size() / 2 + 16);
    const UChar* pieceEnd = static_cast<std::size_t>(sourceEnd - source) > kMaxConverterPiece
                                ? source + kMaxConverterPiece
                                : sourceEnd;
    const bool lastPiece = pieceEnd == sourceEnd;
    char* target = out.data() + written;
    char* const targetEnd = target + std::min(out.size() - written, kMaxConverterPiece);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, targetEnd, &source, pieceEnd, nullptr, flush && lastPiece,
                     &error);
    written = static_cast<std::size_t>(target - out.data());
    if (error == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(error) || lastPiece) break;
  }
  out.resize(written);
}

WideText Decode(Charset charset, std::string_view bytes) {
  WideText wide;
  if (bytes.empty()) return wide;
  UConverter* converter = ConverterFor(charset);
  if (converter != nullptr) AppendDecoded(converter, bytes, wide);
  return wide;
}

std::string Encode(Charset charset, std::u16string_view units) {
  std::string bytes;
  if (units.empty()) return bytes;
  UConverter* converter = ConverterFor(charset);
  if (converter != nullptr) AppendEncoded(converter, units, true, bytes);
  return bytes;
}

// The units before the first zero unit.
std::u16string_view UpToZeroUnit(std::u16string_view wide) {
  return wide.substr(0, std::min(wide.find(u'\0'), wide.size()));
}

// The code point that starts at index (a lone surrogate stands for itself).
UChar32 CodePointAt(std::u16string_view text, std::size_t index) {
  const UChar unit = text[index];
  if (U16_IS_LEAD(unit) && index + 1 < text.size() && U16_IS_TRAIL(text[index + 1]))
    return U16_GET_SUPPLEMENTARY(unit, text[index + 1]);
  return unit;
}

// End of the next piece of text that starts at begin: all of it when the rest fits in maxLength,
// otherwise the last index in the second half of the allowed length before which
// isSplitPoint(index) holds, otherwise the allowed length moved back off a surrogate pair.
template <typename SplitPoint>
std::size_t PieceEnd(std::u16string_view text, std::size_t begin, std::size_t maxLength,
                     SplitPoint isSplitPoint) {
  if (text.size() - begin <= maxLength) return text.size();
  const std::size_t limit = begin + maxLength;
  for (std::size_t end = limit; end > begin + maxLength / 2; --end)
    if (!U16_IS_TRAIL(text[end]) && isSplitPoint(end)) return end;
  return U16_IS_TRAIL(text[limit]) && U16_IS_LEAD(text[limit - 1]) ? limit - 1 : limit;
}

// The characters that code page 936 maps both ways; null when ICU cannot say.
const icu::UnicodeSet* GbkCharacters() {
  static const icu::UnicodeSet* const characters = []() -> const icu::UnicodeSet* {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(kCharsets[kGbkCharset].icuName, &error);
    if (U_FAILURE(error) || converter == nullptr) return nullptr;
    auto set = std::make_unique<icu::UnicodeSet>();
    ucnv_getUnicodeSet(converter, set->toUSet(), UCNV_ROUNDTRIP_SET, &error);
    ucnv_close(converter);
    if (U_FAILURE(error)) return nullptr;
    set->freeze();
    return set.release();
  }();
  return characters;
}

// NFC composition standing in for WC_COMPOSITECHECK; null when ICU has no NFC data (the text is
// then encoded uncomposed). ICU's FilteredNormalizer2 would do for leaving out characters, but
// its quick check spans the whole rest of the text each time, quadratic on text with many marks.
const icu::Normalizer2* Composer() {
  static const icu::Normalizer2* const composer = []() -> const icu::Normalizer2* {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    return U_SUCCESS(error) ? nfc : nullptr;
  }();
  return composer;
}

// Characters that code page 936 has and that NFC would replace: the CJK compatibility
// ideographs at FD9C-FDA0 and FE40-FE49, which NFC turns into their unified twins. A segment
// holding one is not composed, so a GBK text survives the round trip unchanged. Empty when ICU
// cannot say.
const icu::UnicodeSet& KeptGbkCharacters() {
  static const icu::UnicodeSet* const kept = [] {
    UErrorCode error = U_ZERO_ERROR;
    auto set = std::make_unique<icu::UnicodeSet>(UNICODE_STRING_SIMPLE("[:NFC_QC=N:]"), error);
    const icu::UnicodeSet* gbk = GbkCharacters();
    if (U_FAILURE(error) || gbk == nullptr)
      set->clear();
    else
      set->retainAll(*gbk);
    set->freeze();
    return set.release();
  }();
  return *kept;
}

// The prototype of the simplifier, limited to Han characters so that punctuation such as the
// corner brackets 「」 stays as it is (LCMapStringA changes characters, not punctuation). Null when
// ICU lacks the transliterator.
const icu::Transliterator* SimplifierPrototype() {
  static const icu::Transliterator* const prototype = []() -> const icu::Transliterator* {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> simplifier(icu::Transliterator::createInstance(
        UNICODE_STRING_SIMPLE("[:Han:] Traditional-Simplified"), UTRANS_FORWARD, error));
    return U_SUCCESS(error) ? simplifier.release() : nullptr;
  }();
  return prototype;
}

// The calling thread's clone of the simplifier; null when there is none.
icu::Transliterator* ThreadSimplifier() {
  thread_local std::unique_ptr<icu::Transliterator> simplifier;
  if (simplifier == nullptr) {
    const icu::Transliterator* prototype = SimplifierPrototype();
    if (prototype == nullptr) return nullptr;
    static std::mutex cloneMutex;
    const std::lock_guard<std::mutex> lock(cloneMutex);
    simplifier.reset(prototype->clone());
  }
  return simplifier.get();
}

// Whether a transliteration piece may end before index: the unit before it is not a Han
// character, so no rule (all rules match runs of Han characters) spans the split.
bool SplitsOutsideHan(std::u16string_view text, std::size_t index) {
  return text[index - 1] < 0x2E80;
}

// Appends the code-page-936 form of piece, which ends at a normalization segment boundary, as
// WideCharToMultiByte with WC_COMPOSITECHECK gives it: a base character and its combining marks
// become the precomposed character when code page 936 has it, and stay separate characters
// (each lacking one becoming "?") when it has not; a segment with a character of
// KeptGbkCharacters stays as it is. Text that is composed already, which is nearly all text, is
// encoded straight from the input. The converter is not flushed.
void AppendComposed(UConverter* converter, const icu::Normalizer2& composer,
                    const icu::UnicodeSet& gbkCharacters, std::u16string_view piece,
                    std::string& gbk) {
  std::size_t begin = 0;
  while (begin < piece.size()) {
    const std::u16string_view rest = piece.substr(begin);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t composedLength = composer.spanQuickCheckYes(
        icu::UnicodeString(false, rest.data(), static_cast<int32_t>(rest.size())), error);
    const std::size_t composedEnd =
        U_SUCCESS(error) ? static_cast<std::size_t>(composedLength) : rest.size();
    AppendEncoded(converter, rest.substr(0, composedEnd), false, gbk);
    if (composedEnd == rest.size()) break;
    // The span ends at a segment boundary; the segment after it may need composing.
    std::size_t segmentEnd = composedEnd;
    do {
      segmentEnd += static_cast<std::size_t>(U16_LENGTH(CodePointAt(rest, segmentEnd)));
    } while (segmentEnd < rest.size() &&
             !composer.hasBoundaryBefore(CodePointAt(rest, segmentEnd)));
    const std::u16string_view segment = rest.substr(composedEnd, segmentEnd - composedEnd);
    icu::UnicodeString composed;
    composer.normalize(
        icu::UnicodeString(false, segment.data(), static_cast<int32_t>(segment.size())), composed,
        error);
    if (U_SUCCESS(error) && gbkCharacters.containsAll(composed) &&
        !KeptGbkCharacters().containsSome(
            icu::UnicodeString(false, segment.data(), static_cast<int32_t>(segment.size()))))
      AppendEncoded(
          converter,
          std::u16string_view(composed.getBuffer(), static_cast<std::size_t>(composed.length())),
          false, gbk);
    else
      AppendEncoded(converter, segment, false, gbk);
    begin += segmentEnd;
  }
}

}  // namespace

Text Utf8TextToGbk(std::string_view utf8Text) {
  return WideToText(TextToWide(utf8Text), kCodePageGbk);
}

Text Big5TextToGbk(std::string_view big5Text) {
  return SimplifyChinese(Big5ToGbkChars(big5Text));
}

Text Utf8BytesToGbk(std::string_view utf8Bytes) {
  return WideToGbkText(Utf8ToWide(utf8Bytes));
}

WideText TextToWide(std::string_view text, int codePage) {
  // An empty text gives an empty buffer, not a lone zero unit: empty in, empty out.
  WideText wide = Decode(CharsetOf(codePage), AsText(text));
  if (!wide.empty()) wide.push_back(u'\0');
  return wide;
}

Text WideToText(std::u16string_view wide, int codePage) {
  std::string bytes = Encode(CharsetOf(codePage), UpToZeroUnit(wide));
  bytes.resize(AsText(bytes).size());
  return bytes;
}

Text Big5ToGbkChars(std::string_view big5Text) {
  // A character that code page 936 lacks becomes "?" and the rest of the text is kept.
  Text gbk = Encode(kGbkCharset, Decode(kBig5Charset, AsText(big5Text)));
  gbk.resize(AsText(gbk).size());
  return gbk;
}

Text SimplifyChinese(std::string_view gbkText) {
  WideText wide = Decode(kGbkCharset, AsText(gbkText));
  if (wide.empty()) return {};
  icu::Transliterator* simplifier = ThreadSimplifier();
  const icu::UnicodeSet* gbk = GbkCharacters();
  if (simplifier != nullptr && gbk != nullptr) {
    const std::u16string_view all(wide);
    for (std::size_t begin = 0; begin < wide.size();) {
      const std::size_t end = PieceEnd(
          all, begin, kTextPiece, [&](std::size_t index) { return SplitsOutsideHan(all, index); });
      const auto length = static_cast<int32_t>(end - begin);
      icu::UnicodeString piece(wide.data() + begin, length);
      simplifier->transliterate(piece);
      // ICU's rules map characters one for one, so position i of the result is the simplified
      // form of position i of the source. A simplified form that code page 936 lacks (for some
      // rare characters it is in CJK Extension A) is not taken: the character stays as it is,
      // as every other character does. Were the lengths ever to differ, the piece stays as it
      // was.
      if (piece.length() == length) {
        for (int32_t i = 0; i < length; ++i) {
          const UChar simplified = piece.charAt(i);
          UChar& original = wide[begin + static_cast<std::size_t>(i)];
          if (simplified != original && !U16_IS_SURROGATE(simplified) && gbk->contains(simplified))
            original = simplified;
        }
      }
      begin = end;
    }
  }
  return Encode(kGbkCharset, wide);
}

WideText Utf8ToWide(std::string_view utf8Bytes) {
  return Decode(kUtf8Charset, utf8Bytes);
}

Text WideToGbkText(std::u16string_view wide) {
  Text gbk;
  if (wide.empty()) return gbk;
  UConverter* converter = ConverterFor(kGbkCharset);
  if (converter == nullptr) return gbk;
  const icu::Normalizer2* composer = Composer();
  const icu::UnicodeSet* gbkCharacters = GbkCharacters();
  if (composer == nullptr || gbkCharacters == nullptr) {
    AppendEncoded(converter, wide, true, gbk);
  } else {
    // Pieces end before a character that starts a new normalization segment, so composing them
    // one at a time gives what composing the whole would.
    for (std::size_t begin = 0; begin < wide.size();) {
      const std::size_t end = PieceEnd(wide, begin, kTextPiece, [&](std::size_t index) {
        return composer->hasBoundaryBefore(CodePointAt(wide, index));
      });
      AppendComposed(converter, *composer, *gbkCharacters, wide.substr(begin, end - begin), gbk);
      begin = end;
    }
    AppendEncoded(converter, {}, true, gbk);
  }
  gbk.resize(AsText(gbk).size());
  return gbk;
}

Text Gbk(std::string_view utf8Literal) {
  return Encode(kGbkCharset, Decode(kUtf8Charset, AsText(utf8Literal)));
}

// Text that converts both ways unchanged, nearly all text, takes the quick way; it gives what
// ICU gives.
std::string GbkToUtf8(std::string_view gbkText) {
  const std::string_view text = AsText(gbkText);
  std::string utf8;
  if (AppendRoundTripGbk(text, utf8)) return utf8;
  return Encode(kUtf8Charset, Decode(kGbkCharset, text));
}

WideText GbkToWide(std::string_view gbkText) {
  const std::string_view text = AsText(gbkText);
  WideText wide;
  if (AppendRoundTripGbk(text, wide)) return wide;
  return Decode(kGbkCharset, text);
}

Text WideToGbk(std::u16string_view wide) {
  return Encode(kGbkCharset, wide);
}

}  // namespace harvester
