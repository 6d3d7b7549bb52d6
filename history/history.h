#pragma once
// The harvest history: which activities each source has shown before, kept in one SQLite file.
//
// The front ends (window, tray checks, `harvest`, `serve`) record through HistoryRecorder
// (history_recorder.h), which does steps 1 and 2 below for them; `history` lists and clears.
//
// How to use it:
//
//   1. Open once, off the window thread (opening reads and checks the whole file):
//        OpenedHistory opened = History::Open(path);            // path from HistoryFileSetting
//        if (!opened.notice.empty()) tell the user once (a damaged file was set aside);
//        if (!opened.history) say opened.error once; run without new-marking.
//   2. After a run that ended with rows (never after a cancelled or empty one), off the window
//      thread, naming who shows the rows (kWindowConsumer, kTrayConsumer, a command line's name;
//      kNoConsumer for a feed server, whose readers keep their own read state):
//        RecordResult result = history->Record(source.identity, rows, now, kWindowConsumer);
//      result.rows[i] belongs to rows[i]: isNew (this consumer had not shown it before) and
//      firstSeen (when the history first recorded it, whoever ran then; now for a new row).
//      result.firstRun: this consumer had shown nothing of the source, so nothing is marked new;
//      say so where the new count shows. !result.recorded: marking is skipped for this run
//      (every isNew false, firstSeen now); show result.error once and still show the rows.
//      After a run that failed: history->RecordFailure(source.identity, cause, now) gives the
//      failing episode (since its first failure); the next recorded run with rows ends it.
//   3. history->List({identity or all, limit}) lists recorded activities newest first
//      (unseenBy: only those a consumer has not shown; latestRun: the source's latest run);
//      history->Clear(identity or all) forgets.
//
// The history records once when each activity was first seen; what is new is per consumer: each
// keeps its own mark of what it has shown.
//
// Keys: a row is the same activity as before when its source identity and its link match, or,
// for a row without a link, its title.
//
// Threads: a History is one connection guarded by a mutex, so one object may be shared by
// several threads; calls run one at a time. Any call may wait up to the busy timeout for another
// program's write, so none belongs on the window thread. Several programs (the window, two
// command lines) may use one file at once: writes queue, none is lost.
//
// Failures never throw: each result says whether it worked and, if not, why in one line.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/harvested_row.h"
#include "history/marked_row.h"

namespace harvester {

// How long a call waits for another program's write before giving up on this run's marking.
struct HistoryLimits {
  std::chrono::milliseconds busyTimeout{5000};
};

// Who shows a run's rows. Each keeps its own marks; kNoConsumer records without marking.
inline constexpr std::string_view kNoConsumer = "";
inline constexpr std::string_view kWindowConsumer = "window";
inline constexpr std::string_view kTrayConsumer = "tray";
inline constexpr std::string_view kCliConsumer = "cli";

struct RowMark {
  bool isNew = false;
  HistoryClock::time_point firstSeen;
};

struct RecordResult {
  bool recorded = false;      // the rows are in the history
  bool firstRun = false;      // the consumer had shown nothing of the source: nothing marked new
  std::vector<RowMark> rows;  // one per given row, same order
  std::string error;          // when not recorded (empty when there were no rows to record)

  int NewCount() const;
};

struct HistoryEntry {
  std::string source;  // the source's identity
  std::string title;
  std::string date;
  std::string link;
  HistoryClock::time_point firstSeen;
  HistoryClock::time_point lastSeen;
};

struct HistoryQuery {
  std::optional<std::string> source;    // an identity; none lists every source
  int limit = 50;                       // 0 or less: no limit
  std::optional<std::string> unseenBy;  // only activities this consumer has not shown
  bool latestRun = false;               // only the rows of each listed source's latest recorded run
};

// A source whose runs fail: since the first failure of the episode, and that failure's cause.
struct FailureEpisode {
  HistoryClock::time_point since;
  std::string cause;
};

struct FailureResult {
  bool ok = false;
  FailureEpisode episode;
  std::string error;
};

struct HistoryListing {
  bool ok = false;
  std::vector<HistoryEntry> entries;  // newest first (first seen; page order within a run)
  std::string error;
};

struct ClearResult {
  bool ok = false;
  int forgotten = 0;  // activities removed
  std::string error;
};

// The key that tells one activity of a source from another: its link, or "title:" and its
// title for a row without a link.
std::string HistoryKey(const HarvestedRow& row);

class History;

struct OpenedHistory {
  std::unique_ptr<History> history;  // none when the history cannot be used this time
  std::string notice;                // a damaged file was set aside: tell the user once
  std::string error;                 // why there is no history
};

class History {
 public:
  // Opens the file, creating it and its folder when missing. A damaged file, or one that is
  // not SQLite at all, is renamed to "<name>.corrupt-YYYYMMDD-HHMMSS" (local time) and a fresh
  // one is made. A file from a newer version of this program, or another program's database, is
  // left untouched and not used.
  static OpenedHistory Open(const std::filesystem::path& file, const HistoryLimits& limits = {});

  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Records one finished run of a source in one transaction: new rows are added, known ones get
  // this run's title, date and last-seen time, the consumer's marks take every row, and a
  // failing episode of the source ends. No rows: nothing is written.
  RecordResult Record(std::string_view source, std::span<const HarvestedRow> rows,
                      HistoryClock::time_point now, std::string_view consumer);

  // Records that a run of the source failed with cause; an episode already going keeps its
  // first time and cause (so a feed shows it as one entry).
  FailureResult RecordFailure(std::string_view source, std::string_view cause,
                              HistoryClock::time_point now);

  HistoryListing List(const HistoryQuery& query);

  // Forgets one source's activities, its marks and its failure, or every source's. A forgotten
  // source's next run is a first run again.
  ClearResult Clear(std::optional<std::string_view> source);

 private:
  struct Connection;
  explicit History(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace harvester
