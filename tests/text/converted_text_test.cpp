#include "text/converted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace harvester {
namespace {

// ICU's own conversions, one converter call each way, with no quick path.
std::u16string IcuWide(std::string_view text, int codePage = kCodePageGbk) {
  WideText wide = TextToWide(text, codePage);
  if (!wide.empty()) wide.pop_back();  // the terminating unit
  return wide;
}
std::string IcuUtf8(std::string_view text, int codePage = kCodePageGbk) {
  return WideToText(TextToWide(text, codePage), kCodePageUtf8);
}

TEST(QuickConversion, GivesWhatIcuGivesForEveryCharacter) {
  std::vector<std::string> texts;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    texts.push_back(std::string(1, static_cast<char>(lead)) + "a");  // alone, before ASCII
    for (unsigned trail = 0x01; trail <= 0xFF; ++trail)
      texts.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail), 'Z'});
  }
  int differing = 0;
  for (const std::string& text : texts) {
    if (GbkToUtf8(text) != IcuUtf8(text) || GbkToWide(text) != IcuWide(text)) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

// UTF-8 that reads unchanged is kept as it is; every byte sequence around the well-formed ones
// (overlong forms, surrogates, beyond U+10FFFF, cut short) reads as ICU reads it.
TEST(ConvertedText, Utf8IsReadAsIcuReadsIt) {
  int differing = 0;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned second = 0x01; second <= 0xFF; ++second) {
      for (const char* rest : {"", "\x80", "\xBF\x80", "\x80\xBFz"}) {
        // After eight ASCII bytes and after none.
        for (const char* before : {"", "abcdefgh"}) {
          const std::string text = std::string(before) + static_cast<char>(lead) +
                                   static_cast<char>(second) + rest + "!";
          if (ConvertedText(text, kCodePageUtf8).Utf8() != IcuUtf8(text, kCodePageUtf8))
            ++differing;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

struct SliceCase {
  const char* name;
  std::string text;
  int codePage = kCodePageGbk;
};

// Every slice between two character boundaries of the UTF-8 form reads as its characters
// converted back, and counts its UTF-16 units as the converters do; the quick ways (slices of
// the original bytes) give the same texts as converting.
TEST(ConvertedText, SlicesReadAsTheirCharactersConvertedBack) {
  std::string long_mixed;
  for (int i = 0; i < 60; ++i)
    long_mixed += Gbk("免费QQ币·活动") + std::to_string(i);
  const std::vector<SliceCase> cases = {
      {"empty", ""},
      {"ASCII", "<a href=\"x\">y</a>"},
      {"Chinese, ASCII and a two-byte Latin character", Gbk("中文 title=\"活动·A\"")},
      {"longer than several blocks", long_mixed},
      {"invalid bytes", "ok\xB0\x20\x80\xFF\x40\xA1!" + Gbk("中")},
      {"a lone lead byte at the end", Gbk("活动") + "\xB0"},
      {"the one-byte euro sign", "\x80" + Gbk("中")},
      {"a zero byte ends the text", Gbk("中") + std::string(1, '\0') + "rest"},
      {"UTF-8", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80!", kCodePageUtf8},
      {"invalid UTF-8", "a\xE4\xB8 b\xFF", kCodePageUtf8},
      {"Big5", "\xC5\xE9 Big5", kCodePageBig5},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertedText text(c.text, c.codePage);
    EXPECT_EQ(text.Original(), AsText(c.text));
    EXPECT_EQ(text.Utf8(), IcuUtf8(c.text, c.codePage));
    const std::string& utf8 = text.Utf8();
    const std::u16string wide = IcuWide(c.text, c.codePage);
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 0; i <= utf8.size(); ++i)
      if (i == utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
        boundaries.push_back(i);
    // The UTF-16 unit where each character starts.
    std::vector<std::size_t> units;
    for (std::size_t i = 0; i < wide.size(); ++i)
      if (wide[i] < 0xDC00 || wide[i] > 0xDFFF) units.push_back(i);
    units.push_back(wide.size());
    ASSERT_EQ(units.size(), boundaries.size());
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
      const std::size_t begin = boundaries[b];
      ASSERT_EQ(text.Utf16Length(begin), units[b]) << begin;
      for (std::size_t e = b; e < boundaries.size(); ++e) {
        const std::u16string_view slice =
            std::u16string_view(wide).substr(units[b], units[e] - units[b]);
        const Text expected =
            c.codePage == kCodePageGbk ? WideToGbk(slice) : WideToText(slice, c.codePage);
        ASSERT_EQ(text.OriginalOf(begin, boundaries[e]), expected) << begin << ".." << e;
        ASSERT_EQ(text.Utf8Of(begin, boundaries[e]), IcuUtf8(expected, c.codePage));
      }
    }
  }
}

}  // namespace
}  // namespace harvester
