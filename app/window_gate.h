#pragma once
// The hand-over of work to the window thread. A call from another thread posts its task to the
// window thread and waits until the task has run; a call on the window thread runs the task at
// once. Once the window is closing, every call returns at once without running its task, and
// callers already waiting are let go, so that no thread waits on a window thread that has stopped.

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace harvester {

class WindowGate : public std::enable_shared_from_this<WindowGate> {
 public:
  // context lives on the window thread and outlives the gate's open state: whoever owns it
  // closes the gate before destroying it.
  static std::shared_ptr<WindowGate> Create(QObject* context);

  // Runs task on the window thread and returns its result once it has run; fallback, without
  // running it, once the gate is closed. The task gets its own copies of what it needs, since a
  // caller let go at closing no longer waits for it.
  int Run(std::function<int()> task, int fallback = 0);

  // Window thread only. Later calls return at once; waiting callers are let go; the cancel flag
  // is set so that transfers under way abort.
  void Close();
  bool Closing() const { return closing_.load(); }
  bool OnWindowThread() const;

  // Set at closing; handed to harvest runs and start-up requests, so it lives as long as the gate.
  const std::atomic<bool>* Cancel() const { return &cancel_; }

  // Harvest runs whose threads have not finished yet. A run counts from StartRun until the token
  // it returns is destroyed, which the run's thread does as it ends.
  std::shared_ptr<void> StartRun();
  int RunsInProgress() const { return runs_.load(); }
  // Waits up to limit for every run to finish; true when none is left.
  bool WaitForRuns(std::chrono::milliseconds limit);

 private:
  explicit WindowGate(QObject* context);

  struct Job;

  QObject* context_;
  QThread* windowThread_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable finished_;  // a job ran, the gate closed, or a run ended
  std::atomic<int> runs_{0};
};

}  // namespace harvester
