#pragma once
// A selector rule applied to a page's tree: one row per item the items expression selects.
// Internal to harvest/ (the run and the discovery share it).

#include <cstddef>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "harvest/harvest_result.h"
#include "harvest/harvested_row.h"
#include "harvest/html_tree.h"
#include "harvest/selector_rule.h"
#include "web/link_address.h"

namespace harvester {

// XPath operations one run may spend over all its evaluations (a few per item and node).
inline constexpr unsigned long kSelectorOperationLimit = 20'000'000;

struct SelectorRows {
  std::vector<HarvestedRow> rows;  // titles and dates cleaned, links resolved; number from 1
  int items = 0;                   // what the items expression selected
  int rowCount = 0;                // items with a title (rows beyond keepRows are counted only)
  int withoutTitle = 0;            // left out
  int withoutLink = 0;             // kept with an empty link
  int withDate = 0;
  std::optional<RulePart> failed;  // this expression failed
  std::string error;               // libxml2's words for it
  bool limitHit = false;
};

// The rows rule gives on doc; only the first keepRows rows are kept. A stop ends it early.
SelectorRows EvaluateSelector(xmlDoc* doc, const SelectorRule& rule, const LinkResolver& resolver,
                              std::size_t keepRows = std::numeric_limits<std::size_t>::max(),
                              const std::stop_token& stop = {});

}  // namespace harvester
