// Where rows stop pairing a title with its own date: found from the matches' places in the page,
// and said in the diagnosis.
#include "harvest/row_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/harvest_result.h"

namespace harvester {
namespace {

struct PairingCase {
  const char* label;
  std::vector<std::size_t> titles;
  std::vector<std::size_t> others;
  int firstMispaired;
};

class RowPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(RowPairing, FirstRowFartherApartThanTheOthers) {
  const PairingCase& c = GetParam();
  EXPECT_EQ(FirstMispairedRow(c.titles, c.others), c.firstMispaired);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowPairing,
    ::testing::Values(
        // Each date 10 bytes after its title; the third row has none, so the third date is the
        // fourth row's.
        PairingCase{"DateAfterTitleMissingInRow3", {0, 40, 80, 120, 160}, {10, 50, 130, 170}, 3},
        // Dates written before their titles; the second row's is missing.
        PairingCase{"DateBeforeTitleMissingInRow2", {10, 50, 90, 130}, {2, 82, 122}, 2},
        // Titles of different lengths move their dates a little: nobody stands out.
        PairingCase{"UnevenTitleLengthsAreNoShift", {0, 40, 95, 130}, {12, 58, 108}, 0},
        // Every date already the next row's: nothing to compare with.
        PairingCase{"ShiftedFromTheFirstRow", {0, 40, 80, 120}, {50, 90, 130}, 0},
        PairingCase{"OneRowTellsNothing", {0}, {}, 0}),
    [](const ::testing::TestParamInfo<PairingCase>& info) {
      return std::string(info.param.label);
    });

TEST(RowPairing, PositionsFollowTheMatchesInOrder) {
  RegexObject regex(kCodePageUtf8);
  const std::string section = "<b>a</b><i>1</i><b>a</b><b>c</b><i>3</i>";
  ASSERT_TRUE(regex.Search("<b>(.*?)</b>", section));
  EXPECT_EQ(MatchPositions(regex, section), (std::vector<std::size_t>{0, 16, 24}));
}

TEST(DiagnosisText, UnevenCountsSayWhereRowsMayTakeAnotherRowsCells) {
  HarvestDiagnosis diagnosis;
  diagnosis.titles = 16;
  diagnosis.dates = 15;
  diagnosis.links = 0;
  diagnosis.datesOffFrom = 7;
  EXPECT_NE(DiagnosisText(diagnosis).find(
                "matches: 16 titles, 15 dates, 0 links (UNEVEN: dates pair with titles by "
                "position: from title 7 on, dates may belong to other rows; no links matched: "
                "every row's is empty)\n"),
            std::string::npos)
      << DiagnosisText(diagnosis);
  diagnosis.datesOffFrom = 0;  // the places tell nothing: any row may be off
  diagnosis.links = 16;
  EXPECT_NE(DiagnosisText(diagnosis).find(
                "(UNEVEN: dates pair with titles by position: from title 1 on, dates may belong "
                "to other rows)\n"),
            std::string::npos)
      << DiagnosisText(diagnosis);
  diagnosis.dates = 16;
  EXPECT_EQ(DiagnosisText(diagnosis).find("UNEVEN"), std::string::npos);
}

}  // namespace
}  // namespace harvester
