#pragma once
// What one scheduled check does on its thread: harvest the source, then record the rows in the
// history for the tray, which so learns which of them are new.
//
//   checks = ScheduledChecks(parent, CheckRunner(services.history), now, onChecked);

#include <memory>

#include "app/scheduled_checks.h"
#include "history/history_recorder.h"

namespace harvester {

// history: none marks nothing new. A check stopped by the program's end records nothing.
ScheduledChecks::Runner CheckRunner(std::shared_ptr<HistoryRecorder> history);

}  // namespace harvester
