#include "app/window_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>

namespace harvester {

// A job and its result travel through the gate's queue under its mutex: the event posted to the
// window thread only wakes it.
struct WindowGate::Job {
  std::function<int()> task;
  int result = 0;     // under the gate's mutex
  bool done = false;  // under the gate's mutex
};

class WindowGate::Receiver : public QObject {
 public:
  Receiver(QObject* parent, std::weak_ptr<WindowGate> gate)
      : QObject(parent), gate_(std::move(gate)) {}

 protected:
  // The wake-up event carries nothing.
  void customEvent(QEvent*) override {
    if (const std::shared_ptr<WindowGate> gate = gate_.lock()) gate->RunQueuedJobs();
  }

 private:
  std::weak_ptr<WindowGate> gate_;
};

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long the window thread sleeps waiting for a run's next call before it goes back to its
// event loop: longer than the gap between a run's calls, short enough not to be felt.
constexpr auto kLinger = std::chrono::milliseconds(2);
// The longest the window thread keeps taking tasks without handling its own events.
constexpr auto kSlice = std::chrono::milliseconds(8);

}  // namespace

std::shared_ptr<WindowGate> WindowGate::Create(QObject* context) {
  std::shared_ptr<WindowGate> gate(new WindowGate(context->thread()));
  gate->receiver_ = new Receiver(context, gate);
  return gate;
}

WindowGate::WindowGate(QThread* windowThread) : windowThread_(windowThread) {}

bool WindowGate::OnWindowThread() const {
  return QThread::currentThread() == windowThread_;
}

int WindowGate::QueuedTasks() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

int WindowGate::Run(std::function<int()> task, int fallback) {
  if (closing_.load()) return fallback;
  if (OnWindowThread()) return task();

  auto job = std::make_shared<Job>();
  job->task = std::move(task);
  std::unique_lock lock(mutex_);
  // Closing happens under the lock too, so the receiver is alive while the gate is open.
  if (closing_.load()) return fallback;
  queue_.push_back(job);
  if (draining_) {
    queuedJob_.notify_one();
  } else {
    WakeWindowThread();
  }
  jobDone_.wait(lock, [&] { return job->done || closing_.load(); });
  return job->done ? job->result : fallback;
}

void WindowGate::WakeWindowThread() {
  draining_ = true;
  QCoreApplication::postEvent(receiver_, new QEvent(kWakeEvent));
}

void WindowGate::RunQueuedJobs() {
  const Clock::time_point sliceEnd = Clock::now() + kSlice;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closing_.load()) {
      draining_ = false;
      return;
    }
    if (queue_.empty()) {
      const Clock::time_point until = std::min(Clock::now() + kLinger, sliceEnd);
      if (!queuedJob_.wait_until(lock, until, [&] { return !queue_.empty() || closing_.load(); })) {
        draining_ = false;
        return;
      }
      continue;
    }
    if (Clock::now() >= sliceEnd) {
      WakeWindowThread();  // back after the events that are waiting
      return;
    }
    const std::shared_ptr<Job> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const int result = job->task();
    lock.lock();
    job->result = result;
    job->done = true;
    // One caller waits at a time per run; a few runs at most.
    jobDone_.notify_all();
  }
}

void WindowGate::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    stop_.request_stop();
    queue_.clear();
  }
  queuedJob_.notify_all();
  jobDone_.notify_all();
}

std::shared_ptr<void> WindowGate::StartRun() {
  ++runs_;
  return std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) {
    {
      std::lock_guard lock(self->mutex_);
      --self->runs_;
    }
    self->runEnded_.notify_all();
  });
}

bool WindowGate::WaitForRuns(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return runEnded_.wait_for(lock, limit, [this] { return runs_.load() == 0; });
}

}  // namespace harvester
