#pragma once
// The hand-over of work to the window thread. A call from another thread queues its task for the
// window thread and waits until the task has run; a call on the window thread runs the task at
// once. Once the window is closing, every call returns at once without running its task, and
// callers already waiting are let go, so that no thread waits on a window thread that has stopped.
//
// A run makes thousands of calls in quick succession. Both sides block on condition variables,
// never spin: a caller sleeps until its task has run, and the window thread, once woken by an
// event, keeps taking tasks for up to a few milliseconds (sleeping briefly between them) before it
// goes back to its event loop, which then paints and handles input. So a stream of calls costs
// two thread wake-ups each rather than a trip through the event loop each.

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

class QThread;

namespace harvester {

class WindowGate : public std::enable_shared_from_this<WindowGate> {
 public:
  // context lives on the window thread; the gate's receiver of hand-overs is its child. Whoever
  // owns context closes the gate before destroying it.
  static std::shared_ptr<WindowGate> Create(QObject* context);

  // Runs task on the window thread and returns its result once it has run; fallback, without
  // running it, once the gate is closed. The task gets its own copies of what it needs, since a
  // caller let go at closing no longer waits for it. A task must not wait for another task.
  int Run(std::function<int()> task, int fallback = 0);

  // Window thread only. Later calls return at once; waiting callers are let go; the stop is
  // requested so that transfers under way abort.
  void Close();
  bool Closing() const { return closing_.load(); }
  bool OnWindowThread() const;
  // Tasks handed over and not yet taken by the window thread.
  int QueuedTasks();

  // Requested at closing; handed to harvest runs and start-up requests.
  std::stop_token StopToken() const { return stop_.get_token(); }

  // Threads that hand work to the window (harvest runs, the start-up checks) and have not
  // finished yet. A run counts from StartRun until the token
  // it returns is destroyed, which the run's thread does as it ends.
  std::shared_ptr<void> StartRun();
  int RunsInProgress() const { return runs_.load(); }
  // Waits up to limit for every run to finish; true when none is left.
  bool WaitForRuns(std::chrono::milliseconds limit);

 private:
  struct Job;
  class Receiver;

  explicit WindowGate(QThread* windowThread);
  // Window thread: runs the jobs handed over, until none comes for a moment or its time is up.
  void RunQueuedJobs();
  // Under mutex_: the window thread is told to look at the queue.
  void WakeWindowThread();

  QObject* receiver_ = nullptr;  // valid while the gate is open
  QThread* windowThread_;
  std::atomic<bool> closing_{false};
  std::stop_source stop_;
  std::mutex mutex_;
  std::deque<std::shared_ptr<Job>> queue_;  // under mutex_
  bool draining_ = false;  // under mutex_: the window thread will look at the queue again
  std::condition_variable queuedJob_;  // a job was queued or the gate closed
  std::condition_variable jobDone_;    // a job ran or the gate closed
  std::condition_variable runEnded_;   // a run ended
  std::atomic<int> runs_{0};
};

}  // namespace harvester
