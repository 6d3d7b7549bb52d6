// The feed server answering for a source whose 1,000-row harvest is cached (served as its 500
// newest entries), over one kept-alive loopback connection, with the whole process (server and
// client) pinned to one core. Target: the server answers at least 2,000 requests per second of one
// core (server_requests_per_cpu_s); and no harvest beyond the first (a cached feed costs no site
// request: the benchmark fails otherwise).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "feeds/feed_server.h"

namespace {

using namespace harvester;

constexpr int kEntries = 1000;

std::atomic<int> harvests{0};

HarvestResult ThousandRows(int, std::stop_token) {
  ++harvests;
  HarvestResult result;
  for (int i = 1; i <= kEntries; ++i) {
    result.rows.push_back({i, "免费领取QQ币活动 第" + std::to_string(i) + "期", "12-15",
                           "http://site.test/qqnews/qzqb/" + std::to_string(20000 + i) + ".html"});
  }
  return result;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void PinToOneCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
}

void ServeCachedFeed(benchmark::State& state, const char* path) {
  if (!std::getenv("NO_PIN"))
    PinToOneCore();  // before the server's threads start, so they inherit it
  FeedServerConfig config;
  config.port = 0;
  config.sources = {
      {3, "爱Q生活网（QB活动）", "builtin:3", "http://site.test/qqnews/qzqb/", "iqshw-qb"}};
  config.harvest = ThousandRows;
  FeedServer server(config);
  if (!server.Bind()) {
    state.SkipWithError("cannot bind");
    return;
  }
  std::thread serving([&] { server.Run(); });
  httplib::Client client("127.0.0.1", server.Port());
  client.set_keep_alive(true);
  harvests = 0;
  auto first = client.Get(path);  // the one harvest
  std::size_t bytes = first ? first->body.size() : 0;
  const double cpuBefore = ProcessCpuSeconds();
  const double clientBefore = ThreadCpuSeconds();
  for (auto _ : state) {
    auto response = client.Get(path);
    if (!response || response->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The machine may be shared, so wall-clock rates vary with its load. Requests per second of
  // CPU time tell what one core can serve: the server's (every thread but the client's), and
  // the whole process's (server and client together).
  const double clientCpu = ThreadCpuSeconds() - clientBefore;
  const double process = ProcessCpuSeconds() - cpuBefore;
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["server_requests_per_cpu_s"] = iterations / (process - clientCpu);
  state.counters["process_requests_per_cpu_s"] = iterations / process;
  state.counters["feed_bytes"] = static_cast<double>(bytes);
  state.counters["harvests"] = harvests.load();
  if (harvests != 1) state.SkipWithError("a cached feed caused a harvest");
  server.Stop();
  serving.join();
}

void CachedAtomFeed(benchmark::State& state) {
  ServeCachedFeed(state, "/feed/iqshw-qb.atom");
}
void CachedRssFeed(benchmark::State& state) {
  ServeCachedFeed(state, "/feed/iqshw-qb.rss");
}
BENCHMARK(CachedAtomFeed)->UseRealTime()->MinTime(2.0);
BENCHMARK(CachedRssFeed)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
