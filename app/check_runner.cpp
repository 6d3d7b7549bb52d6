#include "app/check_runner.h"

#include <utility>

namespace harvester {

ScheduledChecks::Runner CheckRunner(std::shared_ptr<HistoryRecorder> history) {
  return [history = std::move(history)](const ActivitySource& source, std::stop_token stop) {
    CheckResult result;
    HarvestRequest request;
    request.source = source;
    request.stop = std::move(stop);
    result.harvest = RunHarvest(request);
    std::vector<HarvestedRow> rows = std::move(result.harvest.rows);
    result.harvest.rows.clear();
    // A run cut short holds only some of the page's rows: it must not count as shown.
    if (!history || result.harvest.stopped) {
      result.rows = UnmarkedRows(std::move(rows));
    } else {
      result.rows = history->Record(source.identity, std::move(rows), kTrayConsumer).rows;
    }
    return result;
  };
}

}  // namespace harvester
