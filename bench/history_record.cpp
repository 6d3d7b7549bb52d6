// The history's two costs a user waits for: recording a large run, and telling a normal run's
// new rows from old against a large history (what "harvest N --new" does).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "history/history.h"

namespace {

using harvester::HarvestedRow;
using harvester::History;

std::filesystem::path FreshFile(const char* name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("bench_history_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(folder);
  return folder / "history.sqlite3";
}

// Rows shaped like a listing page's: a Chinese title, a date, a link.
std::vector<HarvestedRow> MakeRows(const std::string& prefix, int first, int count) {
  std::vector<HarvestedRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) {
    rows.push_back({i - first + 1, "QQ会员成长值双倍活动 免费领取7天超级会员 " + std::to_string(i),
                    "12-15",
                    "http://www.iqshw.com/qqnews/" + prefix + "/" + std::to_string(i) + ".html"});
  }
  return rows;
}

std::unique_ptr<History> OpenOrSkip(const std::filesystem::path& file, benchmark::State& state) {
  auto opened = History::Open(file);
  if (!opened.history) state.SkipWithError(opened.error.c_str());
  return std::move(opened.history);
}

// A run of 10,000 rows, all new, each iteration into the same growing file.
void RecordLargeRun(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  const auto file = FreshFile("record");
  auto history = OpenOrSkip(file, state);
  if (!history) return;
  history->Record("builtin:3", MakeRows("seed", 0, 1), harvester::HistoryClock::now(), "cli");
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto batch = MakeRows("run" + std::to_string(run++), 0, rows);
    state.ResumeTiming();
    const auto result = history->Record("builtin:3", batch, harvester::HistoryClock::now(), "cli");
    if (!result.recorded || result.NewCount() != rows) state.SkipWithError("run not recorded");
  }
  state.SetItemsProcessed(state.iterations() * rows);
  history.reset();
  std::filesystem::remove_all(file.parent_path());
}

// A 40-row run, 5 rows new each time, against a history of 100,000 activities.
void MarkNewAgainstLargeHistory(benchmark::State& state) {
  const auto stored = static_cast<int>(state.range(0));
  const auto file = FreshFile("mark");
  auto history = OpenOrSkip(file, state);
  if (!history) return;
  // Eight sources share the file, as in real use.
  for (int source = 1; source <= 8; ++source) {
    history->Record("builtin:" + std::to_string(source),
                    MakeRows("old", (source - 1) * (stored / 8), stored / 8),
                    harvester::HistoryClock::now(), "cli");
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = MakeRows("fresh" + std::to_string(run++), 0, 5);
    const auto known = MakeRows("old", 2 * (stored / 8) + run, 35);
    rows.insert(rows.end(), known.begin(), known.end());
    state.ResumeTiming();
    const auto result = history->Record("builtin:3", rows, harvester::HistoryClock::now(), "cli");
    if (!result.recorded || result.NewCount() != 5) state.SkipWithError("wrong marks");
  }
  history.reset();

  // Opening reads the whole file once (the damage check); it happens off the window thread.
  state.counters["open ms"] = [&file] {
    const auto begin = std::chrono::steady_clock::now();
    auto opened = History::Open(file);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
  }();
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace

BENCHMARK(RecordLargeRun)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MarkNewAgainstLargeHistory)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double record = reporter.Seconds("RecordLargeRun/10000/real_time");
  const double mark = reporter.Seconds("MarkNewAgainstLargeHistory/100000/real_time");
  if (record > 0) std::printf("recording 10,000 rows: %.1f ms (goal <= 50 ms)\n", record * 1e3);
  if (mark > 0) {
    std::printf("marking a 40-row run against 100,000 activities: %.2f ms (goal <= 20 ms)\n",
                mark * 1e3);
  }
  benchmark::Shutdown();
}
