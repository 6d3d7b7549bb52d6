#pragma once
// One harvest run: download a source's listing page, cut its list section, match titles, dates
// and links, and fill the view row by row.

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "harvest/catalogue.h"
#include "harvest/harvest_view.h"

namespace harvester {

// The body of a run on the calling thread. cancel, when given and set, aborts the download.
void HarvestRun(const ActivitySource& source, HarvestView& view,
                const std::atomic<bool>* cancel = nullptr);

// Shows the empty-result advice when the view holds no row.
void ShowEmptyResultNotice(HarvestView& view);

// Starts a run for the source at position (1..8) on a thread of its own and returns the thread;
// nothing starts for any other position. The view's run flag is set before the thread starts
// and cleared on every way out of the run. The window detaches the thread; the CLI joins it.
std::optional<std::thread> StartHarvest(int position, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel = nullptr);

}  // namespace harvester
