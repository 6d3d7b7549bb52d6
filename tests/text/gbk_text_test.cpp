/*
 * Checks the byte-level search, slicing, trimming, replacing and lower-casing of GBK text, in
 * which a byte of 0x80 or above forms one character with the byte after it. SearchText is held to
 * a table of answers, and ReferenceSearch runs through the same table, so the slow walk that the
 * random test relies on is itself checked. Positions are 1-based byte counts, with -1 for no
 * match. The last test ties LowerAscii to the ignore-case search.
 */
#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace harvester {
namespace {

using namespace std::string_literals;

// The search as a plain character walk, to check the fast search against.
int ReferenceSearch(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  // Folds A-Z alone, whatever the byte's place in a character, so 0x81 0x41 equals 0x81 0x61 but
  // 0xC1 stays apart from 0xE1.
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  std::size_t i = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  // Tested before the walk, so an empty sought gives -1 in an empty text, though it matches at
  // once at a start inside a text.
  if (i >= text.size()) return -1;
  while (i + sought.size() <= text.size()) {
    bool same = true;
    for (std::size_t k = 0; k < sought.size() && same; ++k) {
      const auto a = static_cast<unsigned char>(text[i + k]);
      const auto b = static_cast<unsigned char>(sought[k]);
      same = ignoreCase ? fold(a) == fold(b) : a == b;
    }
    if (same) return static_cast<int>(i + 1);
    // A lone lead byte at the end moves i one past the size, which the loop condition takes as the
    // end. In 0x81 'a' 'b' the walk goes from 0 to 2, so "ab" at offset 1 is passed over.
    i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
  }
  return -1;
}

struct SearchCase {
  const char* name;
  std::string text;
  std::string sought;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(SearchText, Cases) {
  const SearchCase cases[] = {
      {"found, 1-based", "abcabc", "ca", 1, false, 3},
      {"not found", "abc", "x", 1, false, -1},
      {"from a later start", "abcabc", "abc", 2, false, 4},
      {"start below 1 counts as 1", "abc", "a", -5, false, 1},
      {"start beyond the end", "abc", "c", 4, false, -1},
      {"start on the last byte", "abc", "c", 3, false, 3},
      {"sought longer than the text", "ab", "abc", 1, false, -1},
      {"never on a trail byte",
       "\x81"
       "ab",
       "ab", 1, false, -1},
      {"next match after a trail-byte hit",
       "\x81"
       "abab",
       "ab", 1, false, 4},
      {"walk starts where the start puts it",
       "\x81"
       "aa",
       "a", 2, false, 2},
      {"exact case by default", "PAGE-NAV", "page-nav", 1, false, -1},
      {"ignore case finds capitals", "x PAGE-NAV", "page-nav", 1, true, 3},
      {"ignore case folds trail bytes too", "\x81\x41", "\x81\x61", 1, true, 1},
      {"ignore case folds ASCII only", "\xC1", "\xE1", 1, true, -1},
      {"text ends at a zero byte", "ab\0cd"s, "cd", 1, false, -1},
      {"sought ends at a zero byte", "abcd", "c\0x"s, 1, false, 3},
      {"empty sought at the start", "abc", "", 2, false, 2},
      {"empty sought in empty text", "", "", 1, false, -1},
      {"lone lead byte at the end", "ab\x81", "\x81", 1, false, 3},
      {"Chinese marker", "\xD6\xD0\xCE\xC4page", "\xCE\xC4", 1, false, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SearchText(c.text, c.sought, c.start, c.ignoreCase), c.expected) << c.name;
    // ReferenceSearch does not know that a zero byte ends a text, so AsText cuts both arguments
    // first.
    EXPECT_EQ(ReferenceSearch(AsText(c.text), AsText(c.sought), c.start, c.ignoreCase), c.expected)
        << c.name << " (reference)";
  }
}

// The fast paths (eight-byte boundary steps, folded chunks) must agree with the plain walk on
// texts that mix ASCII, two-byte characters and bytes that are both trail bytes and letters.
TEST(SearchText, AgreesWithCharacterWalkOnRandomTexts) {
  const std::string alphabet = "aAbB-\x81\xA1\xB0\xD6\x41\x61 ";
  std::mt19937 random(12345);
  auto pick = [&](std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i)
      s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = pick(random() % 120);
    const std::string sought = pick(1 + random() % 3);
    // Runs from -5 to 124 while texts have 0 to 119 bytes, so starts below 1 and past the end both
    // occur.
    const int start = static_cast<int>(random() % 130) - 5;
    const bool ignoreCase = random() % 2 == 0;
    ASSERT_EQ(SearchText(text, sought, start, ignoreCase),
              ReferenceSearch(text, sought, start, ignoreCase))
        << "text=" << text << " sought=" << sought << " start=" << start;
  }
}

TEST(SearchText, LongTextsAcrossWordStepsAndChunks) {
  // 0xB0 0x61 is one character whose trail byte is "a": only the final "a" is a real one.
  const std::string chinese = [] {
    std::string s;
    for (int i = 0; i < 50000; ++i)
      s += "\xB0\x61";
    return s;
  }();
  EXPECT_EQ(SearchText(chinese + "a", "a"), 100001);
  EXPECT_EQ(SearchText(chinese + "A", "a", 1, true), 100001);
  // A marker that straddles the 64 KiB chunk edge of the case-folding search.
  std::string ascii(65536 - 3, 'x');
  // The marker starts at offset 65,533, so "PAG" lies before the edge and "E-NAV" after it.
  ascii += "PAGE-NAV";
  EXPECT_EQ(SearchText(ascii, "page-nav", 1, true), 65534);
  EXPECT_EQ(SearchText(ascii, "PAGE-NAV"), 65534);
}

// Counts beyond the text are clamped, and counts below 1 give an empty text. MiddleText takes a
// 1-based start and then a count; a start of 0 gives nothing, unlike SearchText, which takes it as
// 1.
TEST(TextPrimitives, LeftRightMiddle) {
  EXPECT_EQ(LeftText("abc", 2), "ab");
  EXPECT_EQ(LeftText("abc", 9), "abc");
  EXPECT_EQ(LeftText("abc", 0), "");
  EXPECT_EQ(LeftText("abc", -1), "");
  EXPECT_EQ(RightText("abc", 2), "bc");
  EXPECT_EQ(RightText("abc", 9), "abc");
  EXPECT_EQ(RightText("abc", -3), "");
  EXPECT_EQ(RightText("ab\0cd"s, 2), "ab");
  EXPECT_EQ(MiddleText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MiddleText("abcdef", 5, 9), "ef");
  EXPECT_EQ(MiddleText("abcdef", 0, 2), "");
  EXPECT_EQ(MiddleText("abcdef", 7, 2), "");
  EXPECT_EQ(MiddleText("abcdef", 2, 0), "");
}

TEST(TextPrimitives, Trim) {
  const std::pair<std::string, std::string> cases[] = {
      {"  ab  ", "ab"},
      {"\xA1\xA1 a b\xA1\xA1 ", "a b"},
      {"\tab\r\n", "\tab\r\n"},
      {"   ", ""},
      {"", ""},
      // The first A1 is the trail byte of the character B0 A1; only the pair after it is a space.
      {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
      {"\xA1\xA1\xA1", "\xA1"},
      {"a\x81", "a\x81"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(TrimText(input), expected) << input;
}

// The search resumes after each replaced match, so "aaa" gives "ba". An empty sought leaves the
// text as it is.
TEST(TextPrimitives, Replace) {
  EXPECT_EQ(ReplaceText("a-b-c", "-", "+="), "a+=b+=c");
  EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceText("\x81"
                        "aa",
                        "a", "X"),
            "\x81"
            "aX");
  EXPECT_EQ(ReplaceText("abc", "", "X"), "abc");
  EXPECT_EQ(ReplaceText("ABC", "b", "X"), "ABC");
}

TEST(TextPrimitives, LowerAndStartsWith) {
  // The Z is the trail byte of C1 5A and still changes, in step with the ignore-case search.
  EXPECT_EQ(LowerAscii("HTTP://A\xC1Z"), "http://a\xC1z");
  // Every byte at every place of an eight-byte word: only A-Z change.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    for (std::size_t at = 0; at < 9; ++at) {
      // The filler '@' is 0x40, just below 'A', so a range test off by one would change it too.
      // The 17 bytes leave room for the second copy at offset 16 when at is 8.
      std::string text(17, '@');
      text[at] = static_cast<char>(byte);
      text[at + 8] = static_cast<char>(byte);
      std::string expected = text;
      if (byte >= 'A' && byte <= 'Z') {
        expected[at] = static_cast<char>(byte + 32);
        expected[at + 8] = static_cast<char>(byte + 32);
      }
      ASSERT_EQ(LowerAscii(text), expected) << byte << " at " << at;
      const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
      if (letter) {  // found in either case by the folding search
        // Flipping bit 0x20 swaps the case, so 'A' in the text is sought as 'a'; the first copy
        // gives at + 1.
        ASSERT_EQ(SearchText(text, std::string(1, static_cast<char>(byte ^ 0x20)), 1, true),
                  static_cast<int>(at) + 1)
            << byte << " at " << at;
      }
    }
  }
  EXPECT_TRUE(StartsWith("https://x", "https://"));
  EXPECT_FALSE(StartsWith("http", "https"));
}

}  // namespace
}  // namespace harvester
