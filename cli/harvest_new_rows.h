#pragma once
// The harvest command's part in the history: record each source's rows, mark the new ones and,
// for --new, keep only those.

#include <string_view>
#include <vector>

#include "cli/harvest_output.h"
#include "harvest/catalogue.h"
#include "history/history_recorder.h"

namespace harvester {

// Records every result with rows (results[i] came from sources[i]) and marks its rows for
// consumer (kNoConsumer: record only). With onlyNew, drops the rows that are not new.
// tellFirstRun: say on standard error that a source's first run marks nothing. Returns the exit
// status for --new: 0 new rows kept, 1 none, 5 the history could not be used.
int MarkNewRows(std::vector<SourceRows>& results, const std::vector<const ActivitySource*>& sources,
                HistoryRecorder& history, std::string_view consumer, bool onlyNew,
                bool tellFirstRun);

}  // namespace harvester
