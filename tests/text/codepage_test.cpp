/*
 * Pins down the conversions between UTF-8, Big5, code page 936 and UTF-16, byte for byte. Most
 * tests feed tables of named cases through RunCases; others compare single calls, run a conversion
 * and its inverse, or repeat the work on long inputs and on several threads. The expected values
 * separate functions that look alike: some stop at the first zero while others keep it, some
 * compose combining marks first, and some turn traditional characters into simplified ones.
 * Whatever cannot be converted must be replaced without losing the text after it.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace harvester {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Bytes from hex pairs: Hex("D6 D0") is "\xD6\xD0".
std::string Hex(std::string_view pairs) {
  std::string bytes;
  // Value of the first digit of a pair, or -1 when none is waiting. Other characters are skipped
  // without touching it, so spacing is free, and a single digit left at the end is dropped.
  int high = -1;
  for (char c : pairs) {
    int value;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    else
      continue;
    if (high < 0) {
      high = value;
    } else {
      // For "D6", high is 13 and value is 6, so 13 * 16 + 6 = 214, the byte 0xD6.
      bytes.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  return bytes;
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out.append(piece);
  return out;
}

// The same for UTF-16 units; a u"" literal selects this overload.
std::u16string Repeat(std::u16string_view piece, std::size_t times) {
  std::u16string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out.append(piece);
  return out;
}

// Code-page-936 bytes of some characters used below.
const std::string kZhong = Hex("D6 D0");         // 中
const std::string kWen = Hex("CE C4");           // 文
const std::string kTiSimplified = Hex("CC E5");  // 体
const std::string kEAcute = Hex("A8 A6");        // é
const std::string kBig5Ti = Hex("C5 E9");        // 體 in Big5
const std::string kBig5Zhong = Hex("A4 A4");     // 中 in Big5
const std::string kBig5Wen = Hex("A4 E5");       // 文 in Big5

// Every conversion that takes bytes or a text, by name.
struct NarrowConversion {
  const char* name;
  std::function<std::string(std::string_view)> convert;
};

// The wide results are returned as their raw bytes, two per unit, so that one signature fits every
// entry. That is enough for the tests that use this list, which only ask whether a result is
// empty.
std::vector<NarrowConversion> NarrowConversions() {
  return {
      {"Utf8TextToGbk", Utf8TextToGbk},
      {"Big5TextToGbk", Big5TextToGbk},
      {"Utf8BytesToGbk", Utf8BytesToGbk},
      {"Big5ToGbkChars", Big5ToGbkChars},
      {"SimplifyChinese", SimplifyChinese},
      {"Gbk", Gbk},
      {"GbkToUtf8", GbkToUtf8},
      {"TextToWide",
       [](std::string_view t) {
         const WideText w = TextToWide(t);
         return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
       }},
      {"TextToWide950",
       [](std::string_view t) {
         const WideText w = TextToWide(t, kCodePageBig5);
         return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
       }},
      {"Utf8ToWide",
       [](std::string_view t) {
         const WideText w = Utf8ToWide(t);
         return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
       }},
      {"GbkToWide",
       [](std::string_view t) {
         const WideText w = GbkToWide(t);
         return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
       }},
  };
}

// An empty input gives no units at all from TextToWide, not even the terminating zero that it adds
// to other results.
TEST(CodePage, EmptyInputGivesEmptyOutput) {
  for (const auto& conversion : NarrowConversions())
    EXPECT_EQ(conversion.convert(""), "") << conversion.name;
  EXPECT_EQ(WideToText(u""), "");
  EXPECT_EQ(WideToText(u"", kCodePageUtf8), "");
  EXPECT_EQ(WideToGbkText(u""), "");
  EXPECT_EQ(WideToGbk(u""), "");
}

TEST(CodePage, TextStartingWithZeroIsEmpty) {
  // Inputs given as text end at their first zero byte; Utf8ToWide and Utf8BytesToGbk take bytes.
  for (const auto& conversion : NarrowConversions()) {
    // Held as a std::string so that == below compares characters and not pointers.
    const std::string name = conversion.name;
    if (name == "Utf8ToWide" || name == "Utf8BytesToGbk") continue;
    EXPECT_EQ(conversion.convert("\0abc"sv), "") << name;
  }
  EXPECT_EQ(WideToText(u"\0abc"sv), "");
}

struct Case {
  const char* name;
  // Both texts are std::string so that they can hold zero bytes. A literal with a zero inside
  // needs the s suffix, or it is cut at that zero.
  std::string input;
  std::string expected;
};

void RunCases(const char* function, const std::function<std::string(std::string_view)>& convert,
              const std::vector<Case>& cases) {
  // EXPECT_EQ lets the loop go on, so one run shows every failing case by name.
  for (const auto& c : cases)
    EXPECT_EQ(convert(c.input), c.expected) << function << ": " << c.name;
}

// Replacement is counted by sequence, not always by byte: the cut-off E4 B8 gives one "?", while
// the encoded surrogate ED A0 80 gives three. Some literals are split, as in "a\xFF"s + "b",
// because a hex escape would otherwise take the following "b" as another digit.
TEST(CodePage, Utf8TextToGbk) {
  RunCases("Utf8TextToGbk", Utf8TextToGbk,
           {
               {"ascii", "abc 123", "abc 123"},
               {"chinese three bytes to two", "中文", kZhong + kWen},
               {"mixed", "a中b文c", "a" + kZhong + "b" + kWen + "c"},
               {"ends at the zero byte", "中\0文"s, kZhong},
               {"byte-order mark converted like any character", "\uFEFFabc", "?abc"},
               {"emoji lacking in 936, rest kept", "a\U0001F600b中", "a?b" + kZhong},
               {"invalid byte, rest kept", "a\xFF"s + "b", "a?b"},
               {"truncated sequence, rest kept", "\xE4\xB8x中", "?x" + kZhong},
               {"lone continuation byte", "\x80中", "?" + kZhong},
               {"encoded surrogate is invalid", "\xED\xA0\x80!", "???"s + "!"},
               // No composition here, unlike Utf8BytesToGbk.
               {"combining mark not composed", "e\xCC\x81", "e?"},
               {"full-width parentheses", "（）", Hex("A3 A8 A3 A9")},
           });
}

// Composition comes before the mapping to 936: e and U+0301 become é, which is A8 A6. With q there
// is no composed character, so the mark stays apart and becomes "?".
TEST(CodePage, Utf8BytesToGbk) {
  RunCases("Utf8BytesToGbk", Utf8BytesToGbk,
           {
               {"ascii", "abc", "abc"},
               {"chinese three bytes to two", "中文", kZhong + kWen},
               {"result ends at the zero byte", "中\0文"s, kZhong},
               {"zero byte first", "\0中"s, ""},
               {"byte-order mark converted like any character", "\uFEFFabc", "?abc"},
               {"e and combining acute composed", "e\xCC\x81", kEAcute},
               {"composed inside a text", "cafe\u0301 中", "caf" + kEAcute + " " + kZhong},
               {"precomposed e acute", "\xC3\xA9", kEAcute},
               {"composition lacking in 936 stays apart", "q\xCC\x81", "q?"},
               {"emoji lacking in 936, rest kept", "\xF0\x9F\x98\x80中", "?" + kZhong},
               {"invalid byte, rest kept", "a\xC0\xFF"s + "b", "a??b"},
               {"truncated at the end", "中\xE6\x96", kZhong + "?"},
               {"full-width parentheses", "（活动）", Hex("A3 A8 BB EE B6 AF A3 A9")},
           });
}

// Changes both the code page and the script: C5 E9, 體 in Big5, comes out as CC E5, 体. A character
// that 936 lacks costs one "?" for its two bytes.
TEST(CodePage, Big5TextToGbk) {
  RunCases("Big5TextToGbk", Big5TextToGbk,
           {
               {"ascii", "abc", "abc"},
               {"traditional simplified: 體 to 体", kBig5Ti, kTiSimplified},
               {"same in both forms: 中文", kBig5Zhong + kBig5Wen, kZhong + kWen},
               {"mixed", "x" + kBig5Ti + "y" + kBig5Zhong, "x" + kTiSimplified + "y" + kZhong},
               {"ends at the zero byte", kBig5Ti + "\0"s + kBig5Zhong, kTiSimplified},
               {"corner brackets are punctuation, kept", Hex("A1 75 A1 76"), Gbk("「」")},
               {"character lacking in 936, rest kept", Hex("A1 45") + kBig5Ti, "?" + kTiSimplified},
               {"lone lead byte at the end", kBig5Zhong + Hex("A4"), kZhong + "?"},
           });
}

// Changes the code page only, so 體 stays traditional, unlike in Big5TextToGbk. After a lead byte
// with an invalid trail byte, only the lead is replaced: A4 20 gives "?" and the space survives.
TEST(CodePage, Big5ToGbkChars) {
  RunCases("Big5ToGbkChars", Big5ToGbkChars,
           {
               {"traditional kept traditional", kBig5Ti, Gbk("體")},
               {"same in both forms", kBig5Zhong + kBig5Wen, kZhong + kWen},
               {"ends at the zero byte", "a\0b"s, "a"},
               // An empty replacement would cut the text here; the rest is kept.
               {"U+2027 lacking in 936, rest kept", "a" + Hex("A1 45") + "b" + kBig5Zhong,
                "a?b" + kZhong},
               {"invalid trail byte", Hex("A4") + "\x20" + kBig5Zhong, "? " + kZhong},
           });
}

// Input and output are both in code page 936. A character whose simplified form cannot be written
// there must stay as it was rather than become "?".
TEST(CodePage, SimplifyChinese) {
  RunCases(
      "SimplifyChinese", SimplifyChinese,
      {
          {"traditional simplified", Gbk("體育"), Gbk("体育")},
          {"already simplified unchanged", Gbk("爱Q生活网（QB活动）"), Gbk("爱Q生活网（QB活动）")},
          {"several traditional", Gbk("這是繁體中文"), Gbk("这是繁体中文")},
          {"ascii unchanged", "Hello, 123", "Hello, 123"},
          {"punctuation unchanged", Gbk("「」"), Gbk("「」")},
          // 儸 simplifies to U+3469 (Extension A), which code page 936 lacks: it stays.
          {"simplified form lacking in 936 keeps the original", Hex("83 AC"), Hex("83 AC")},
          {"ends at the zero byte", Gbk("體") + "\0"s + Gbk("體"), kTiSimplified},
          {"invalid lone lead byte", Gbk("體") + "\x81", kTiSimplified + "?"},
      });
}

TEST(CodePage, TextToWide) {
  // The result carries one terminating zero unit, so two characters give three units. Without a
  // code page argument the input is read as UTF-8.
  EXPECT_EQ(TextToWide("中文"), u"中文\0"s);
  EXPECT_EQ(TextToWide("ab\0cd"s), u"ab\0"s);
  EXPECT_EQ(TextToWide("\xEF\xBB\xBFx"), u"\uFEFFx\0"s);
  EXPECT_EQ(TextToWide("a\xFF"), u"a\uFFFD\0"s);
  EXPECT_EQ(TextToWide(kZhong, kCodePageGbk), u"中\0"s);
  EXPECT_EQ(TextToWide(kBig5Ti, kCodePageBig5), u"體\0"s);
  EXPECT_EQ(TextToWide("中", kCodePageUtf8), u"中\0"s);
  // Any other code page number is treated as 936.
  EXPECT_EQ(TextToWide(kZhong, 1252), u"中\0"s);
  EXPECT_EQ(TextToWide(kZhong, 0), u"中\0"s);
}

// Without a code page argument the output is in 936. Conversion ends at the first zero unit, and
// no zero is added to the result.
TEST(CodePage, WideToText) {
  EXPECT_EQ(WideToText(u"中文"), kZhong + kWen);
  EXPECT_EQ(WideToText(u"中\0文"sv), kZhong);
  // This is the form that TextToWide returns, so its result can be passed straight back.
  EXPECT_EQ(WideToText(u"中文\0"s), kZhong + kWen);
  // The emoji is a surrogate pair, two units, but counts as one character and gives one "?".
  EXPECT_EQ(WideToText(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(WideToText(u"\uFEFFa"), "?a");
  EXPECT_EQ(WideToText(u"中", kCodePageUtf8), "中");
  EXPECT_EQ(WideToText(u"體", kCodePageBig5), kBig5Ti);
  EXPECT_EQ(WideToText(u"这", kCodePageBig5), "?");  // simplified, not in Big5
  EXPECT_EQ(WideToText(u"中", 437), kZhong);         // treated as 936
  // Strict mapping: no best-fit fallback, É is not turned into é.
  EXPECT_EQ(WideToText(u"\u00C9\u00B2"), "??");
  // An unpaired surrogate is a character that no code page has.
  EXPECT_EQ(WideToText(u"\xD800x"), "?x");
  EXPECT_EQ(WideToText(u"x\xDC00"), "x?");
  // UTF-8 can express U+FFFD, so the replacement is EF BF BD here instead of "?".
  EXPECT_EQ(WideToText(u"\xD800x", kCodePageUtf8), "\xEF\xBF\xBDx");
}

TEST(CodePage, Utf8ToWide) {
  EXPECT_EQ(Utf8ToWide("中文"), u"中文");
  EXPECT_EQ(Utf8ToWide("a\0b"sv), u"a\0b"sv);  // all bytes, no terminating unit
  EXPECT_EQ(Utf8ToWide("\xEF\xBB\xBF"), u"\uFEFF");
  // The literal is split because "\xFFb" would be read as a single escape.
  EXPECT_EQ(Utf8ToWide("a\xFF"
                       "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToWide("e\xCC\x81"), u"e\u0301");  // no composition in this step
}

TEST(CodePage, WideToGbkText) {
  // Composes like Utf8BytesToGbk, from UTF-16 input. WideToGbk leaves the same two units apart and
  // gives "e?".
  EXPECT_EQ(WideToGbkText(u"e\u0301"), kEAcute);
  EXPECT_EQ(WideToGbkText(u"E\u0301"), "E?");  // É lacking in 936: base and mark apart
  EXPECT_EQ(WideToGbkText(u"中\0文"sv), kZhong);
  EXPECT_EQ(WideToGbkText(u"\0中"sv), "");
  EXPECT_EQ(WideToGbkText(u"\U0001F600!"), "?!");
  // A compatibility ideograph that code page 936 has (FD 9C) is not turned into its unified twin
  // 郎 (C0 C9), which plain NFC would do.
  EXPECT_EQ(WideToGbkText(u"\uF92C"), Hex("FD 9C"));
  EXPECT_EQ(WideToGbk(u"\uF92C"), Hex("FD 9C"));
  // The unified twin has a code of its own, so turning one into the other would change the bytes
  // of a text.
  EXPECT_EQ(WideToGbk(u"\u90CE"), Hex("C0 C9"));
}

TEST(CodePage, GbkAndGbkToUtf8RoundTrip) {
  const std::vector<Case> cases = {
      {"full-width parentheses", "（）", Hex("A3 A8 A3 A9")},
      {"source name", "爱Q生活网（QB活动）",
       Hex("B0 AE 51 C9 FA BB EE CD F8 A3 A8 51 42 BB EE B6 AF A3 A9")},
      {"marker", "周边资讯</a>", Gbk("周边资讯") + "</a>"},
      {"chinese", "中文", kZhong + kWen},
      {"e acute", "é", kEAcute},
      {"euro", "€", Hex("80")},
  };
  // Each case is checked in both directions: the exact 936 bytes first, then the way back to the
  // original UTF-8.
  for (const auto& c : cases) {
    EXPECT_EQ(Gbk(c.input), c.expected) << c.name;
    EXPECT_EQ(GbkToUtf8(Gbk(c.input)), c.input) << c.name;
  }
  EXPECT_EQ(Gbk("中\0文"s), kZhong);
  EXPECT_EQ(Gbk("a\xF0\x9F\x98\x80"
                "b"),
            "a?b");
  EXPECT_EQ(GbkToUtf8(kZhong + "\0"s + kWen), "中");
  EXPECT_EQ(GbkToUtf8("a\x81"), "a\xEF\xBF\xBD");  // lone lead byte: U+FFFD
  EXPECT_EQ(GbkToUtf8("\x81\x20"
                      "b"),
            "\xEF\xBF\xBD b");  // invalid trail byte kept
}

TEST(CodePage, GbkToWideAndWideToGbk) {
  EXPECT_EQ(GbkToWide(kZhong + "a" + kWen), u"中a文");  // no terminating unit
  // The two directions differ on zeros: GbkToWide stops at the first one, while WideToGbk below
  // converts every unit it is given.
  EXPECT_EQ(GbkToWide(kZhong + "\0"s + kWen), u"中");
  EXPECT_EQ(GbkToWide("\x81"), u"\uFFFD");
  EXPECT_EQ(WideToGbk(u"中a文"), kZhong + "a" + kWen);
  EXPECT_EQ(WideToGbk(u"a\0b"sv), "a\0b"s);  // all units, zeros included
  EXPECT_EQ(WideToGbk(u"\U0001F600x"), "?x");
  EXPECT_EQ(WideToGbk(u"\xD800x"), "?x");
  EXPECT_EQ(WideToGbk(u"e\u0301"), "e?");  // no composition in the regex pair

  // Every two-byte GBK character survives the round trip unchanged.
  std::string all;
  // 126 lead bytes times 190 trail bytes give 23,940 codes, or 47,880 bytes. None of the bytes is
  // zero, so no conversion stops early.
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // 0x7F is not a valid trail byte. A pair holding it would have its lead byte replaced and
      // could not come back unchanged.
      if (trail == 0x7F) continue;
      all.push_back(static_cast<char>(lead));
      all.push_back(static_cast<char>(trail));
    }
  // Full equality also means that no two codes share a wide character, since only one of them
  // could come back.
  EXPECT_EQ(WideToGbk(GbkToWide(all)), all);
  // Goes through the composing conversion, which must leave all of these characters alone.
  EXPECT_EQ(WideToGbkText(GbkToWide(all)), all);
  EXPECT_EQ(Gbk(GbkToUtf8(all)), all);
}

// Long inputs go through the normalizer and the transliterator in pieces; the pieces must not
// change the result.
TEST(CodePage, LongInputsConvertInPieces) {
  constexpr std::size_t kTimes = 150000;

  // A cut between an e and its combining mark would leave "e?" somewhere in the 300,000 expected
  // bytes.
  const std::string composedBytes = Utf8BytesToGbk(Repeat("e\xCC\x81", kTimes));
  EXPECT_EQ(composedBytes, Repeat(kEAcute, kTimes));
  // Each piece of text is four units, the last two a surrogate pair. Splitting that pair would
  // give two replacements instead of one.
  EXPECT_EQ(WideToGbkText(Repeat(u"ab\U0001F600", kTimes)), Repeat("ab?", kTimes));

  EXPECT_EQ(SimplifyChinese(Repeat(Gbk("體"), kTimes)), Repeat(kTiSimplified, kTimes));
  // The space makes the repeated unit three bytes long, so the two-byte characters start at odd
  // offsets as well as even ones.
  EXPECT_EQ(Big5TextToGbk(Repeat(kBig5Ti + " ", kTimes)), Repeat(kTiSimplified + " ", kTimes));

  // Uses only characters that 936 has, with é already composed, so both the composing and the
  // plain conversion must return the page exactly.
  const std::string page = Repeat("<li>中文 活动 é</li>\n", kTimes);
  EXPECT_EQ(GbkToUtf8(Utf8BytesToGbk(page)), page);
  EXPECT_EQ(GbkToUtf8(Utf8TextToGbk(page)), page);
}

// The conversions keep per-thread converters; concurrent use must give the same results.
TEST(CodePage, ConcurrentConversions) {
  const std::string page = Repeat("中文（活动）e\xCC\x81 ", 2000);
  // The expected results are made on this thread before the others start, and the threads only
  // read them.
  const std::string expectedPage = Utf8BytesToGbk(page);
  const std::string big5 = Repeat(kBig5Ti + kBig5Zhong, 2000);
  const std::string expectedBig5 = Big5TextToGbk(big5);

  std::vector<std::thread> threads;
  // One counter for each thread. A thread writes only its own element and the vector is never
  // resized, so no lock is needed.
  std::vector<int> failures(8, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    // t is captured by value because the loop changes it. The rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (Utf8BytesToGbk(page) != expectedPage) ++failures[t];
        if (Big5TextToGbk(big5) != expectedBig5) ++failures[t];
        if (GbkToUtf8(Gbk("（中文）")) != "（中文）") ++failures[t];
        // expectedPage is already in 936 with its é composed, so the plain pair must give it back
        // unchanged.
        if (WideToGbk(GbkToWide(expectedPage)) != expectedPage) ++failures[t];
      }
    });
  }
  // Joining comes first: only then are the counters final and free to be read here.
  for (auto& thread : threads)
    thread.join();
  for (std::size_t t = 0; t < failures.size(); ++t)
    EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace harvester
