#pragma once
// Splitting a text into the items between its separators, shared by the address and cookie rules.

#include <string_view>
#include <vector>

#include "text/gbk_text.h"

namespace harvester {

// Items between separators, found with the character stepping of SearchText. An empty item stays
// between two adjacent separators and before a leading one; a trailing separator ends the list
// without an empty item after it; an empty text gives no items. An empty separator gives the whole
// text as its only item.
std::vector<Text> SplitText(std::string_view text, std::string_view separator);

}  // namespace harvester
