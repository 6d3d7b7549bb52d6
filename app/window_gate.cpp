#include "app/window_gate.h"

#include <QMetaObject>
#include <QThread>

namespace harvester {

struct WindowGate::Job {
  std::function<int()> task;
  int result = 0;
  bool done = false;  // under the gate's mutex
};

std::shared_ptr<WindowGate> WindowGate::Create(QObject* context) {
  return std::shared_ptr<WindowGate>(new WindowGate(context));
}

WindowGate::WindowGate(QObject* context) : context_(context), windowThread_(context->thread()) {}

bool WindowGate::OnWindowThread() const {
  return QThread::currentThread() == windowThread_;
}

int WindowGate::Run(std::function<int()> task, int fallback) {
  if (closing_.load()) return fallback;
  if (OnWindowThread()) return task();

  auto job = std::make_shared<Job>();
  job->task = std::move(task);
  std::unique_lock lock(mutex_);
  // Posting under the lock: Close takes it too, so the context is alive while the gate is open.
  if (closing_.load()) return fallback;
  const bool posted = QMetaObject::invokeMethod(
      context_,
      [self = shared_from_this(), job] {
        if (self->closing_.load()) return;
        const int result = job->task();
        {
          std::lock_guard done(self->mutex_);
          job->result = result;
          job->done = true;
        }
        self->finished_.notify_all();
      },
      Qt::QueuedConnection);
  if (!posted) return fallback;
  finished_.wait(lock, [&] { return job->done || closing_.load(); });
  return job->done ? job->result : fallback;
}

void WindowGate::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    cancel_ = true;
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
