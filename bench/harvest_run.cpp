// The run's core without the network: cut the section, three searches, rows into a storing view.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "harvest/harvest_run.h"
#include "tests/common/listing_pages.h"

namespace {

using harvester::Text;

class StoringView : public harvester::HarvestView {
 public:
  void RemoveAllRows() override { rows.clear(); }
  void SetRunFlag(bool) override {}
  void SetProgressMaximum(int) override {}
  void SetProgressPosition(int) override {}
  int InsertRow() override {
    rows.emplace_back();
    return static_cast<int>(rows.size());
  }
  void SetCellText(int row, int column, const Text& text) override {
    rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = text;
  }
  void RedrawList() override {}
  int RowCount() override { return static_cast<int>(rows.size()); }
  void ShowNotice(const Text&, const Text&) override {}

  std::vector<std::array<Text, 4>> rows;
};

void FillFromPage(benchmark::State& state) {
  const auto items = static_cast<int>(state.range(0));
  const harvester::ActivitySource source = *harvester::SourceAt(3);
  const std::string page =
      harvester::testing::ListingPage(source, harvester::testing::NumberedItems(items));
  for (auto _ : state) {
    StoringView view;
    const auto outcome = harvester::FillRowsFromPage(source, page, {}, view);
    if (outcome.rows != items) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(view.rows.data());
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * items),
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FillFromPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
  benchmark::Shutdown();
}
