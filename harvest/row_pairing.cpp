/*
 * Locates regex matches in the searched text, then compares paired positions to find where rows
 * slip. Both position lists must ascend, as MatchPositions returns them, or the unsigned title
 * gaps would wrap.
 */
#include "harvest/row_pairing.h"

#include <algorithm>
#include <cstdlib>

namespace harvester {

std::vector<std::size_t> MatchPositions(const RegexObject& regex, std::string_view section) {
  std::vector<std::size_t> positions;
  std::size_t from = 0;
  for (int i = 1; i <= regex.MatchCount(); ++i) {
    const Text match = regex.MatchText(i);
    const std::size_t at = section.find(match, from);
    if (at == std::string_view::npos) break;  // positions past this one would be guesses
    positions.push_back(at);
    // Moves on at least one byte, so that empty matches do not all land on one position.
    from = at + std::max<std::size_t>(match.size(), 1);
  }
  return positions;
}

int FirstMispairedRow(const std::vector<std::size_t>& titles,
                      const std::vector<std::size_t>& others) {
  const std::size_t rows = std::min(titles.size(), others.size());
  if (rows < 2) return 0;
  std::vector<std::size_t> apart(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    apart[i] = titles[i] > others[i] ? titles[i] - others[i] : others[i] - titles[i];
  }
  std::vector<std::size_t> gaps;
  // At least two titles are certain here, so gaps is never empty.
  for (std::size_t i = 1; i < titles.size(); ++i)
    gaps.push_back(titles[i] - titles[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                   gaps.end());
  const std::size_t usualGap = gaps[gaps.size() / 2];
  const std::size_t closest = *std::min_element(apart.begin(), apart.end());
  for (std::size_t i = 0; i < rows; ++i) {
    // Titles at 0, 100, 200, 300 and dates at 50, 250, 350 lie 50, 150, 150 apart; the limit is 50
    // + 100 / 2 = 100, so row 2 is returned.
    if (apart[i] > closest + std::max<std::size_t>(usualGap / 2, 1)) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace harvester
