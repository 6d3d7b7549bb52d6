/*
 * Keeps activities, each consumer's marks and failing episodes in one SQLite database behind a
 * mutex. Open checks the path, opens and checks the file, sets a corrupt one aside at most once
 * before trying again, and prepares the statements a Connection keeps for recording. Record and
 * Clear work inside a WriteTransaction, so a failure halfway leaves the stored data as it was;
 * RecordFailure and List each need only a single statement. SQLite codes travel up as plain ints
 * until Failed or Trouble turns them into a line for the user.
 */
#include "history/history.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "history/connection_settings.h"
#include "history/file_access.h"
#include "history/schema.h"
#include "history/set_aside.h"
#include "history/sqlite_handle.h"

namespace harvester {

using namespace history_detail;

namespace {

// Anything finer than a millisecond is cut off: 1.2345 s after the epoch is stored as 1234 and
// read back as 1.234 s, so a time from the file need not equal the one given.
std::int64_t ToMilliseconds(HistoryClock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

HistoryClock::time_point FromMilliseconds(std::int64_t milliseconds) {
  return HistoryClock::time_point(
      std::chrono::duration_cast<HistoryClock::duration>(std::chrono::milliseconds(milliseconds)));
}

// Rolls back unless committed, so no way out of a write leaves the file locked.
class WriteTransaction {
 public:
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
  // halfway, when a read inside the transaction first turns into a write.
  explicit WriteTransaction(sqlite3* db) : db_(db), code_(Execute(db, "BEGIN IMMEDIATE")) {}
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction() {
    // After a failed BEGIN there is nothing to roll back. A failed COMMIT leaves committed_ false,
    // so that case is rolled back too.
    if (code_ == SQLITE_OK && !committed_) Execute(db_, "ROLLBACK");
  }

  int BeginCode() const { return code_; }
  int Commit() {
    const int code = Execute(db_, "COMMIT");
    committed_ = code == SQLITE_OK;
    return code;
  }

 private:
  sqlite3* db_;
  int code_;
  bool committed_ = false;
};

// One try at opening. A non-empty error means db is not to be used; corrupt says that the file
// itself is the trouble, which is what lets Open set it aside.
struct Attempt {
  Database db;
  bool corrupt = false;
  std::string error;
};

// For a write refused as read-only: which of the history's files is read-only, as SQLite says
// only "attempt to write a readonly database" whether it is the file, its log or its index.
std::string ReadOnlyNote(const std::filesystem::path& file, int code) {
  // With extended codes the low byte holds the primary one: SQLITE_READONLY_DIRECTORY is 1544, and
  // 1544 & 0xff is 8, SQLITE_READONLY. It is left out because there the folder cannot be written,
  // not one of the files.
  if ((code & 0xff) != SQLITE_READONLY || code == SQLITE_READONLY_DIRECTORY) return {};
  const std::optional<std::filesystem::path> readOnly = ReadOnlyFile(file);
  return readOnly ? "; " + readOnly->string() + " is read-only" : std::string();
}

// The attempt comes in with its connection still open, because Describe is given that connection
// for the wording.
Attempt Failed(Attempt attempt, int code, const std::string& what,
               const std::filesystem::path& file) {
  attempt.corrupt = IsCorruption(code);
  attempt.error = what + ": " + Describe(attempt.db.get(), code) + ReadOnlyNote(file, code);
  return attempt;
}

// Reads every page's structure; a file damaged in the middle opens without complaint.
int QuickCheck(sqlite3* db) {
  Statement check(db, "PRAGMA quick_check(1)");
  if (!check.ok()) return check.prepareCode();
  const int code = check.Step();
  if (code != SQLITE_ROW) return code;
  // Damage is reported as a row of text, not as an error code, so any answer but "ok" becomes
  // SQLITE_CORRUPT for the caller's corruption test.
  return check.Text(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

Attempt OpenAndCheck(const std::filesystem::path& file, const HistoryLimits& limits) {
  Attempt attempt;
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(file.string().c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands back a handle even when opening fails. It gets its owner before the code
  // is looked at, so it is not leaked and the error can still be described.
  attempt.db.reset(raw);
  if (code != SQLITE_OK)
    return Failed(std::move(attempt), code, "cannot open " + file.string(), file);
  // ReadOnlyNote can tell the read-only folder case apart only with extended codes; they are also
  // why comparisons with a primary code mask the low byte first.
  sqlite3_extended_result_codes(raw, 1);
  ApplyLimits(raw, limits.busyTimeout);
  // Checked before the schema step, so that no upgrade writes into a damaged file.
  code = QuickCheck(raw);
  if (code != SQLITE_OK)
    return Failed(std::move(attempt), code, "cannot use " + file.string(), file);
  const SchemaResult schema = BringSchemaUpToDate(raw);
  if (schema.state != SchemaState::Current) {
    // Decided by the code alone: a schema refused without a corruption code gives an error but
    // leaves the file in place.
    attempt.corrupt = IsCorruption(schema.code);
    attempt.error = file.string() + ": " + schema.error + ReadOnlyNote(file, schema.code);
    return attempt;
  }
  // Two programs switching an older file to the write-ahead log at once can deadlock on the
  // lock each holds; SQLite then answers "busy" to one at once, without waiting: try again
  // within the busy timeout.
  const auto giveUp = std::chrono::steady_clock::now() + limits.busyTimeout;
  code = UseWriteAheadLog(raw);
  // The first try above is made even with a zero timeout. With the default 5000 ms at most about
  // 500 more follow; the deadline is looked at only between tries, so one that itself waits can
  // run past it.
  while ((code & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    code = UseWriteAheadLog(raw);
  }
  if (code != SQLITE_OK)
    return Failed(std::move(attempt), code, "cannot use " + file.string(), file);
  return attempt;
}

}  // namespace

// The date is no part of the key: two rows without links, both titled "Swimming" but on different
// dates, share "title:Swimming" and so one stored activity, which keeps the date of the later one.
std::string HistoryKey(const HarvestedRow& row) {
  return row.link.empty() ? "title:" + row.title : row.link;
}

int RecordResult::NewCount() const {
  int count = 0;
  for (const RowMark& row : rows)
    count += row.isNew ? 1 : 0;
  return count;
}

// What one open history holds. The statements for Record are prepared once and used again by every
// run, so each use has to end with Reset, on failure as well.
struct History::Connection {
  Connection(Database opened, const HistoryLimits& limits, std::filesystem::path file)
      : db(std::move(opened)),
        limits(limits),
        file(std::move(file)),
        hasSource(db.get(), "SELECT EXISTS (SELECT 1 FROM activity WHERE source = ?1)", true),
        consumerHasSource(db.get(),
                          "SELECT EXISTS (SELECT 1 FROM activity JOIN seen"
                          " ON seen.consumer = ?2 AND seen.activity = activity.id"
                          " WHERE activity.source = ?1)",
                          true),
        markSeen(db.get(), "INSERT OR IGNORE INTO seen (consumer, activity) VALUES (?1, ?2)", true),
        endFailure(db.get(), "DELETE FROM failure WHERE source = ?1", true),
        // New rows are inserted; known ones take this run's texts and time. Either way the row
        // comes back with its id and first-seen time.
        upsert(db.get(),
               "INSERT INTO activity (source, key, title, date, link, first_seen, last_seen)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"
               " ON CONFLICT (source, key) DO UPDATE SET title = excluded.title,"
               " date = excluded.date, link = excluded.link, last_seen = excluded.last_seen"
               " RETURNING id, first_seen",
               true) {}

  // The constructor cannot report a statement that failed to prepare, so Open asks here before it
  // builds a History.
  bool Prepared() const {
    return hasSource.ok() && consumerHasSource.ok() && markSeen.ok() && endFailure.ok() &&
           upsert.ok();
  }

  // One line for the user: why this call did not do its job.
  std::string Trouble(const char* what, int code) const {
    // Covers the extended forms too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
    // SQLITE_BUSY.
    if ((code & 0xff) == SQLITE_BUSY) {
      return std::string(what) + ": the history file is in use by another program (waited " +
             std::to_string(limits.busyTimeout.count()) + " ms)";
    }
    if (IsCorruption(code)) {
      return std::string(what) + ": the history file is damaged (" + Describe(db.get(), code) +
             "); it is set aside the next time the program starts";
    }
    return std::string(what) + ": " + Describe(db.get(), code) + ReadOnlyNote(file, code);
  }

  // Held for a whole call, not for a single statement: bound values, the last error and
  // sqlite3_changes belong to the shared connection and would mix between threads.
  std::mutex mutex;
  // Has to stand before the statements: members are built in this order and destroyed in reverse,
  // so the statements are prepared on an open connection and gone before it closes.
  Database db;
  HistoryLimits limits;
  std::filesystem::path file;
  Statement hasSource;
  Statement consumerHasSource;
  Statement markSeen;
  Statement endFailure;
  Statement upsert;
};

History::History(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
History::~History() = default;

OpenedHistory History::Open(const std::filesystem::path& file, const HistoryLimits& limits) {
  OpenedHistory opened;
  std::error_code folderError;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), folderError);
  if (folderError) {
    opened.error =
        "cannot make the folder " + file.parent_path().string() + ": " + folderError.message();
    return opened;
  }

  opened.error = NotARegularFile(file);
  if (!opened.error.empty()) return opened;
  MatchSidecarPermissions(file);

  // Taken before the open, so that SetAside is given the identity of the file that was there
  // before this attempt, not of one put at the path since.
  const std::optional<FileIdentity> before = IdentityOf(file);
  Attempt attempt = OpenAndCheck(file, limits);
  if (attempt.corrupt && before) {
    // Closed first, so this program's own connection no longer holds the file while it is moved.
    attempt.db.reset();
    const SetAsideResult aside = SetAside(file, *before);
    if (!aside.error.empty()) {
      opened.error = attempt.error + "; " + aside.error;
      return opened;
    }
    if (aside.moved) {
      opened.notice = "The history file " + file.string() +
                      " was damaged or not a history file. It was moved aside as " +
                      aside.aside.filename().string() + " and a new history was started.";
    }
    // Also tried when SetAside moved nothing and gave no error; then there is no notice. A second
    // failure is final, corrupt or not, and a notice from above is returned along with its error.
    attempt = OpenAndCheck(file, limits);
  }
  if (!attempt.error.empty()) {
    opened.error = attempt.error;
    return opened;
  }
  auto connection = std::make_unique<Connection>(std::move(attempt.db), limits, file);
  if (!connection->Prepared()) {
    opened.error = file.string() + ": " +
                   Describe(connection->db.get(), sqlite3_errcode(connection->db.get()));
    return opened;
  }
  // The constructor is private, so std::make_unique cannot reach it; this static member can.
  opened.history.reset(new History(std::move(connection)));
  return opened;
}

RecordResult History::Record(std::string_view source, std::span<const HarvestedRow> rows,
                             HistoryClock::time_point now, std::string_view consumer) {
  RecordResult result;
  result.rows.assign(rows.size(), RowMark{false, now});
  // Returns before the lock with recorded false and no error, which is how a caller tells an empty
  // run from a failed one.
  if (rows.empty()) return result;

  Connection& c = *connection_;
  const std::lock_guard lock(c.mutex);
  // Every row unmarked, and why; the transaction rolls back on the way out.
  const auto failed = [&](int code) {
    // The message is put together before the transaction's destructor runs, so ROLLBACK has not
    // yet touched the connection it is read from.
    RecordResult failure;
    failure.rows.assign(rows.size(), RowMark{false, now});
    failure.error = c.Trouble("cannot record this run", code);
    return failure;
  };
  // Declared after the lock, so it is destroyed first: a rollback is over before another thread
  // can use the connection.
  WriteTransaction transaction(c.db.get());
  if (transaction.BeginCode() != SQLITE_OK) return failed(transaction.BeginCode());

  // Without a consumer nothing is marked; the source's first run is still told.
  const bool marking = !consumer.empty();
  // Asked before the rows go in, as this run's own rows and marks would change the answer. If the
  // tray recorded 40 activities of a source and the window has shown none, this is still the
  // window's first run, though the rows carry their older first-seen times.
  Statement& hasSource = marking ? c.consumerHasSource : c.hasSource;
  hasSource.Bind(1, source);
  if (marking) hasSource.Bind(2, consumer);
  int code = hasSource.Step();
  const bool firstRun = code == SQLITE_ROW && hasSource.Int(0) == 0;
  // Comes after Int(0) is read, since a reset ends the row, and before the code is judged, so the
  // statement can be used again either way.
  hasSource.Reset();
  if (code != SQLITE_ROW) return failed(code);

  const std::int64_t nowMs = ToMilliseconds(now);
  std::set<std::int64_t> markedNow;  // the activities this run marked for the consumer
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HarvestedRow& row = rows[i];
    c.upsert.Bind(1, source);
    const std::string key = HistoryKey(row);
    c.upsert.Bind(2, key);
    c.upsert.Bind(3, row.title);
    c.upsert.Bind(4, row.date);
    c.upsert.Bind(5, row.link);
    // Fills both first_seen and last_seen of a new row; a known one takes only last_seen. An
    // activity stored at 1000 and met again at 5000 returns 1000. All rows of a run share this
    // value, which the latestRun filter in List relies on.
    c.upsert.Bind(6, nowMs);
    code = c.upsert.Step();
    std::int64_t id = 0;
    if (code == SQLITE_ROW) {
      id = c.upsert.Int(0);
      result.rows[i] = {false, FromMilliseconds(c.upsert.Int(1))};
      // RETURNING gives its row before the statement is finished. This second step must reach
      // SQLITE_DONE, and the columns have to be read before it.
      code = c.upsert.Step();
    }
    c.upsert.Reset();
    if (code != SQLITE_DONE) return failed(code);
    if (!marking) continue;
    // A mark the consumer did not have yet: it shows this activity for the first time.
    c.markSeen.Bind(1, consumer);
    c.markSeen.Bind(2, id);
    // An insert that is ignored changes 0 rows. For activity 7 listed twice, the first pass
    // changes 1 row and puts 7 in markedNow; the second changes 0 but finds 7 there, so both are
    // new. With a mark from an earlier run, 0 rows change and the set lacks 7: not new.
    code = c.markSeen.Run();
    // A row listed twice in the run is new both times.
    const bool unseen =
        code == SQLITE_DONE &&
        (sqlite3_changes(c.db.get()) > 0 ? markedNow.insert(id).second : markedNow.contains(id));
    c.markSeen.Reset();
    if (code != SQLITE_DONE) return failed(code);
    // A first run writes its marks all the same, so the next has something to compare with: after
    // A and B, none new, a run of A, B and C marks only C.
    result.rows[i].isNew = !firstRun && unseen;
  }
  c.endFailure.Bind(1, source);
  // Deleting nothing also ends in SQLITE_DONE, so a source without a failing episode is no error.
  code = c.endFailure.Run();
  c.endFailure.Reset();
  if (code != SQLITE_DONE) return failed(code);

  code = transaction.Commit();
  if (code != SQLITE_OK) return failed(code);
  result.recorded = true;
  result.firstRun = firstRun;
  return result;
}

HistoryListing History::List(const HistoryQuery& query) {
  HistoryListing listing;
  Connection& c = *connection_;
  const std::lock_guard lock(c.mutex);
  constexpr const char* kColumns =
      "SELECT source, title, date, link, first_seen, last_seen FROM activity ";
  // ?2 the source, ?3 the consumer whose unseen activities are listed.
  std::string where = "WHERE 1 ";
  // The parameters are numbered so that each keeps its place when a filter is left out: with only
  // unseenBy set, the consumer is still ?3.
  if (query.source) where += "AND source = ?2 ";
  if (query.unseenBy) {
    where += "AND NOT EXISTS (SELECT 1 FROM seen WHERE consumer = ?3 AND activity = activity.id) ";
  }
  // An activity missing from the newest run keeps its older last_seen. With A at 1000 and B and C
  // at 5000, only B and C are listed.
  if (query.latestRun) {
    where +=
        "AND last_seen = (SELECT max(last_seen) FROM activity AS latest"
        " WHERE latest.source = activity.source) ";
  }
  Statement select(c.db.get(),
                   std::string(kColumns) + where + "ORDER BY first_seen DESC, id LIMIT ?1");
  if (!select.ok()) {
    listing.error = c.Trouble("cannot list the history", select.prepareCode());
    return listing;
  }
  // SQLite takes a negative LIMIT as none, while a plain 0 would list nothing.
  select.Bind(1, static_cast<std::int64_t>(query.limit > 0 ? query.limit : -1));
  if (query.source) select.Bind(2, *query.source);
  if (query.unseenBy) select.Bind(3, *query.unseenBy);
  int code = SQLITE_ROW;
  while ((code = select.Step()) == SQLITE_ROW) {
    listing.entries.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3),
                               FromMilliseconds(select.Int(4)), FromMilliseconds(select.Int(5))});
  }
  if (code != SQLITE_DONE) {
    // A listing cut short by an error is dropped, so it cannot pass for a complete one.
    listing.entries.clear();
    listing.error = c.Trouble("cannot list the history", code);
    return listing;
  }
  listing.ok = true;
  return listing;
}

// The single upsert commits by itself when it finishes. On conflict it sets since to itself
// because DO NOTHING would return no row: a failure at 5000 in an episode begun at 1000 gives back
// 1000 and the first cause.
FailureResult History::RecordFailure(std::string_view source, std::string_view cause,
                                     HistoryClock::time_point now) {
  FailureResult result;
  Connection& c = *connection_;
  const std::lock_guard lock(c.mutex);
  // An episode going on keeps its first failure; the row comes back either way.
  Statement upsert(c.db.get(),
                   "INSERT INTO failure (source, since, cause) VALUES (?1, ?2, ?3)"
                   " ON CONFLICT (source) DO UPDATE SET since = since RETURNING since, cause");
  if (!upsert.ok()) {
    result.error = c.Trouble("cannot record the failure", upsert.prepareCode());
    return result;
  }
  upsert.Bind(1, source);
  upsert.Bind(2, ToMilliseconds(now));
  upsert.Bind(3, cause);
  int code = upsert.Step();
  if (code == SQLITE_ROW) {
    result.episode = {FromMilliseconds(upsert.Int(0)), upsert.Text(1)};
    code = upsert.Step();
  }
  // The episode may be filled in by now, but only a finished statement is stored, so ok waits for
  // SQLITE_DONE.
  if (code != SQLITE_DONE) {
    result.error = c.Trouble("cannot record the failure", code);
    return result;
  }
  result.ok = true;
  return result;
}

ClearResult History::Clear(std::optional<std::string_view> source) {
  ClearResult result;
  Connection& c = *connection_;
  const std::lock_guard lock(c.mutex);
  const auto failed = [&](int code) {
    result.error = c.Trouble("cannot clear the history", code);
    return result;
  };
  WriteTransaction transaction(c.db.get());
  if (transaction.BeginCode() != SQLITE_OK) return failed(transaction.BeginCode());
  // The marks and the failure go with the activities; the count is the activities'.
  const char* const kStatements[][2] = {
      {"DELETE FROM seen WHERE activity IN (SELECT id FROM activity WHERE source = ?1)",
       "DELETE FROM seen"},
      {"DELETE FROM failure WHERE source = ?1", "DELETE FROM failure"},
      {"DELETE FROM activity WHERE source = ?1", "DELETE FROM activity"},
  };
  // The order matters: one source's marks are found through its activities, so they must go while
  // those rows are still there.
  for (const auto& statements : kStatements) {
    Statement remove(c.db.get(), source ? statements[0] : statements[1]);
    if (source) remove.Bind(1, *source);
    const int code = remove.ok() ? remove.Run() : remove.prepareCode();
    if (code != SQLITE_DONE) return failed(code);
    // Overwritten on each pass, so the last statement decides: 12 marks, 1 failure and 5
    // activities removed leave 5.
    result.forgotten = sqlite3_changes(c.db.get());
  }
  const int code = transaction.Commit();
  if (code != SQLITE_OK) return failed(code);
  result.ok = true;
  return result;
}

}  // namespace harvester
