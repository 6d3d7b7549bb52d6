#pragma once
// What one harvest run gives back: the rows, and when there is none, why, as a value a front end
// can switch over; and how the run went through the page, step by step.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/harvested_row.h"

namespace harvester {

// A harvest keeps at most this many rows, the first ones of the page: far above any listing
// page, it bounds the memory and the history's growth that a page of tiny items could cause.
inline constexpr int kMaxRowsPerHarvest = 200'000;

// A part of a source's rule: a pattern of a pattern rule, an expression of a selector rule.
enum class RulePart { Title, Date, Link, Items };

// "title", "date", "link" or "items".
std::string_view RulePartName(RulePart part);

// Why a run gave no row.
enum class EmptyCause {
  None,                // it gave rows, or it was stopped
  RequestFailed,       // the page did not download; the detail says why ("HTTP 404", curl's words)
  EmptyPage,           // the page came back empty
  StartMarkerMissing,  // the list's start marker (a selector: its items) was not found
  EndMarkerMissing,    // the list's end marker was not found after its start
  NothingMatched,      // the list was found, but no title in it
  TooComplex,          // a pattern or expression hit its limit (which: HarvestResult::part)
  ExpressionFailed,    // a selector's expression failed on the page (which: part; detail: why)
  NotRun,              // a front end could not run it (the source has gone...); detail: why
};

// How a run went through the page, step by step: what `try` and `harvest --explain` print.
struct HarvestDiagnosis {
  // A live run's request: the address asked for, where the page finally came from (after
  // redirects) and the final response's HTTP status (0: none arrived).
  std::string address;
  std::string finalAddress;
  int httpStatus = 0;
  std::string encoding;  // the page's encoding and how it was chosen, e.g. "gbk (default)"
  // A file source's page that declares another encoding than the one it was read in (as
  // "utf-8 (meta declaration)"), told when a marker was not found; empty otherwise.
  std::string declaredEncoding;
  std::size_t pageBytes = 0;
  std::optional<std::size_t> startMarkerAt;  // byte offset in the page; none: not found
  std::optional<std::size_t> endMarkerAt;
  // The end marker not found after the start marker: where it stands before it, if it does.
  std::optional<std::size_t> endMarkerBeforeStartAt;
  std::size_t sectionBytes = 0;
  int titles = 0;  // matches of each pattern in the section
  int dates = 0;
  int links = 0;
  std::optional<RulePart> limitHit;  // that pattern or expression hit its limit
  bool rowsCapped = false;           // the page had more titles than kMaxRowsPerHarvest
  // When the dates (links) are not as many as the titles: the first row whose title and date
  // (link) lie farther apart in the page than the others' (row_pairing.h); 0 when none does.
  int datesOffFrom = 0;
  int linksOffFrom = 0;
  // A selector rule's run (no markers, no patterns): how many items its items expression
  // selected, and how many of them gave no title (left out) or no link (kept, link empty).
  bool selector = false;
  int items = 0;
  int itemsWithoutTitle = 0;
  int itemsWithoutLink = 0;
  std::optional<RulePart> failedExpression;  // it failed on this page
};

struct HarvestResult {
  std::vector<HarvestedRow> rows;  // UTF-8; a built-in's code-page-936 texts converted
  EmptyCause cause = EmptyCause::None;
  RulePart part = RulePart::Title;  // with TooComplex and ExpressionFailed
  // With RequestFailed: curl's words or "HTTP 404"; with ExpressionFailed: libxml2's words; with
  // NotRun: the whole cause.
  std::string detail;
  HarvestDiagnosis diagnosis;
  bool showNotice = false;  // no row, not stopped, and the source shows the empty-result notice
  bool stopped = false;     // the stop token was set before the run ended
};

// The cause in plain words (ASCII, for a terminal's "cause:" line, the history and the feeds);
// empty for EmptyCause::None.
std::string CauseText(const HarvestResult& result);

// Whether the run failed: no row because the page did not download, the list was not found (the
// site changed, or the rule is wrong) or a pattern hit its limit. A list found with no title in
// it is a run that found nothing, not a failure; a stopped run is neither.
bool HarvestFailed(const HarvestResult& result);

// The line that says the row cap was hit (no line feed).
std::string RowCapText();

// The diagnosis as lines for a terminal (each ends with a line feed); uneven counts flagged.
std::string DiagnosisText(const HarvestDiagnosis& diagnosis);

}  // namespace harvester
