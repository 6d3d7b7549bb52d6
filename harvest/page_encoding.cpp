/*
 * Maps encoding labels to page encodings, picks one for a page from its own evidence, and converts
 * text between UTF-8 and a code page. Detection tries its sources in a fixed order, and the first
 * usable label wins. Conversions go through wide text, except for GBK to UTF-8, which has its own
 * function, and UTF-8 input that stays UTF-8.
 */
#include "harvest/page_encoding.h"

#include <algorithm>

#include "harvest/html_document.h"
#include "text/codepage.h"

namespace harvester {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMetaPrescanBytes = 1024;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A label of one of the page encodings (not "auto").
std::optional<PageEncoding> PageLabel(std::string_view label) {
  // A page declaring "auto" gives no answer, so detection moves on to the next source instead of
  // returning Auto.
  const std::optional<PageEncoding> encoding = EncodingFromLabel(label);
  if (encoding == PageEncoding::Auto) return std::nullopt;
  return encoding;
}

}  // namespace

std::optional<PageEncoding> EncodingFromLabel(std::string_view label) {
  const std::string lower = Lower(label);
  if (lower == "gbk" || lower == "gb2312" || lower == "gb18030") return PageEncoding::Gbk;
  if (lower == "big5") return PageEncoding::Big5;
  if (lower == "utf-8" || lower == "utf8") return PageEncoding::Utf8;
  if (lower == "auto") return PageEncoding::Auto;
  return std::nullopt;
}

std::string_view EncodingName(PageEncoding encoding) {
  switch (encoding) {
    case PageEncoding::Gbk:
      return "gbk";
    case PageEncoding::Big5:
      return "big5";
    case PageEncoding::Utf8:
      return "utf-8";
    case PageEncoding::Auto:
      break;
  }
  return "auto";
}

DetectedEncoding DetectEncoding(std::string_view page, std::string_view contentType) {
  if (page.starts_with(kUtf8ByteOrderMark)) return {PageEncoding::Utf8, "byte-order mark"};
  if (auto encoding = PageLabel(CharsetParameter(contentType))) return {*encoding, "Content-Type"};
  // An unknown label does not end the search: with "iso-8859-1" declared first and "big5" second,
  // the page is read as Big5. A page shorter than the limit is scanned whole.
  for (const std::string& label : MetaCharsets(page.substr(0, kMetaPrescanBytes))) {
    if (auto encoding = PageLabel(label)) return {*encoding, "meta declaration"};
  }
  return {PageEncoding::Gbk, "default"};
}

bool FitsCodePage(std::string_view utf8, int codePage) {
  if (codePage == kCodePageUtf8) return true;
  // A character the code page lacks does not survive the round trip, so the result differs from
  // the input. Input that is not valid UTF-8 also fails here, but passes the UTF-8 shortcut above.
  return ToUtf8(FromUtf8(utf8, codePage), codePage) == utf8;
}

Text FromUtf8(std::string_view utf8, int codePage) {
  if (codePage == kCodePageUtf8) return Text(AsText(utf8));
  return WideToText(TextToWide(utf8, kCodePageUtf8), codePage);
}

std::string ToUtf8(std::string_view text, int codePage) {
  if (codePage == kCodePageGbk) return GbkToUtf8(text);
  // From UTF-8 too, so that bytes that are not UTF-8 leave as U+FFFD.
  return WideToText(TextToWide(text, codePage), kCodePageUtf8);
}

}  // namespace harvester
