#pragma once
// The "clean" treatment of a file source's titles and dates.

#include <string>
#include <string_view>

namespace harvester {

// utf8Html as plain text: tags removed, character references decoded (every named one, decimal
// and hex), each run of white space (ASCII, no-break and ideographic spaces) made one space,
// and the ends trimmed.
std::string CleanText(std::string_view utf8Html);

// utf8 (plain text, no markup) with each run of white space made one space and the ends trimmed.
std::string FoldWhiteSpace(std::string_view utf8);

}  // namespace harvester
