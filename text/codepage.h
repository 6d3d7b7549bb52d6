#pragma once
// Code-page conversions through UTF-16 (ICU converters windows-936-2000, windows-950-2000,
// UTF-8). None fails: invalid input becomes U+FFFD, and a character that code page 936 lacks
// becomes "?".

#include <string>
#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

using WideText = std::u16string;

inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageBig5 = 950;
inline constexpr int kCodePageUtf8 = 65001;

// Public conversions.
Text Utf8TextToGbk(std::string_view utf8Text);    // input ends at its first zero byte
Text Big5TextToGbk(std::string_view big5Text);    // traditional characters simplified
Text Utf8BytesToGbk(std::string_view utf8Bytes);  // decodes every byte; result ends at a zero

// Their steps.
WideText TextToWide(std::string_view text, int codePage = kCodePageUtf8);  // ends in one zero unit
Text WideToText(std::u16string_view wide, int codePage = kCodePageGbk);    // up to first zero
Text Big5ToGbkChars(std::string_view big5Text);
Text SimplifyChinese(std::string_view gbkText);
WideText Utf8ToWide(std::string_view utf8Bytes);  // no terminating unit
Text WideToGbkText(std::u16string_view wide);     // NFC-composed first

// Edge conversions for the program's own texts and its front ends.
Text Gbk(std::string_view utf8Literal);           // UTF-8 source literal -> code page 936
std::string GbkToUtf8(std::string_view gbkText);  // code page 936 -> UTF-8 (invalid -> U+FFFD)
WideText GbkToWide(std::string_view gbkText);     // code page 936 -> UTF-16, no terminator
Text WideToGbk(std::u16string_view wide);         // UTF-16 -> code page 936, all units

}  // namespace harvester
