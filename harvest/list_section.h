#pragma once
// Cutting a listing page's list section out by its start and end markers, in the page's code
// page, with where each marker was found (for the diagnosis).

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

struct ListSection {
  std::string_view text;               // between the markers, in the page; empty when either
                                       // marker is missing
  std::optional<std::size_t> startAt;  // byte offset of the start marker in the page
  std::optional<std::size_t> endAt;    // byte offset of the end marker in the page
};

// The markers are found ignoring ASCII case, the end marker after the start marker. In code
// pages 936 and 950 the search steps over two-byte characters, so a match never starts on a
// trail byte, and "#引号" stands for a double quote (the same cut as TextBetween); a UTF-8
// marker can only match on a character boundary, so a UTF-8 page is searched byte by byte.
ListSection CutListSection(std::string_view page, std::string_view startMarker,
                           std::string_view endMarker, int codePage);

}  // namespace harvester
