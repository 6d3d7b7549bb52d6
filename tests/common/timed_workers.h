#pragma once
// A timed request the caller gave up on leaves a worker behind that ends on its own; tests wait
// for every such worker before they check what is left running or change process-wide settings.

#include <chrono>
#include <thread>

#include "web/fetch_page_timed.h"

namespace harvester::testing {

// True once no timed worker runs, false if some still run after timeout.
inline bool TimedWorkersFinishWithin(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (RunningTimedWorkers() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace harvester::testing
