// activity-harvester: the desktop window.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/autopilot.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/skin.h"
#include "app/thread_sanitizer_suppressions.h"
#include "app/window_gate.h"
#include "web/fetch_page_timed.h"

namespace {

using namespace std::chrono_literals;

// Requests cancelled at closing end within milliseconds; a thread still busy after this is
// ended with the process, as the program's end always ended a run in progress.
constexpr auto kWindDownLimit = 1s;

bool TimedWorkersDone(std::chrono::steady_clock::time_point deadline) {
  while (harvester::RunningTimedWorkers() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::atexit(harvester::FreeNoticeTexts);
  std::at_quick_exit(harvester::FreeNoticeTexts);

  QApplication application(argc, argv);
  harvester::ApplySkin(application);

  auto window = std::make_unique<harvester::MainWindow>();
  const std::shared_ptr<harvester::WindowGate> gate = window->Gate();
  if (const char* autopilot = std::getenv("HARVESTER_AUTOPILOT")) {
    harvester::StartAutopilot(*window, harvester::ParseAutopilot(autopilot));
  }
  window->show();
  QTimer::singleShot(0, window.get(), &harvester::MainWindow::OnMainWindowCreated);
  const int code = application.exec();

  gate->Close();
  window.reset();
  const auto deadline = std::chrono::steady_clock::now() + kWindDownLimit;
  if (!gate->WaitForRuns(kWindDownLimit) || !TimedWorkersDone(deadline)) {
    // Threads still running must not meet the destruction of the program's statics.
    std::fflush(nullptr);
    std::quick_exit(code);
  }
  return code;
}
