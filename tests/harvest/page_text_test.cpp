// How a file source reads its page: encoding detection, clean texts and the list section cut.
#include <gtest/gtest.h>

#include <string>

#include "harvest/clean_text.h"
#include "harvest/list_section.h"
#include "harvest/page_encoding.h"
#include "text/codepage.h"
#include "text/markers.h"

namespace harvester {
namespace {

struct DetectionCase {
  const char* label;
  std::string page;
  std::string contentType;
  PageEncoding encoding;
  std::string how;
};

class EncodingDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(EncodingDetection, ByteOrderMarkThenHeaderThenMetaThenGbk) {
  const DetectionCase& c = GetParam();
  const DetectedEncoding detected = DetectEncoding(c.page, c.contentType);
  EXPECT_EQ(detected.encoding, c.encoding);
  EXPECT_EQ(detected.how, c.how);
}

const std::string kMetaBig5 = "<html><head><meta charset=\"big5\"></head>";

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingDetection,
    ::testing::Values(
        DetectionCase{"ByteOrderMarkBeatsAll", "\xEF\xBB\xBF" + kMetaBig5, "text/html; charset=gbk",
                      PageEncoding::Utf8, "byte-order mark"},
        DetectionCase{"HeaderBeatsMeta", kMetaBig5, "text/html; Charset=\"UTF-8\"",
                      PageEncoding::Utf8, "Content-Type"},
        DetectionCase{"HeaderGb2312IsGbk", kMetaBig5, "text/html;charset=gb2312", PageEncoding::Gbk,
                      "Content-Type"},
        DetectionCase{"UnknownHeaderCharsetFallsToMeta", kMetaBig5, "text/html; charset=latin1",
                      PageEncoding::Big5, "meta declaration"},
        DetectionCase{"MetaCharset", kMetaBig5, "text/html", PageEncoding::Big5,
                      "meta declaration"},
        DetectionCase{"MetaHttpEquiv",
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">", "",
                      PageEncoding::Utf8, "meta declaration"},
        DetectionCase{"MetaBeyondTheFirst1024Bytes", std::string(1024, ' ') + kMetaBig5, "",
                      PageEncoding::Gbk, "default"},
        DetectionCase{"MetaCutAtTheLimitIsNotRead",
                      std::string(1010, ' ') + "<meta charset=\"utf-8\">", "", PageEncoding::Gbk,
                      "default"},
        DetectionCase{"NothingDeclared", "<html><p>x</p>", "", PageEncoding::Gbk, "default"}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) {
      return std::string(info.param.label);
    });

TEST(EncodingLabels, KnownLabelsAndTheirNames) {
  EXPECT_EQ(EncodingFromLabel("GB18030"), PageEncoding::Gbk);
  EXPECT_EQ(EncodingFromLabel("Big5"), PageEncoding::Big5);
  EXPECT_EQ(EncodingFromLabel("utf8"), PageEncoding::Utf8);
  EXPECT_EQ(EncodingFromLabel("auto"), PageEncoding::Auto);
  EXPECT_EQ(EncodingFromLabel("shift_jis"), std::nullopt);
  EXPECT_EQ(EncodingName(PageEncoding::Big5), "big5");
}

struct CleanCase {
  const char* label;
  std::string html;
  std::string clean;
};

class CleanTexts : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTexts, TagsEntitiesAndSpaces) {
  EXPECT_EQ(CleanText(GetParam().html), GetParam().clean);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanTexts,
    ::testing::Values(
        CleanCase{"RealTitleMarkup", "<i></i><font color='080808'>QQ会员 &amp; 绿钻</font>",
                  "QQ会员 & 绿钻"},
        CleanCase{"NamedEntitiesBeyondTheCommonFew", "&hearts;&eacute;&nbsp;&mdash;&ouml;&lsaquo;",
                  "\xE2\x99\xA5\xC3\xA9 \xE2\x80\x94\xC3\xB6\xE2\x80\xB9"},
        // libxml2's HTML parser knows HTML 4's named references (what these sites use); HTML5's
        // additions and references without their semicolon stay as written.
        CleanCase{"Html5OnlyNameKept", "&NotEqualTilde; x", "&NotEqualTilde; x"},
        CleanCase{"DecimalAndHex", "&#20013;&#x6587; &#x1F600;", "中文 \xF0\x9F\x98\x80"},
        CleanCase{"EntityWithoutSemicolonKept", "a&ampb &copy 2018", "a&ampb &copy 2018"},
        CleanCase{"UnknownEntityKept", "&nosuch; x", "&nosuch; x"},
        CleanCase{"WhitespaceRunsFolded", " \t a \r\n\n  b\xE3\x80\x80\xE3\x80\x80 c ", "a b c"},
        CleanCase{"TagsRemovedTextKept", "<b>bold</b><br/>next<span class=\"x\">!</span>",
                  "boldnext!"},
        CleanCase{"LessThanThatIsNoTag", "1 < 2 > 0", "1 < 2 > 0"},
        CleanCase{"CommentDropped", "a<!-- hidden -->b", "ab"},
        CleanCase{"EmptyStaysEmpty", "", ""},
        // Control characters, written or referenced, become spaces rather than U+FFFD.
        CleanCase{"ControlCharactersBecomeSpaces",
                  "a\vb\x01"
                  "c\x1F\x7F d",
                  "a b c d"},
        CleanCase{"C1ControlsBecomeSpaces",
                  "a\xC2\x85"
                  "b\xC2\x9F",
                  "a b"},
        // A reference to a control character names no character HTML can hold: the parser drops it.
        CleanCase{"ReferencedControlIsDropped", "x&#11;y&#x7F;", "xy"},
        CleanCase{"ReplacementCharacterOfThePageKept",
                  "a\xEF\xBF\xBD"
                  "b",
                  "a\xEF\xBF\xBD"
                  "b"}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.label); });

// In code page 936 a marker never matches on a trail byte; the same bytes in a UTF-8 page are
// whole characters, where a byte search is right.
TEST(ListSectionCut, RespectsTheCodePageAndGivesOffsets) {
  // "\xB5\x5B" is one GBK character whose trail byte is "[": no marker "[" starts there.
  const std::string gbkPage = "\xB5[x[list]</a>";
  ListSection cut = CutListSection(gbkPage, "[", "]", kCodePageGbk);
  EXPECT_EQ(cut.text, "list");
  EXPECT_EQ(cut.startAt, 3u);
  EXPECT_EQ(cut.endAt, 8u);
  EXPECT_EQ(cut.text, TextBetween(gbkPage, "[", "]"));

  const std::string utf8Page = "中<UL>活动</ul>";  // a character whose last byte is 0xAD, then "<"
  cut = CutListSection(utf8Page, "<ul>", "</UL>", kCodePageUtf8);
  EXPECT_EQ(cut.text, "活动");
  EXPECT_EQ(cut.startAt, 3u);

  cut = CutListSection(utf8Page, "<ul>", "</ol>", kCodePageUtf8);
  EXPECT_TRUE(cut.text.empty());
  EXPECT_EQ(cut.startAt, 3u);
  EXPECT_FALSE(cut.endAt);
}

}  // namespace
}  // namespace harvester
