// Filling the activity list offscreen: rows handed over to the window thread from a run's thread
// against the same rows inserted directly on the window thread, in time and in the CPU time of
// the whole process; a whole run against a loopback site; the start-up to a ready window when the
// counter and note services refuse connections; and the CPU an idle window uses.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/skin.h"
#include "app/window_gate.h"
#include "bench/ratio_reporter.h"
#include "harvest/harvest_run.h"
#include "harvest/harvest_view.h"
#include "support/settings.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "text/codepage.h"

namespace {

using namespace harvester;

struct Row {
  std::string number, title, date, link;
};

std::vector<Row> MakeRows(int count) {
  std::vector<Row> rows;
  for (const auto& item : testing::NumberedItems(count)) {
    rows.push_back(
        {std::to_string(rows.size() + 1), item.title, item.date, "http://127.0.0.1" + item.link});
  }
  return rows;
}

// The view calls of a run, in its order, for rows already matched. Without events, the window's
// pending events are left for after the fill: the bare cost of the list operations.
void Fill(HarvestView& view, const std::vector<Row>& rows, bool events = true) {
  view.RemoveAllRows();
  view.SetRunFlag(true);
  view.SetProgressPosition(0);
  view.SetProgressMaximum(static_cast<int>(rows.size()));
  int i = 0;
  for (const Row& row : rows) {
    const int r = view.InsertRow();
    view.SetCellText(r, 1, row.number);
    view.SetCellText(r, 2, row.title);
    view.SetCellText(r, 3, row.date);
    view.SetCellText(r, 4, row.link);
    view.RedrawList();
    view.SetProgressPosition(++i);
    if (events) view.ProcessPendingEvents();
  }
  view.SetRunFlag(false);
}

// A window past its start-up (checks answered at once), with the list shown as after a choice.
std::unique_ptr<MainWindow> ReadyWindow() {
  AppServices services = DefaultServices();
  services.runChecks = [](std::stop_token, const CountersRead&) {
    StartupCheckResult result;
    result.version = StartupCheckResult::VersionState::UpToDate;
    return result;
  };
  auto window = std::make_unique<MainWindow>(services);
  window->show();
  window->OnMainWindowCreated();
  window->OnSourceSelected();  // nothing chosen: no run, but the list takes the panel's place
  return window;
}

void DirectFill(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(static_cast<int>(state.range(0)));
  auto window = ReadyWindow();
  for (auto _ : state)
    Fill(*window->View(), rows);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DirectFillWithoutEvents(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(static_cast<int>(state.range(0)));
  auto window = ReadyWindow();
  for (auto _ : state) {
    Fill(*window->View(), rows, /*events=*/false);
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void HandOverFill(benchmark::State& state) {
  const std::vector<Row> rows = MakeRows(static_cast<int>(state.range(0)));
  auto window = ReadyWindow();
  for (auto _ : state) {
    QEventLoop loop;
    std::thread run([&] {
      Fill(*window->View(), rows);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    run.join();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

testing::FixtureSite* site = nullptr;

// A whole run as the user starts it: download, matching and hand-over.
void WholeRun(benchmark::State& state) {
  const ActivitySource source = *SourceAt(3);
  site->Serve(
      source.listingPath,
      testing::ListingPage(source, testing::NumberedItems(static_cast<int>(state.range(0)))));
  auto window = ReadyWindow();
  for (auto _ : state) {
    QEventLoop loop;
    auto run = StartHarvest({.source = source}, window->View(), [&](const HarvestResult&) {
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    run->join();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The process's CPU time so far (every thread, user and system), in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core that a ready window uses while nothing happens, over a few seconds.
double IdleShareOfCore() {
  auto window = ReadyWindow();
  QCoreApplication::processEvents();
  QEventLoop loop;
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  const double cpuBefore = ProcessCpuSeconds();
  const auto begin = std::chrono::steady_clock::now();
  loop.exec();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return (ProcessCpuSeconds() - cpuBefore) / wall;
}

// From creating the window to a filled selector, both start-up services refusing connections.
void StartupWithServicesDown(benchmark::State& state) {
  for (auto _ : state) {
    MainWindow window;
    window.show();
    window.OnMainWindowCreated();
    benchmark::DoNotOptimize(window.Selector()->count());
  }
}

}  // namespace

// Each at least two seconds: one pass of 5,000 rows alone is too short to trust.
#define FILL_BENCHMARK(name)          \
  BENCHMARK(name)                     \
      ->Arg(50)                       \
      ->Arg(5000)                     \
      ->MinTime(2.0)                  \
      ->Unit(benchmark::kMillisecond) \
      ->MeasureProcessCPUTime()       \
      ->UseRealTime()
FILL_BENCHMARK(DirectFill);
FILL_BENCHMARK(DirectFillWithoutEvents);
FILL_BENCHMARK(HandOverFill);
FILL_BENCHMARK(WholeRun);
BENCHMARK(StartupWithServicesDown)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // The settings point at loopback before anything reads them.
  site = new testing::FixtureSite;
  std::string refused;
  {
    testing::FixtureSite gone;
    refused = gone.Root();
  }
  Settings settings = CurrentSettings();
  settings.siteRootC = site->Root();
  settings.counterSiteRoot = refused;
  settings.noteSiteRoot = refused;
  UseSettings(std::move(settings));
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ApplySkin(application);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* rows : {"50", "5000"}) {
    const std::string suffix = std::string("/") + rows + "/min_time:2.000/process_time/real_time";
    const double direct = reporter.Seconds("DirectFill" + suffix);
    const double bare = reporter.Seconds("DirectFillWithoutEvents" + suffix);
    const double handOver = reporter.Seconds("HandOverFill" + suffix);
    if (direct > 0 && bare > 0 && handOver > 0) {
      std::printf(
          "%5s rows: handed over %.2f ms; direct %.2f ms (%.2fx, goal <= 3x); direct without "
          "events %.2f ms (%.2fx)\n",
          rows, handOver * 1e3, direct * 1e3, handOver / direct, bare * 1e3, handOver / bare);
      // The process's CPU time: both threads of the hand-over.
      const double directCpu = reporter.CpuSeconds("DirectFill" + suffix);
      const double bareCpu = reporter.CpuSeconds("DirectFillWithoutEvents" + suffix);
      const double handOverCpu = reporter.CpuSeconds("HandOverFill" + suffix);
      std::printf(
          "%5s rows, CPU time: handed over %.2f ms; direct %.2f ms (%.2fx); direct without "
          "events %.2f ms (%.2fx, goal <= 3x)\n",
          rows, handOverCpu * 1e3, directCpu * 1e3, handOverCpu / directCpu, bareCpu * 1e3,
          handOverCpu / bareCpu);
    }
  }
  const double startup = reporter.Seconds("StartupWithServicesDown/real_time");
  if (startup > 0) {
    std::printf("start-up to a ready window, services refusing: %.1f ms\n", startup * 1e3);
  }
  std::printf("idle window: %.2f%% of a core (goal < 1%%)\n", IdleShareOfCore() * 100);
  benchmark::Shutdown();
  return 0;
}
