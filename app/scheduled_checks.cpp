#include "app/scheduled_checks.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace harvester {

int CheckResult::NewCount() const {
  return static_cast<int>(std::count(isNew.begin(), isNew.end(), true));
}

QString NewActivitiesText(int count, const QString& sourceName) {
  return count == 1 ? QStringLiteral("1 new activity on %1").arg(sourceName)
                    : QStringLiteral("%1 new activities on %2").arg(count).arg(sourceName);
}

QString FailingSourceText(const QString& sourceName, const std::string& cause) {
  QString text = QStringLiteral("%1：连续 %2 次检查没有找到活动")
                     .arg(sourceName)
                     .arg(CheckScheduler::kFailuresReported);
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
  for (Worker& worker : workers_)
    worker.thread.request_stop();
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
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const ActivitySource& s) {
      return s.identity == identity;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::jthread([this, source = *source, done](std::stop_token stop) {
                          CheckResult result = runner_(source, stop);
                          result.identity = source.identity;
                          result.name = source.Name();
                          // The window thread takes the result; dropped when this object has gone.
                          QMetaObject::invokeMethod(
                              this, [this, result = std::move(result)] { Finished(result); },
                              Qt::QueuedConnection);
                          done->store(true);
                        }),
                        done});
  }
}

void ScheduledChecks::Finished(const CheckResult& result) {
  const bool reportFailure = scheduler_.Finished(result.identity, result.Failed());
  if (onChecked_) onChecked_(result, reportFailure);
}

}  // namespace harvester
