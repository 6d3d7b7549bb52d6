// Searching a 10 MB code-page-936 page for a marker at its very end, beside memmem.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "text/gbk_text.h"

namespace {

// Built once, on the first call, and shared by the three benchmarks, so they search the same
// bytes. Each takes its reference before the timed loop, which keeps the building out of the
// measurement.
const std::string& Page() {
  static const std::string page = [] {
    std::string text;
    // Chinese-heavy listing markup: two-byte characters, tags and trail bytes that are letters.
    const std::string chunk =
        "<li> <a href=\"/qqnews/123.html\" title=\"\xC3\xE2\xB7\xD1\xC1\xEC\xC8\xA1QQ\xB1\xD2"
        "\xBB\xEE\xB6\xAF\xB0\x61\"> <span class=\"time\">12-15</span></a></li>\r\n";
    // The loop ends with the chunk that reaches 10 MiB, so the text before the marker can pass
    // that size by less than one chunk.
    while (text.size() < 10 * 1024 * 1024)
      text += chunk;
    text += "page-nav";
    return text;
  }();
  return page;
}

void Memmem(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(page.data(), page.size(), "page-nav", 8));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void SearchExact(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state)
    benchmark::DoNotOptimize(harvester::SearchText(page, "page-nav"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// The upper-case pattern differs from the page's marker in every letter, so an exact comparison
// would never find it.
void SearchIgnoringCase(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state)
    benchmark::DoNotOptimize(harvester::SearchText(page, "PAGE-NAV", 1, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

}  // namespace

BENCHMARK(Memmem);
BENCHMARK(SearchExact);
BENCHMARK(SearchIgnoringCase);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Zero means that Memmem did not run, for example because a filter left it out; the ratios are
  // then skipped instead of dividing by zero.
  const double base = reporter.Seconds("Memmem");
  if (base > 0) {
    std::printf("exact search / memmem:        %.2fx (goal <= 3x)\n",
                reporter.Seconds("SearchExact") / base);
    std::printf("ignore-case search / memmem:  %.2fx (goal <= 6x)\n",
                reporter.Seconds("SearchIgnoringCase") / base);
  }
  benchmark::Shutdown();
}
