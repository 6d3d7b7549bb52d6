// Finding the lists on a listing page of about 200 KB (goal: at most 50 ms), and a selector
// rule's run over the same page. The page's size is reported beside the time.
#include <benchmark/benchmark.h>

#include <string>

#include "harvest/harvest_request.h"
#include "harvest/list_discovery.h"
#include "harvest/source_list.h"
#include "harvest/source_toml.h"
#include "harvest/sources_file.h"

namespace {

// A UTF-8 page in the shape of a large listing page: a navigation menu, tab panes, the main list
// with dates, a side list, a footer, and the scripts and styles such pages carry.
std::string LargePage() {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>活动列表</title><style>";
  for (int i = 0; i < 300; ++i)
    page += ".c" + std::to_string(i) + "{margin:0 auto;padding:4px 8px;color:#333}\n";
  page += "</style></head><body><div id=\"nav\"><ul>";
  for (int i = 0; i < 80; ++i)
    page += "<li><a href=\"/c/" + std::to_string(i) + "/\">栏目" + std::to_string(i) + "</a></li>";
  page += "</ul></div><div class=\"tabs\">";
  // Three dated lists of 40 compete with the main list of 400. Link numbers step by 100 a pane (0
  // to 39, 100 to 139, 200 to 239), so no two panes share a link.
  for (int pane = 0; pane < 3; ++pane) {
    page += "<div class=\"pane\"><ul class=\"list\">";
    for (int i = 0; i < 40; ++i) {
      page += "<li><a href=\"/t/" + std::to_string(pane * 100 + i) +
              ".html\">选项卡里的活动标题 第" + std::to_string(i) + "条</a><em>[03-18]</em></li>";
    }
    page += "</ul></div>";
  }
  page += "</div><div class=\"main\"><ul class=\"news\">";
  for (int i = 0; i < 400; ++i) {
    // The day is 10 + i % 18, so it runs from 10 to 27: always two digits and always a real March
    // date. Links count down from 9000 to 8601. The title attribute holds the full title with its
    // number, while the visible text is cut short and the same in every row.
    page += "<li class=\"item\"><span class=\"date\">2018-03-" + std::to_string(10 + i % 18) +
            "</span><a href=\"/news/" + std::to_string(9000 - i) +
            ".html\" title=\"QQ会员活动 免费领取成长值加速 每日签到送好礼 第" + std::to_string(i) +
            "期\">QQ会员活动 免费领取成长值加速...</a></li>\n";
  }
  page += "</ul></div><div class=\"side\"><ol>";
  for (int i = 0; i < 20; ++i)
    page += "<li><a href=\"/hot/" + std::to_string(i) + ".html\">本周热门活动推荐</a></li>";
  page += "</ol></div><div class=\"footer\">";
  for (int i = 0; i < 30; ++i)
    page += "<a href=\"/about/" + std::to_string(i) + "\">关于" + std::to_string(i) + "</a> ";
  page += "</div><script>";
  // Script text makes up the remaining size, so the page grows without gaining list items. The
  // loop stops at or just past 204,800 bytes, and the closing tags come on top.
  while (page.size() < 200 * 1024)
    page += "var track = function (a, b) { return a + b * 2; }; track(1, 2);\n";
  page += "</script></body></html>";
  return page;
}

// Built once, on the first call, and then shared by both benchmarks, so they work on the very same
// bytes.
const std::string& Page() {
  static const std::string page = LargePage();
  return page;
}

void DiscoverLists200KB(benchmark::State& state) {
  std::size_t found = 0;
  for (auto _ : state) {
    const harvester::DiscoveryResult result =
        harvester::DiscoverLists(Page(), "http://bench.example.com/list/");
    // Only the first candidate is counted, and 0 stands for no candidate at all. The last
    // iteration's figure is the one reported.
    found = result.candidates.empty() ? 0 : static_cast<std::size_t>(result.candidates[0].items);
    benchmark::DoNotOptimize(result);
  }
  state.counters["page_bytes"] = static_cast<double>(Page().size());
  state.counters["best_list_items"] = static_cast<double>(found);
  // Printed beside the time for the reader; nothing here compares the two.
  state.counters["goal_ms"] = 50;
}
BENCHMARK(DiscoverLists200KB)->Unit(benchmark::kMillisecond);

void SelectorRun200KB(benchmark::State& state) {
  // Everything before the loop is untimed setup: the first list found becomes a rule, is written
  // as TOML and is parsed back, so the run uses a rule that has been through the file format.
  // at(0) throws if discovery or parsing yields nothing.
  const harvester::DiscoveryResult found =
      harvester::DiscoverLists(Page(), "http://bench.example.com/list/");
  const std::string table = harvester::SourceTableToml(harvester::RuleFromCandidate(
      found.candidates.at(0), "Bench", "http://bench.example.com/list/", found.encoding));
  harvester::SourcesFileContent content = harvester::ParseSourcesText(table, "bench.toml");
  harvester::HarvestRequest request;
  request.source = harvester::FileSource(content.rules.at(0), 9);
  request.savedPage = Page();
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = harvester::RunHarvest(request).rows.size();
  }
  state.counters["page_bytes"] = static_cast<double>(Page().size());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SelectorRun200KB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
