// The request forms against a bare libcurl transfer of the same 100 KB page from a loopback
// server, each transfer on a fresh connection. Targets: FetchPage within 1.3x of the bare
// transfer, FetchPageTimed within 1.5x of FetchPage. TimedWaitCpu reports what a wait costs.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/common/recording_server.h"
#include "web/fetch_page.h"
#include "web/fetch_page_timed.h"

namespace {

using harvester::testing::HttpReply;
using harvester::testing::RecordingServer;

constexpr std::size_t kPageBytes = 100 * 1024;

RecordingServer& PageServer() {
  static RecordingServer server(HttpReply(200, std::string(kPageBytes, 'p')));
  return server;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string BareGet(const std::string& url) {
  std::string body;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  return body;
}

void BareCurl(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string url = PageServer().Url("/page");
  for (auto _ : state) {
    if (BareGet(url).size() != kPageBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}
BENCHMARK(BareCurl)->UseRealTime();

void FetchPage(benchmark::State& state) {
  const std::string url = PageServer().Url("/page");
  for (auto _ : state) {
    if (harvester::FetchPage(url).size() != kPageBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}
BENCHMARK(FetchPage)->UseRealTime();

void FetchPageTimed(benchmark::State& state) {
  const std::string url = PageServer().Url("/page");
  for (auto _ : state) {
    if (harvester::FetchPageTimed(url).size() != kPageBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}
BENCHMARK(FetchPageTimed)->UseRealTime();

// The three transfers back to back in every iteration, so that each pair meets the same load on
// the machine; the counters are the medians and their ratios.
void Paired(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string url = PageServer().Url("/page");
  std::vector<double> bare, direct, timed;
  const auto time = [](std::vector<double>& into, auto&& transfer) {
    const auto begin = std::chrono::steady_clock::now();
    const bool whole = transfer().size() == kPageBytes;
    into.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
            .count());
    return whole;
  };
  for (auto _ : state) {
    const bool whole = time(bare, [&] { return BareGet(url); }) &&
                       time(direct, [&] { return harvester::FetchPage(url); }) &&
                       time(timed, [&] { return harvester::FetchPageTimed(url); });
    if (!whole) state.SkipWithError("short body");
  }
  const auto median = [](std::vector<double>& values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  const double bareUs = median(bare), directUs = median(direct), timedUs = median(timed);
  state.counters["bare_us"] = bareUs;
  state.counters["direct_us"] = directUs;
  state.counters["timed_us"] = timedUs;
  state.counters["direct_vs_bare"] = directUs / bareUs;
  state.counters["timed_vs_direct"] = timedUs / directUs;
}
BENCHMARK(Paired)->UseRealTime()->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A listening socket that never accepts: the kernel completes the connection, nobody answers,
// and no server thread adds its own CPU time to the measurement.
class SilentPort {
 public:
  SilentPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 16);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(socket_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A timed request that reaches its 2-second limit on a server that never answers, with an event
// callback (the window's case): the share of one core the whole process used meanwhile.
void TimedWaitCpu(benchmark::State& state) {
  const SilentPort silent;
  const std::string url = silent.Url();
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    const auto body = harvester::FetchPageTimed(url, {.timeoutSeconds = 2, .processEvents = [] {}});
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    cpu += ProcessCpuSeconds() - cpuBefore;
    if (body != harvester::TimeoutBody) state.SkipWithError("no time-out");
  }
  state.counters["core_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(TimedWaitCpu)->UseRealTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
