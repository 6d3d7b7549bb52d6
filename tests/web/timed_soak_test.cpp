// Many timed requests abandoned at their limit while their workers are still reading: every
// worker must stop, let go of its connection and leave nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/recording_server.h"
#include "tests/common/sanitizer_time.h"
#include "tests/common/timed_workers.h"
#include "web/fetch_page_timed.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace harvester {
namespace {

using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::RecordingServer;
using testing::ServerConnection;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 200;
constexpr int kAtOnce = 25;

TEST(TimedSoak, AbandonedWorkersAllStopAndCloseTheirConnections) {
  // A body announced as a megabyte that comes ten bytes a second: only the client ends it.
  RecordingServer server([](const RecordedRequest&, ServerConnection& connection) {
    if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) return;
    while (connection.Send("x") && !connection.WaitForPeerClose(100ms)) {
    }
  });

  const auto begin = Clock::now();
  std::atomic<int> timedOut{0};
  for (int batch = 0; batch < kRequests / kAtOnce; ++batch) {
    std::vector<std::jthread> callers;
    for (int i = 0; i < kAtOnce; ++i) {
      callers.emplace_back([&] {
        if (FetchPageTimed(server.Url("/trickle"), {.timeoutSeconds = 1}) == TimeoutBody) {
          ++timedOut;
        }
      });
    }
  }
  EXPECT_EQ(timedOut, kRequests);
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kRequests));

  // Every abandoned worker aborts its transfer and closes its connection, and none is left.
  EXPECT_TRUE(server.WaitForPeerCloses(kRequests, 30s)) << server.PeerCloses();
  EXPECT_TRUE(testing::TimedWorkersFinishWithin(10s));
  EXPECT_LT(Clock::now() - begin, testing::Scaled(60s));

#if defined(__SANITIZE_ADDRESS__)
  // The same check the process runs at its end, here so that a leak fails this test by name.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace harvester
