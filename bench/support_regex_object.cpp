// The harvest's use of the regular-expression object: three patterns over one listing section,
// then group 1 of every match read back as code-page-936 text.
#include <benchmark/benchmark.h>

#include <string>

#include "support/regex_object.h"

namespace {

// A listing section of the given number of rows, Chinese titles in code page 936.
std::string Section(int rows) {
  const std::string row =
      "<li> <a href=\"/qqnews/qzqb/123.html\" title=\"\xC3\xE2\xB7\xD1\xC1\xEC\xC8\xA1QQ\xB1\xD2"
      "\xBB\xEE\xB6\xAF\xB0\x61\"> <span class=\"time\">12-15</span>\xBB\xEE\xB6\xAF</a></li>\r\n";
  std::string text;
  for (int i = 0; i < rows; ++i)
    text += row;
  return text;
}

void SearchThreePatterns(benchmark::State& state) {
  const std::string section = Section(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    harvester::RegexObject title;
    harvester::RegexObject date;
    harvester::RegexObject link;
    title.Search("title=\"(.*?)\"> <span class=\"time\">", section);
    date.Search("<span class=\"time\">(.*?)</span>", section);
    link.Search("<li> <a href=\"(.*?)\" title=\"", section);
    benchmark::DoNotOptimize(title.MatchCount() + date.MatchCount() + link.MatchCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * section.size() * 3));
}

void ReadGroups(benchmark::State& state) {
  harvester::RegexObject title;
  title.Search("title=\"(.*?)\"> <span class=\"time\">", Section(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    for (int i = 1; i <= title.MatchCount(); ++i)
      benchmark::DoNotOptimize(title.GroupText(i, 1));
  }
  state.SetItemsProcessed(state.iterations() * title.MatchCount());
}

}  // namespace

BENCHMARK(SearchThreePatterns)->Arg(40)->Arg(4000);
BENCHMARK(ReadGroups)->Arg(40)->Arg(4000);
BENCHMARK_MAIN();
