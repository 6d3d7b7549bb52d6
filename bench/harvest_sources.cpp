// Sources files: loading one of 200 sources, and a file source's run against a built-in's on the
// same 10,000-item page.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/counting_view.h"
#include "bench/ratio_reporter.h"
#include "harvest/harvest_run.h"
#include "harvest/source_list.h"
#include "tests/common/listing_pages.h"
#include "text/codepage.h"

namespace {

using harvester::Text;
using harvester::bench::CountingView;

// A TOML literal string of a code-page-936 text.
std::string Literal(const Text& gbk) {
  // A literal string has no escapes, so backslashes in a pattern reach the parser unchanged. For
  // the same reason a text containing a single quote would end the string early and cannot be
  // written this way.
  return "'" + harvester::GbkToUtf8(gbk) + "'";
}

// Built-in 3 written as a sources-file rule: the same markers and patterns.
std::string RuleLike(const harvester::ActivitySource& source, const std::string& name) {
  // The name and addresses go into double-quoted strings unescaped, so they must hold no quote or
  // backslash. The blank line at the end lets rules be joined one after another into a single
  // file.
  return "[[source]]\nname = \"" + name + "\"\nurl = \"" + source.siteRoot + source.listingPath +
         "\"\nstart = " + Literal(source.startMarker) + "\nend = " + Literal(source.endMarker) +
         "\ntitle = " + Literal(source.titlePattern) + "\ndate = " + Literal(source.datePattern) +
         "\nlink = " + Literal(source.linkPattern) + "\nlink_base = \"" + source.siteRoot +
         "/\"\n\n";
}

void LoadSourcesFileOf200(benchmark::State& state) {
  const harvester::ActivitySource model = *harvester::SourceAt(3);
  std::string text;
  // The rules differ only in name, from "Source 0" to "Source 199".
  for (int i = 0; i < 200; ++i)
    text += RuleLike(model, "Source " + std::to_string(i));
  const auto file = std::filesystem::temp_directory_path() /
                    ("bench-sources-" + std::to_string(getpid()) + ".toml");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loop first reads it.
  std::ofstream(file, std::ios::binary) << text;
  harvester::SourcesPaths paths;
  paths.files = {file};
  paths.named = true;
  for (auto _ : state) {
    const harvester::SourceList list = harvester::LoadSourceList(paths);
    // The file supplies 200 of these, so the count also relies on eight sources that are not in
    // it. A change in that number must be matched here.
    if (list.Sources().size() != 208) state.SkipWithError("sources missing");
    benchmark::DoNotOptimize(list.Sources().data());
  }
  std::filesystem::remove(file);
}

harvester::ActivitySource FileSourceLikeBuiltIn3() {
  const harvester::ActivitySource model = *harvester::SourceAt(3);
  auto content = harvester::ParseSourcesText(RuleLike(model, "Like 3"), "bench.toml");
  // at(0) throws if the rule text did not parse into a rule, so a broken rule cannot be timed by
  // mistake.
  return harvester::FileSource(std::move(content.rules.at(0)), 9);
}

void Fill(benchmark::State& state, const harvester::ActivitySource& source) {
  constexpr int kItems = 10000;
  // The page is laid out for built-in 3 whichever source is passed, so the two benchmarks differ
  // only in the source that reads it.
  const std::string page = harvester::testing::ListingPage(
      *harvester::SourceAt(3), harvester::testing::NumberedItems(kItems));
  const harvester::HarvestRequest request{.source = source, .savedPage = page};
  for (auto _ : state) {
    CountingView view;
    const harvester::HarvestResult result = harvester::HarvestRun(request, view);
    // A source that missed rows would look fast, so a wrong count marks the benchmark as failed.
    if (static_cast<int>(result.rows.size()) != kItems) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(view.bytes);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BuiltInFill10000(benchmark::State& state) {
  Fill(state, *harvester::SourceAt(3));
}

void FileSourceFill10000(benchmark::State& state) {
  // The source is built as an argument, before the timed loop starts, so parsing its rule is not
  // part of the figure.
  Fill(state, FileSourceLikeBuiltIn3());
}

}  // namespace

// These names are the keys main looks up. Adding an argument or real-time option would lengthen
// the reported name, and the lookup strings would have to follow.
BENCHMARK(LoadSourcesFileOf200)->Unit(benchmark::kMillisecond);
BENCHMARK(BuiltInFill10000)->Unit(benchmark::kMillisecond);
BENCHMARK(FileSourceFill10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double load = reporter.Seconds("LoadSourcesFileOf200");
  if (load > 0) std::printf("a file of 200 sources loads in %.2f ms (goal < 50 ms)\n", load * 1e3);
  const double builtIn = reporter.Seconds("BuiltInFill10000");
  const double file = reporter.Seconds("FileSourceFill10000");
  // Both figures must be above 0, which also keeps the division valid. For example, 6 ms against 5
  // ms prints 1.20x, just at the goal.
  if (builtIn > 0 && file > 0) {
    std::printf("10,000 items: a file source takes %.2fx a built-in's time (goal <= 1.2x)\n",
                file / builtIn);
  }
  benchmark::Shutdown();
}
