#include "app/window_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <thread>

namespace harvester {

// A job and its result travel through the gate's queue under its mutex: the event posted to the
// window thread only wakes it.
struct WindowGate::Job {
  std::function<int()> task;
  int result = 0;  // written before done
  std::atomic<bool> done{false};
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

// How long a caller yields before it sleeps, and the window thread before it goes back to its
// event loop, when the other side has nothing for it yet.
constexpr auto kYieldFor = std::chrono::microseconds(200);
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

int WindowGate::Run(std::function<int()> task, int fallback) {
  if (closing_.load()) return fallback;
  if (OnWindowThread()) return task();

  auto job = std::make_shared<Job>();
  job->task = std::move(task);
  {
    std::lock_guard lock(mutex_);
    // Closing happens under the lock too, so the receiver is alive while the gate is open.
    if (closing_.load()) return fallback;
    queue_.push_back(job);
    ++queued_;
    if (!draining_) WakeWindowThread();
  }
  const Clock::time_point sleepAt = Clock::now() + kYieldFor;
  while (!job->done.load(std::memory_order_acquire) && !closing_.load()) {
    if (Clock::now() < sleepAt) {
      std::this_thread::yield();
      continue;
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return job->done.load() || closing_.load(); });
  }
  return job->done.load(std::memory_order_acquire) ? job->result : fallback;
}

void WindowGate::WakeWindowThread() {
  draining_ = true;
  QCoreApplication::postEvent(receiver_, new QEvent(kWakeEvent));
}

void WindowGate::RunQueuedJobs() {
  const Clock::time_point sliceEnd = Clock::now() + kSlice;
  Clock::time_point idleEnd = Clock::now() + kYieldFor;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(mutex_);
      const bool empty = queue_.empty();
      const bool sliceOver = Clock::now() >= sliceEnd;
      if (closing_.load() || (empty && (sliceOver || Clock::now() >= idleEnd))) {
        draining_ = false;
        return;
      }
      if (!empty && sliceOver) {
        WakeWindowThread();  // back after the events that are waiting
        return;
      }
      if (!empty) {
        job = std::move(queue_.front());
        queue_.pop_front();
        --queued_;
      }
    }
    if (!job) {
      while (queued_.load() == 0 && Clock::now() < idleEnd && !closing_.load()) {
        std::this_thread::yield();
      }
      continue;
    }
    job->result = job->task();
    job->done.store(true, std::memory_order_release);
    {
      // A caller that found the job unfinished under the lock is asleep by now, or sees it done.
      std::lock_guard lock(mutex_);
    }
    finished_.notify_all();
    idleEnd = Clock::now() + kYieldFor;
  }
}

void WindowGate::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    cancel_ = true;
    queue_.clear();
    queued_ = 0;
  }
  finished_.notify_all();
}

std::shared_ptr<void> WindowGate::StartRun() {
  ++runs_;
  return std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) {
    {
      std::lock_guard lock(self->mutex_);
      --self->runs_;
    }
    self->finished_.notify_all();
  });
}

bool WindowGate::WaitForRuns(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, limit, [this] { return runs_.load() == 0; });
}

}  // namespace harvester
