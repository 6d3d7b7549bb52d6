#pragma once
// A listing page's encoding: the labels a sources file may name, detection for "auto", and
// carrying a rule's UTF-8 texts into the page's code page and captured texts back to UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "harvest/catalogue.h"

namespace harvester {

// "gbk" (also "gb2312", "gb18030"), "big5", "utf-8" (also "utf8"), "auto"; ASCII case ignored.
std::optional<PageEncoding> EncodingFromLabel(std::string_view label);

// "gbk", "big5", "utf-8" or "auto".
std::string_view EncodingName(PageEncoding encoding);

struct DetectedEncoding {
  PageEncoding encoding = PageEncoding::Gbk;  // never Auto
  std::string how;  // "byte-order mark", "Content-Type", "meta declaration", "default"
};

// For "auto": a UTF-8 byte-order mark, else the Content-Type's charset, else a <meta charset>
// or http-equiv declaration in the page's first 1,024 bytes, else GBK. A label that names none
// of the three encodings counts as absent.
DetectedEncoding DetectEncoding(std::string_view page, std::string_view contentType);

// Whether every character of utf8 exists in codePage (936 or 950; UTF-8 holds them all).
bool FitsCodePage(std::string_view utf8, int codePage);

// A rule's UTF-8 text in codePage, and a page's text in codePage as UTF-8.
Text FromUtf8(std::string_view utf8, int codePage);
std::string ToUtf8(std::string_view text, int codePage);

}  // namespace harvester
