#pragma once
// Bounds on how long something may take, where the bound is the behaviour under test (a stall
// limit, a cancel, a run that must end rather than hang). A sanitizer build runs several times
// slower, the programs it starts too, so its bounds stretch by as much.

#include <chrono>

namespace harvester::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> Scaled(std::chrono::duration<Rep, Period> bound) {
  return bound * kSanitizerSlowdown;
}

}  // namespace harvester::testing
