// A selector rule over any page, and the discovery of any page: they never crash or hang, and
// what they give is usable. Input: a flag byte (the rule's encoding), the items, title and date
// expressions as zero-separated fields, then the page's bytes.
//
// Properties: an expression the sources file accepts runs to an end on any page; every row has
// a cleaned, non-empty title and an http(s) link or none; a run without rows says why; every
// rule that discovery proposes is one the sources file accepts and harvests at least two rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "harvest/harvest_request.h"
#include "harvest/list_discovery.h"
#include "harvest/source_list.h"
#include "web/link_address.h"

namespace {

using namespace harvester;

constexpr PageEncoding kEncodings[] = {PageEncoding::Auto, PageEncoding::Gbk, PageEncoding::Utf8,
                                       PageEncoding::Big5};

bool Accepted(const SelectorRule& rule) {
  return SelectorExpressionProblem("items", rule.items).empty() &&
         SelectorExpressionProblem("title", rule.title).empty() &&
         SelectorExpressionProblem("link", rule.link).empty() &&
         (rule.date.empty() || SelectorExpressionProblem("date", rule.date).empty());
}

bool Clean(const std::string& text) {
  return !text.starts_with(' ') && !text.ends_with(' ') && text.find("  ") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  fuzz::Input input(data, size);
  FileRule rule;
  rule.name = "Fuzz";
  rule.url = "http://fuzz.example.com/list/";
  rule.encoding = kEncodings[input.Byte() % 4];
  SelectorRule selector;
  selector.items = std::string(input.Field());
  selector.title = std::string(input.Field());
  selector.link = "a/@href";
  selector.date = std::string(input.Field());
  const std::string page(input.Rest());

  if (!selector.items.empty() && !selector.title.empty() && Accepted(selector)) {
    rule.selector = selector;
    HarvestRequest request;
    request.source = FileSource(rule, 9);
    request.savedPage = page;
    const HarvestResult result = RunHarvest(request);
    FUZZ_CHECK(result.diagnosis.selector);
    FUZZ_CHECK(static_cast<int>(result.rows.size()) <= result.diagnosis.items);
    FUZZ_CHECK(!result.rows.empty() || result.cause != EmptyCause::None);
    for (const HarvestedRow& row : result.rows) {
      FUZZ_CHECK(!row.title.empty() && Clean(row.title) && Clean(row.date));
      FUZZ_CHECK(row.link.empty() || IsHttpAddress(row.link));
    }
  }

  const DiscoveryResult found = DiscoverLists(page, rule.url);
  FUZZ_CHECK(found.candidates.size() <= kMaxCandidates);
  for (const ListCandidate& candidate : found.candidates) {
    FUZZ_CHECK(Accepted(candidate.rule));
    FUZZ_CHECK(candidate.items >= 2);
    FUZZ_CHECK(candidate.previewTitles.size() <= 3);
  }
  return 0;
}
