/*
 * Checks the functions that cut text out around markers: what lies between two of them, after the
 * first colon, or before one. A table runs TextBetween and TextBetweenInPlace on the same input,
 * since the two differ in the cases that give a start position. No match gives an empty text, so a
 * caller cannot tell it from a match around nothing.
 */
#include "text/markers.h"

#include <gtest/gtest.h>

#include <string>

namespace harvester {
namespace {

using namespace std::string_literals;

struct BetweenCase {
  const char* name;
  std::string text, start, end;
  std::optional<int> position;
  bool matchCase;
  std::string between, inPlace;
};

TEST(TextBetween, Cases) {
  // As a marker this reads class="x", because the token stands for a double quote there; the
  // token's own bytes in a text are not found.
  const std::string quoted = "class=" + std::string(QuoteToken) + "x" + std::string(QuoteToken);
  const BetweenCase cases[] = {
      {"simple", "<a>x</a>", "<a>", "</a>", {}, false, "x", "x"},
      {"first start, then first end after it", "[1[2]3]", "[", "]", {}, false, "1[2", "1[2"},
      {"end only before the start", "]x[", "[", "]", {}, false, "", ""},
      {"start at the very end", "abc[", "[", "]", {}, false, "", ""},
      {"end right after start", "[]", "[", "]", {}, false, "", ""},
      {"start missing", "abc", "[", "]", {}, false, "", ""},
      {"ignores case by default", "<UL>x PAGE-NAV", "<ul>", "page-nav", {}, false, "x ", "x "},
      {"match case", "<UL>x PAGE-NAV", "<ul>", "page-nav", {}, true, "", ""},
      {"quote token stands for a double quote",
       "<p class=\"x\">v</p>",
       quoted,
       "</p>",
       {},
       false,
       ">v",
       ">v"},
      {"quote token bytes no longer match", quoted + "v</p>", quoted, "</p>", {}, false, "", ""},
      {"start position skips an earlier start", "[a][b]", "[", "]", 3, false, "", "b"},
      {"start position also skips bytes after the start", "xx[a]b]", "[", "]", 3, false, "a]b",
       "a"},
      {"marker longer than text", "ab", "abc", "b", {}, false, "", ""},
      {"zero byte ends the text", "[a\0]"s, "[", "]", {}, false, "", ""},
      {"marker not inside a character", "\xB0<x<a>b]", "<a>", "]", {}, false, "b", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.position, c.matchCase), c.between) << c.name;
    // Position 3 in "xx[a]b]" splits the two forms. The start is found at 3 and leaves "a]b]"; the
    // result "a]b" fits a search for the end from byte 3 of that rest, while the in-place form
    // takes the first "]" after the start.
    EXPECT_EQ(TextBetweenInPlace(c.text, c.start, c.end, c.position, c.matchCase), c.inPlace)
        << c.name;
  }
}

TEST(TextBetween, TrailByteNeverStartsAMarker) {
  // B0 3C is one character whose trail byte is "<": the first real "<a>" is the second one.
  EXPECT_EQ(TextBetween("\xB0<a>1]<a>2]", "<a>", "]"), "2");
  EXPECT_EQ(TextBetween("\xB0<a>1]", "a>", "]"), "1");
  EXPECT_EQ(TextBetween("\xB0<a>1]", "<a>", "]"), "");
}

TEST(TextAfterColon, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"Location: http://x/", "http://x/"}, {"no colon here", ""},          {"a: b:c", "b:c"},
      {"Location: /x\r", "/x\r"},           {"Key:\xA1\xA1v\xA1\xA1", "v"}, {"", ""},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(TextAfterColon(input), expected) << input;
}

TEST(TextBefore, Cases) {
  EXPECT_EQ(TextBefore("a=1; path=/", ";"), "a=1");
  EXPECT_EQ(TextBefore(";x", ";"), "");
  EXPECT_EQ(TextBefore("no marker", ";"), "");
  // The start moves the search, not the cut: the separator at 4 is found and the result still
  // begins at byte 1.
  EXPECT_EQ(TextBefore("a;b;c", ";", 3), "a;b");
  EXPECT_EQ(TextBefore("a;b", ";", -4), "a");
  // Unlike in TextBetween, case counts by default here, and the last argument turns that off.
  EXPECT_EQ(TextBefore("aXbx", "x"), "aXb");
  EXPECT_EQ(TextBefore("aXbx", "x", {}, true), "a");
}

}  // namespace
}  // namespace harvester
