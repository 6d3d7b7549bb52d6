/*
 * Runs each check on its own thread and brings the result back to the window thread. Tick and
 * CheckNow ask the scheduler which identities to check, and Start gives each a worker. The worker
 * runs runner_, queues its result under finishedMutex_ and posts an event; customEvent then
 * empties the queue and passes each result to Finished. The scheduler and the worker list are
 * touched only outside the worker threads, so the mutex guards nothing but finished_.
 */
#include "app/scheduled_checks.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <utility>

namespace harvester {
namespace {

const QEvent::Type kFinishedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QString NewActivitiesText(int count, const QString& sourceName) {
  return count == 1 ? QStringLiteral("1 new activity on %1").arg(sourceName)
                    : QStringLiteral("%1 new activities on %2").arg(count).arg(sourceName);
}

QString FailingSourceText(const QString& sourceName, const std::string& cause) {
  QString text = QStringLiteral("%1：连续 %2 次检查没有找到活动")
                     .arg(sourceName)
                     .arg(CheckScheduler::kFailuresReported);
  // Without a known cause the brackets are left out too.
  if (!cause.empty()) text += QStringLiteral("（%1）").arg(QString::fromStdString(cause));
  return text;
}

ScheduledChecks::ScheduledChecks(QObject* parent, Runner runner,
                                 std::function<Clock::time_point()> now, OnChecked onChecked)
    : QObject(parent),
      runner_(std::move(runner)),
      now_(std::move(now)),
      onChecked_(std::move(onChecked)) {}

ScheduledChecks::~ScheduledChecks() {
  // Every check is asked to stop before the first join, so they wind down side by side. Clearing
  // the list alone would stop and wait for them one after another.
  for (Worker& worker : workers_)
    worker.thread.request_stop();
  // The threads use runner_, the mutex and the queue, so they must end while those members still
  // exist.
  workers_.clear();  // joins
}

void ScheduledChecks::Tick(const std::vector<ActivitySource>& sources) {
  std::vector<std::string> identities;
  for (const ActivitySource& source : sources)
    identities.push_back(source.identity);
  Start(sources, scheduler_.Due(identities, now_()));
}

void ScheduledChecks::CheckNow(const std::vector<ActivitySource>& sources) {
  std::vector<std::string> identities;
  for (const ActivitySource& source : sources)
    identities.push_back(source.identity);
  Start(sources, scheduler_.Now(identities, now_()));
}

void ScheduledChecks::Start(const std::vector<ActivitySource>& sources,
                            const std::vector<std::string>& due) {
  // Threads that have ended are joined here, at once.
  workers_.remove_if([](const Worker& worker) { return worker.done->load(); });
  for (const std::string& identity : due) {
    // Every identity in due must belong to sources, since the search result is used without a test
    // for end().
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const ActivitySource& s) {
      return s.identity == identity;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The source is captured by value: the caller's list may be reloaded while the check is still
    // running.
    workers_.push_back({std::jthread([this, source = *source, done](std::stop_token stop) {
                          CheckResult result = runner_(source, stop);
                          // Set after the run, whatever the runner filled in, so that Finished
                          // reports to the scheduler under the identity the check was started
                          // with.
                          result.identity = source.identity;
                          result.name = source.Name();
                          {
                            std::lock_guard lock(finishedMutex_);
                            finished_.push_back(std::move(result));
                          }
                          // The event only wakes the window thread: the result travels under the
                          // mutex, so the hand-over does not rest on Qt's queue alone.
                          QCoreApplication::postEvent(this, new QEvent(kFinishedEvent));
                          // Set last, so a worker marked done has nothing left to do and joining
                          // it in Start hardly waits.
                          done->store(true);
                        }),
                        done});
  }
}

// The only events of its own this object gets are the checks' wake-ups, which carry nothing.
void ScheduledChecks::customEvent(QEvent*) {
  std::deque<CheckResult> taken;
  {
    std::lock_guard lock(finishedMutex_);
    // The whole queue is taken at once and the lock released before any callback runs, so a slow
    // callback cannot hold up a finishing check. If two results are taken by one event, the second
    // event finds the queue empty.
    taken.swap(finished_);
  }
  for (const CheckResult& result : taken)
    Finished(result);
}

void ScheduledChecks::Finished(const CheckResult& result) {
  // The scheduler hears of the end before the callback runs, and its answer decides whether this
  // failure is reported.
  const bool reportFailure = scheduler_.Finished(result.identity, result.Failed());
  if (onChecked_) onChecked_(result, reportFailure);
}

}  // namespace harvester
