// The run's core without the network: cut the section, three searches, rows into a counting view;
// and the same work done the plain way by a Python script (bench/harvest_peer.py) on the same
// pages, compared by CPU time.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/counting_view.h"
#include "bench/ratio_reporter.h"
#include "harvest/harvest_run.h"
#include "tests/common/listing_pages.h"
#include "text/codepage.h"

namespace {

using harvester::bench::CountingView;

const harvester::ActivitySource& Source() {
  static const harvester::ActivitySource source = *harvester::SourceAt(3);
  return source;
}

std::string Page(int items) {
  return harvester::testing::ListingPage(Source(), harvester::testing::NumberedItems(items));
}

// windowPath: the rows also handed to a view cell by cell, as the window takes them; otherwise
// only the UTF-8 rows of the result, as the command line keeps them (the peer's rows are decoded
// text too).
void Fill(benchmark::State& state, bool windowPath) {
  const auto items = static_cast<int>(state.range(0));
  const harvester::HarvestRequest request{.source = Source(), .savedPage = Page(items)};
  for (auto _ : state) {
    CountingView view;
    // The window hands its run the request it made (moved, page and all); made off the clock.
    state.PauseTiming();
    harvester::HarvestRequest own = request;
    state.ResumeTiming();
    const harvester::HarvestResult result =
        windowPath ? harvester::HarvestRun(std::move(own), view) : harvester::RunHarvest(request);
    if (static_cast<int>(result.rows.size()) != items) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(view.bytes);
    benchmark::DoNotOptimize(result.rows.data());
  }
  const std::string& page = *request.savedPage;
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * items),
                                                benchmark::Counter::kIsRate);
}

void FillFromPage(benchmark::State& state) {
  Fill(state, true);
}

void FillFromPageInUtf8(benchmark::State& state) {
  Fill(state, false);
}

// Standard output of a program run with args (no shell); empty when it cannot start.
std::string OutputOf(const std::vector<std::string>& args) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while (spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  if (spawned == 0) waitpid(child, nullptr, 0);
  return out;
}

struct PeerResult {
  int rows = -1;
  double cpuSeconds = 0;
};

// The Python peer's core on the same page, its CPU time per run.
PeerResult RunPeer(int items, int repeats) {
  const std::string path = "/tmp/harvest_peer_page_" + std::to_string(getpid()) + ".html";
  std::ofstream(path, std::ios::binary) << Page(items);
  const harvester::ActivitySource& source = Source();
  const std::string out = OutputOf(
      {"python3", HARVESTER_BENCH_DIR "/harvest_peer.py", "core", path, std::to_string(repeats),
       harvester::GbkToUtf8(source.startMarker), harvester::GbkToUtf8(source.endMarker),
       source.titlePattern, source.datePattern, source.linkPattern});
  std::remove(path.c_str());
  PeerResult result;
  if (std::sscanf(out.c_str(), "%d %lf", &result.rows, &result.cpuSeconds) != 2) result.rows = -1;
  return result;
}

}  // namespace

BENCHMARK(FillFromPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillFromPageInUtf8)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double small = reporter.Seconds("FillFromPage/1000");
  const double large = reporter.Seconds("FillFromPage/10000");
  if (small > 0 && large > 0) {
    std::printf("10,000 items: %.2f ms; 10x the items cost %.2fx the time (goal <= 12x)\n",
                large * 1e3, large / small);
  }
  for (const int items : {10000, 100000}) {
    const std::string arg = "/" + std::to_string(items);
    const double core = reporter.CpuSeconds("FillFromPage" + arg);
    const double coreUtf8 = reporter.CpuSeconds("FillFromPageInUtf8" + arg);
    if (core <= 0 && coreUtf8 <= 0) continue;
    if (core > 0 && coreUtf8 > 0) {
      std::printf("%d items: the window's path costs %.2fx the UTF-8 path (goal <= 1.10x)\n", items,
                  core / coreUtf8);
    }
    const PeerResult peer = RunPeer(items, items > 10000 ? 3 : 10);
    if (peer.rows != items) {
      std::printf("%d items: the Python peer did not run or found %d rows\n", items, peer.rows);
      continue;
    }
    for (const auto& [seconds, cells] :
         {std::pair{core, "the window's cells"}, std::pair{coreUtf8, "rows in UTF-8"}}) {
      if (seconds <= 0) continue;
      std::printf(
          "%d items, %s: core %.2f ms CPU, Python peer %.2f ms CPU: %.1fx faster (goal >= "
          "10x)\n",
          items, cells, seconds * 1e3, peer.cpuSeconds * 1e3, peer.cpuSeconds / seconds);
    }
  }
  benchmark::Shutdown();
}
