#pragma once
// Finding the lists of links on a page, ranked best first, each with a ready selector rule.
//
// How a front end (the CLI's discover, the window's "add source" dialog) uses it:
//   FetchedPage page = FetchListingPage(url, stop);             // harvest/harvest_request.h
//   DiscoveryResult found = DiscoverLists(page.body, page.finalUrl, hint, page.contentType);
//   found.candidates[k]   items, hasDates, preview titles/dates/links, rule
//   FileRule rule = RuleFromCandidate(found.candidates[k], name, url, found.encoding);
//   std::string table = SourceTableToml(rule);                  // harvest/source_toml.h
// Everything here runs on the calling thread and touches no view; a page of 200 KB takes a few
// tens of milliseconds.

#include <string>
#include <string_view>
#include <vector>

#include "harvest/catalogue.h"
#include "harvest/selector_rule.h"

namespace harvester {

// One list found on a page.
struct ListCandidate {
  int items = 0;           // rows the rule harvests from this page (items with a title)
  bool hasDates = false;   // most items carry a date
  bool holdsHint = false;  // one of its titles holds the hint
  // The first three rows as the rule harvests them (UTF-8; titles cleaned, links resolved; a
  // date is empty where its item has none).
  std::vector<std::string> previewTitles;
  std::vector<std::string> previewDates;
  std::vector<std::string> previewLinks;
  SelectorRule rule;  // date empty when the list has no dates
};

struct DiscoveryResult {
  // Best first; with a hint, the list holding it first. At most kMaxCandidates.
  std::vector<ListCandidate> candidates;
  PageEncoding encoding = PageEncoding::Gbk;  // how the page was read (never Auto)
  std::string encodingHow;  // "byte-order mark", "Content-Type", "meta declaration", "default"
  std::string pageTitle;    // the page's <title>, cleaned (a default name for the source)
};

inline constexpr std::size_t kMaxCandidates = 10;

// The lists of page (bytes as they arrived; the encoding is found as for a rule with encoding
// "auto", with contentType as the response's Content-Type). baseUrl resolves relative links.
// hint: a title, or the start of one, that the user sees on the page (white space and ASCII
// case do not matter); empty for none.
DiscoveryResult DiscoverLists(std::string_view page, std::string_view baseUrl,
                              std::string_view hint = {}, std::string_view contentType = {});

// The sources-file rule of a candidate: its selector rule, name, address and encoding.
FileRule RuleFromCandidate(const ListCandidate& candidate, std::string name, std::string url,
                           PageEncoding encoding);

}  // namespace harvester
