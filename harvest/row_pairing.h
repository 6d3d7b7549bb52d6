#pragma once
// Rows pair the n-th title with the n-th date and the n-th link. When a pattern matches less (or
// more) often than the title pattern, one missing date moves every later date up a row; this
// finds where that starts from where the matches lie in the page.
//
//   const std::vector<std::size_t> titles = MatchPositions(titleRegex, section);
//   const int k = FirstMispairedRow(titles, MatchPositions(dateRegex, section));
//   k == 0: no row stands out; else rows k, k + 1, ... may show another row's date.

#include <cstddef>
#include <string_view>
#include <vector>

#include "support/regex_object.h"

namespace harvester {

// Where each match of regex's last search starts in section (its searched text, in the regex's
// code page): each match's text is looked for after the one before it.
std::vector<std::size_t> MatchPositions(const RegexObject& regex, std::string_view section);

// The first row (1-based) whose title and other cell lie farther apart than the closest rows
// by more than half the usual distance between two titles; 0 when no row stands out.
int FirstMispairedRow(const std::vector<std::size_t>& titles,
                      const std::vector<std::size_t>& others);

}  // namespace harvester
