#pragma once
// One harvest run: download a source's listing page, cut its list section, match titles, dates
// and links, and fill the view row by row.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "harvest/catalogue.h"
#include "harvest/harvest_view.h"

namespace harvester {

// What a run found, and, when it found nothing, why (plain ASCII, for a front end's log line).
struct HarvestOutcome {
  int rows = 0;
  std::string emptyCause;
};

// The body of a run on the calling thread. cancel, when given and set, aborts the download and
// ends the run early.
HarvestOutcome HarvestRun(const ActivitySource& source, HarvestView& view,
                          const std::atomic<bool>* cancel = nullptr);

// The part of a run after the download: cut the list section out of page, match titles, dates
// and links, and append one row per title. requestError is the download's failure, if any.
HarvestOutcome FillRowsFromPage(const ActivitySource& source, Text page,
                                const std::string& requestError, HarvestView& view,
                                const std::atomic<bool>* cancel = nullptr);

// Shows the empty-result advice when the view holds no row.
void ShowEmptyResultNotice(HarvestView& view);

// The advice's title and body (the body ends with the support QQ number).
Text EmptyResultTitle();
Text EmptyResultBody();

using HarvestFinished = std::function<void(const HarvestOutcome&)>;

// Starts a run for the source at position (1..8) on a thread of its own and returns the thread;
// nothing starts for any other position. The view's run flag is set before the thread starts and
// cleared on every way out of the run. onFinished runs on the run's thread once the run is over.
// The window detaches the thread; the command line joins it.
std::optional<std::thread> StartHarvest(int position, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel = nullptr,
                                        HarvestFinished onFinished = {});

}  // namespace harvester
