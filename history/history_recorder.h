#pragma once
// The one way the front ends record runs: the window, the tray's checks, `harvest` and `serve`
// each hold a HistoryRecorder and hand it every finished run.
//
//   HistoryRecorder recorder(HistoryFileSetting(...));         // opens nothing yet
//   RecordedRun run = recorder.Record(identity, std::move(rows), kWindowConsumer);
//   if (!run.notice.empty()) tell the user once (a damaged file was set aside);
//   switch (run.state) ...                                     // show run.rows either way
//
// The file is opened at the first run and, while it cannot be opened, again at each run after
// (a folder may have become writable meanwhile). Every member may be called from any thread;
// calls run one at a time. None belongs on the window thread: a call may wait for another
// program's write (see history.h).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/harvested_row.h"
#include "history/history.h"
#include "history/history_location.h"
#include "history/marked_row.h"

namespace harvester {

enum class MarkState {
  Off,         // no history file (switched off): nothing recorded or marked
  Unopened,    // the file cannot be opened this time (error says why): nothing marked
  FirstRun,    // recorded; the consumer had shown nothing of the source, so nothing is new
  Marked,      // recorded; each row's isNew says whether it is new
  Unrecorded,  // the file is open but this run could not be recorded (error says why)
};

struct RecordedRun {
  std::vector<MarkedRow> rows;  // the run's rows in their order, marked when the state says so
  MarkState state = MarkState::Off;
  std::string error;   // Unopened, Unrecorded: why
  std::string notice;  // a damaged file was set aside: given with one run only

  bool Recorded() const { return state == MarkState::FirstRun || state == MarkState::Marked; }
};

struct RecordedFailure {
  std::optional<FailureEpisode> episode;  // none when the history could not keep it
  std::vector<MarkedRow> latestRows;      // the source's latest recorded run, none new
  std::string notice;                     // as RecordedRun::notice
};

class HistoryRecorder {
 public:
  // choice: where the file lives (HistoryFileSetting); no file and no error is the history off,
  // no file with an error is a history that can never be opened (every run Unopened).
  explicit HistoryRecorder(HistoryFileChoice choice, HistoryLimits limits = {});
  ~HistoryRecorder();
  HistoryRecorder(const HistoryRecorder&) = delete;
  HistoryRecorder& operator=(const HistoryRecorder&) = delete;

  bool Off() const { return !choice_.file && choice_.error.empty(); }

  // Records one finished run of the source for consumer (kNoConsumer records without marking)
  // and gives its rows back marked. A run without rows records nothing and opens nothing: it
  // comes back Unrecorded with no error (or Off).
  RecordedRun Record(std::string_view identity, std::vector<HarvestedRow> rows,
                     std::string_view consumer);

  // A run of the source failed with cause: its failing episode (since its first failure) and
  // the rows of the source's latest good run.
  RecordedFailure RecordFailure(std::string_view identity, std::string_view cause);

 private:
  // With mutex_ held: the open history, or null with the error set.
  History* Opened(std::string& notice, std::string& error);

  const HistoryFileChoice choice_;
  const HistoryLimits limits_;
  std::mutex mutex_;
  std::unique_ptr<History> history_;
};

}  // namespace harvester
