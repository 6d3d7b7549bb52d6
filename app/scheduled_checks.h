#pragma once
// The tray's checks: harvests of the user's chosen sources in the background, each on a thread of
// its own, at the times the CheckScheduler gives, reported back on the window thread. The visible
// list is never touched.

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/check_scheduler.h"
#include "harvest/catalogue.h"
#include "harvest/harvest_request.h"
#include "history/marked_row.h"

namespace harvester {

struct CheckResult {
  std::string identity;
  std::string name;       // UTF-8, as the selector shows it
  HarvestResult harvest;  // how the run went; its rows are moved into rows
  // The rows, marked new for the tray when the history knows them (none new without a history
  // or on the source's first run).
  std::vector<MarkedRow> rows;
  int NewCount() const { return harvester::NewCount(rows); }
  bool Failed() const { return rows.empty(); }
};

// "3 new activities on 爱Q生活网（QB活动）" (one: "1 new activity on ...").
QString NewActivitiesText(int count, const QString& sourceName);
// Said once when a source's check has failed three times in a row.
QString FailingSourceText(const QString& sourceName, const std::string& cause);

class ScheduledChecks : public QObject {
 public:
  using Clock = CheckScheduler::Clock;
  // Runs on a check's thread; the stop token is set when the program ends.
  using Runner = std::function<CheckResult(const ActivitySource&, std::stop_token)>;
  // On the window thread: a check has ended; reportFailure once per run of failures.
  using OnChecked = std::function<void(const CheckResult&, bool reportFailure)>;

  ScheduledChecks(QObject* parent, Runner runner, std::function<Clock::time_point()> now,
                  OnChecked onChecked);
  // Stops the checks still going and waits for their threads.
  ~ScheduledChecks() override;

  // The checks due now among sources; a timer calls it every minute.
  void Tick(const std::vector<ActivitySource>& sources);
  // Every one of sources not already being checked, at once.
  void CheckNow(const std::vector<ActivitySource>& sources);
  // Scheduled checks were turned off: the next turns start counting when they are on again.
  void Forget() { scheduler_.Forget(); }
  bool Checking(const std::string& identity) const { return scheduler_.Running(identity); }

 protected:
  // A check's thread has finished: its results are taken on the window thread.
  void customEvent(QEvent*) override;

 private:
  void Start(const std::vector<ActivitySource>& sources, const std::vector<std::string>& due);
  void Finished(const CheckResult& result);

  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  Runner runner_;
  std::function<Clock::time_point()> now_;
  OnChecked onChecked_;
  CheckScheduler scheduler_;
  std::mutex finishedMutex_;
  std::deque<CheckResult> finished_;  // under finishedMutex_; posted events are dropped with this
  std::list<Worker> workers_;         // last: its threads end before the rest goes
};

}  // namespace harvester
