#pragma once
// A harvest run as the window shows it: the list cleared, the selector's run flag set, the
// progress bar following the rows as the run reads them, the run flag cleared, and the notice
// when the list stayed empty. The run itself is RunHarvest (harvest/harvest_request.h).

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "harvest/harvest_request.h"
#include "harvest/harvest_view.h"

namespace harvester {

// The body of a window's run on the calling thread: RunHarvest with the view following the rows
// (the request's own receiver is replaced). A stop ends the run early, without notice.
HarvestResult HarvestRun(HarvestRequest request, HarvestView& view);

// Shows the empty-result advice when the view holds no row.
void ShowEmptyResultNotice(HarvestView& view);

// The advice's title and body (the body ends with the support QQ number).
Text EmptyResultTitle();
Text EmptyResultBody();

using HarvestFinished = std::function<void(HarvestResult)>;

// Starts HarvestRun on a thread of its own and returns the thread. The view's run flag is set
// before the thread starts and cleared on every way out of the run. onFinished runs on the run's
// thread once the run is over. The window detaches the thread; tests join it.
std::optional<std::thread> StartHarvest(HarvestRequest request, std::shared_ptr<HarvestView> view,
                                        HarvestFinished onFinished = {});

}  // namespace harvester
