#pragma once
// One harvest run: download a source's listing page, cut its list section, match titles, dates
// and links, and fill the view row by row.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "harvest/catalogue.h"
#include "harvest/harvest_view.h"

namespace harvester {

// A harvest keeps at most this many rows, the first ones of the page: far above any listing
// page, it bounds the memory and the history's growth that a page of tiny items could cause.
inline constexpr int kMaxRowsPerHarvest = 200'000;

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
  std::string limitHit;     // "title", "date" or "link": that pattern hit a matching limit
  bool rowsCapped = false;  // the page had more titles than kMaxRowsPerHarvest
  // When the dates (links) are not as many as the titles: the first row whose title and date
  // (link) lie farther apart in the page than the others' (row_pairing.h); 0 when none does.
  int datesOffFrom = 0;
  int linksOffFrom = 0;
};

// The line that says the row cap was hit (no line feed).
std::string RowCapText();

// The diagnosis as lines for a terminal (each ends with a line feed); uneven counts flagged.
std::string DiagnosisText(const HarvestDiagnosis& diagnosis);

// What a run found, and, when it found nothing, why (plain ASCII, for a front end's log line).
struct HarvestOutcome {
  int rows = 0;
  std::string emptyCause;
  HarvestDiagnosis diagnosis;
};

// A listing page as it arrived.
struct FetchedPage {
  Text body;
  std::string error;        // why the request failed; empty on success
  std::string finalUrl;     // where the page finally came from (a file source's link base)
  std::string contentType;  // the final response's Content-Type (for encoding "auto")
  int httpStatus = 0;       // the final response's status code; 0 when none arrived
};

// The body of a run on the calling thread. cancel, when given and set, aborts the download or
// the matching (checked between two matches) and ends the run early.
HarvestOutcome HarvestRun(const ActivitySource& source, HarvestView& view,
                          const std::atomic<bool>* cancel = nullptr);

// The part of a run after the download: cut the list section out of the page, match titles,
// dates and links, and append one row per title (at most kMaxRowsPerHarvest). A pattern that
// hits a matching limit, or the three searches together running past kRegexRunTime, ends the
// run with no row and says which pattern in the cause.
HarvestOutcome FillRowsFromPage(const ActivitySource& source, FetchedPage page, HarvestView& view,
                                const std::atomic<bool>* cancel = nullptr);
// The same for a page without request details; requestError is the download's failure, if any.
HarvestOutcome FillRowsFromPage(const ActivitySource& source, Text page,
                                const std::string& requestError, HarvestView& view,
                                const std::atomic<bool>* cancel = nullptr);

// Shows the empty-result advice when the view holds no row.
void ShowEmptyResultNotice(HarvestView& view);

// The advice's title and body (the body ends with the support QQ number).
Text EmptyResultTitle();
Text EmptyResultBody();

using HarvestFinished = std::function<void(const HarvestOutcome&)>;

// Starts a run for source on a thread of its own and returns the thread. The view's run flag is
// set before the thread starts and cleared on every way out of the run. onFinished runs on the
// run's thread once the run is over. The window detaches the thread; the command line joins it.
std::optional<std::thread> StartHarvest(ActivitySource source, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel = nullptr,
                                        HarvestFinished onFinished = {});

// The same for the built-in at position (1..8); nothing starts for any other position.
std::optional<std::thread> StartHarvest(int position, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel = nullptr,
                                        HarvestFinished onFinished = {});

}  // namespace harvester
