// The hand-over to the window thread on its own, without a window: a plain object on the test's
// thread stands for the window.
#include "app/window_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::WaitUntil;

struct Gate {
  Gate() : context(std::make_unique<QObject>()), gate(WindowGate::Create(context.get())) {}
  ~Gate() {
    gate->Close();
    context.reset();
  }
  std::unique_ptr<QObject> context;
  std::shared_ptr<WindowGate> gate;
};

// Tasks handed over from another thread run on the window thread, one after the other in the
// order they were given, and each caller gets its own task's result.
TEST(WindowGate, TasksFromAnotherThreadRunOnTheWindowThreadInOrder) {
  App();
  Gate g;
  constexpr int kTasks = 200;
  std::vector<int> ran;  // touched only by the tasks, on the window thread
  std::atomic<int> wrongThread{0};
  std::atomic<int> wrongResult{0};
  std::atomic<bool> done{false};
  std::thread caller([&] {
    for (int i = 0; i < kTasks; ++i) {
      const int result = g.gate->Run([&, i] {
        if (!g.gate->OnWindowThread()) ++wrongThread;
        ran.push_back(i);
        return i * 2 + 1;
      });
      if (result != i * 2 + 1) ++wrongResult;
    }
    done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
  caller.join();
  EXPECT_EQ(wrongThread, 0);
  EXPECT_EQ(wrongResult, 0);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i)
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(g.gate->QueuedTasks(), 0);
}

// On the window thread a task runs at once, without an event loop turn.
TEST(WindowGate, OnTheWindowThreadATaskRunsAtOnce) {
  App();
  Gate g;
  EXPECT_TRUE(g.gate->OnWindowThread());
  EXPECT_EQ(g.gate->Run([] { return 7; }), 7);
}

// Closing lets a caller that waits go with the fallback, requests the stop, and later calls
// return at once without running their tasks.
TEST(WindowGate, ClosingLetsCallersGoAndStopsWhatRuns) {
  App();
  Gate g;
  const std::stop_token stop = g.gate->StopToken();
  std::atomic<int> ranTasks{0};
  std::atomic<int> waitingResult{0};
  std::thread caller([&] {
    waitingResult = g.gate->Run(
        [&] {
          ++ranTasks;
          return 1;
        },
        -1);
  });
  // No event is processed, so the task waits in the queue until the gate closes.
  while (g.gate->QueuedTasks() == 0)
    std::this_thread::yield();
  EXPECT_FALSE(stop.stop_requested());
  g.gate->Close();
  caller.join();
  EXPECT_EQ(waitingResult, -1);
  EXPECT_TRUE(g.gate->Closing());
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_EQ(g.gate->Run(
                [&] {
                  ++ranTasks;
                  return 1;
                },
                -2),
            -2);
  QCoreApplication::processEvents();
  EXPECT_EQ(ranTasks, 0);
}

// A run counts from StartRun until its token goes; WaitForRuns waits for the last one.
TEST(WindowGate, WaitForRunsWaitsForTheLastToken) {
  App();
  Gate g;
  std::shared_ptr<void> first = g.gate->StartRun();
  std::shared_ptr<void> second = g.gate->StartRun();
  EXPECT_EQ(g.gate->RunsInProgress(), 2);
  first.reset();
  EXPECT_FALSE(g.gate->WaitForRuns(std::chrono::milliseconds(20)));
  std::thread ending([token = std::move(second)]() mutable { token.reset(); });
  EXPECT_TRUE(g.gate->WaitForRuns(std::chrono::seconds(20)));
  ending.join();
  EXPECT_EQ(g.gate->RunsInProgress(), 0);
}

}  // namespace
}  // namespace harvester
