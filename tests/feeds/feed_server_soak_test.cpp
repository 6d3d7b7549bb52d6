// The feed server under 200 slow clients for 30 s (labelled slow): health checks and a cached
// feed keep answering quickly, and stopping stays quick with every slow client connected.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "feeds/feed_server.h"
#include "tests/common/raw_client.h"
#include "tests/common/sanitizer_time.h"

namespace harvester {
namespace {

using namespace std::chrono;
using testing::RawClient;

// The time bounds are the behaviour asked for.
constexpr int kSlowClients = 200;
constexpr auto kSoak = 30s;
constexpr auto kAnswerBound = testing::Scaled(100ms);
constexpr auto kStopBound = testing::Scaled(500ms);

TEST(FeedServerSoak, TwoHundredSlowClientsForThirtySeconds) {
  FeedServerConfig config;
  config.port = 0;
  config.sources = {{1, "One", "builtin:1", "", "one"}};
  config.harvest = [](int, std::stop_token) {
    HarvestResult result;
    for (int i = 1; i <= 100; ++i)
      result.rows.push_back(
          {i, "t" + std::to_string(i), "12-01", "http://site.test/" + std::to_string(i)});
    return result;
  };
  FeedServer server(std::move(config));
  ASSERT_TRUE(server.Bind());
  std::thread serving([&] { server.Run(); });
  const int port = server.Port();

  // Each slow client sends a header line every 3 s and never ends its request; cut off, it
  // comes back at once.
  std::atomic<bool> soaking{true};
  std::atomic<int> cutOff{0};
  std::thread slow([&] {
    std::vector<RawClient> clients;
    std::vector<steady_clock::time_point> due;
    const auto connect = [&](std::size_t i) {
      RawClient client(port);
      client.Send("GET /feed/one.atom HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      if (i < clients.size()) {
        clients[i] = std::move(client);
      } else {
        clients.push_back(std::move(client));
      }
    };
    for (std::size_t i = 0; i < kSlowClients; ++i) {
      connect(i);
      due.push_back(steady_clock::now() + milliseconds(15 * static_cast<int>(i)));
    }
    for (int line = 0; soaking; ++line) {
      for (std::size_t i = 0; i < clients.size(); ++i) {
        if (clients[i].Closed()) {
          ++cutOff;
          connect(i);
        } else if (steady_clock::now() >= due[i]) {
          clients[i].Send("X-Slow-" + std::to_string(line) + ": x\r\n");
          due[i] += 3s;
        }
      }
      std::this_thread::sleep_for(20ms);
    }
  });

  milliseconds slowest{0};
  int failures = 0;
  int probes = 0;
  for (const auto end = steady_clock::now() + kSoak; steady_clock::now() < end; ++probes) {
    for (const char* path : {"/healthz", "/feed/one.atom"}) {
      httplib::Client client("127.0.0.1", port);
      client.set_connection_timeout(5s);
      client.set_read_timeout(5s);
      const auto begin = steady_clock::now();
      auto response = client.Get(path);
      const auto took = duration_cast<milliseconds>(steady_clock::now() - begin);
      if (!response || response->status != 200) ++failures;
      // The first feed request waits for its harvest.
      if (probes > 0) slowest = std::max(slowest, took);
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_LT(slowest, kAnswerBound) << "over " << probes << " probes";
  EXPECT_GT(cutOff, 0) << "the slow clients were cut off at the request deadline";

  // Stopping with every slow client still connected.
  const auto begin = steady_clock::now();
  server.Stop();
  serving.join();
  EXPECT_LT(steady_clock::now() - begin, kStopBound);
  soaking = false;
  slow.join();
}

}  // namespace
}  // namespace harvester
