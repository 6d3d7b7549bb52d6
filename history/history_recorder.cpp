/*
 * Stands between the front ends and History: it opens the file late, stamps each run with the
 * current time and gives back rows that can be shown whether or not recording worked. A run with
 * rows and a failed run both take the mutex and then go through Opened, which keeps the History
 * once it has one. A failed open is not remembered, so the next such call tries again.
 */
#include "history/history_recorder.h"

#include <utility>

namespace harvester {

HistoryRecorder::HistoryRecorder(HistoryFileChoice choice, HistoryLimits limits)
    : choice_(std::move(choice)), limits_(limits) {}

HistoryRecorder::~HistoryRecorder() = default;

History* HistoryRecorder::Opened(std::string& notice, std::string& error) {
  // Leaves notice untouched, so only the call that opened the file carries one.
  if (history_) return history_.get();
  if (!choice_.file) {
    error = choice_.error;
    return nullptr;
  }
  OpenedHistory opened = History::Open(*choice_.file, limits_);
  history_ = std::move(opened.history);
  notice = std::move(opened.notice);
  error = std::move(opened.error);
  return history_.get();
}

RecordedRun HistoryRecorder::Record(std::string_view identity, std::vector<HarvestedRow> rows,
                                    std::string_view consumer) {
  RecordedRun run;
  if (Off()) {
    run.rows = UnmarkedRows(std::move(rows));
    return run;
  }
  if (rows.empty()) {
    // Nothing to record; the state only says whether a history is in use.
    run.state = MarkState::Unrecorded;
    return run;
  }
  const std::lock_guard lock(mutex_);
  History* history = Opened(run.notice, run.error);
  if (history == nullptr) {
    run.state = MarkState::Unopened;
    run.rows = UnmarkedRows(std::move(rows));
    return run;
  }
  // The rows are only viewed here, so they are still whole for UnmarkedRows or the loop below;
  // moving them out earlier would record emptied rows.
  const RecordResult result = history->Record(identity, rows, HistoryClock::now(), consumer);
  if (!result.recorded) {
    run.state = MarkState::Unrecorded;
    run.error = result.error;
    run.rows = UnmarkedRows(std::move(rows));
    return run;
  }
  run.state = result.firstRun ? MarkState::FirstRun : MarkState::Marked;
  run.rows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    run.rows.push_back({std::move(rows[i]), result.rows[i].isNew, result.rows[i].firstSeen});
  return run;
}

RecordedFailure HistoryRecorder::RecordFailure(std::string_view identity, std::string_view cause) {
  RecordedFailure failure;
  if (Off()) return failure;
  const std::lock_guard lock(mutex_);
  std::string error;
  History* history = Opened(failure.notice, error);
  if (history == nullptr) return failure;
  const FailureResult episode = history->RecordFailure(identity, cause, HistoryClock::now());
  if (episode.ok) failure.episode = episode.episode;
  // The 0 lifts the default limit of 50, so a long run comes back whole. A listing that fails has
  // no entries and leaves latestRows empty.
  const HistoryQuery latest{std::string(identity), 0, std::nullopt, true};
  for (const HistoryEntry& entry : history->List(latest).entries)
    failure.latestRows.push_back(
        {{0, entry.title, entry.date, entry.link}, false, entry.firstSeen});
  return failure;
}

}  // namespace harvester
