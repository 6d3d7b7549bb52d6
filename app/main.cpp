// activity-harvester: the desktop window.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/autopilot.h"
#include "app/check_runner.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/skin.h"
#include "app/thread_sanitizer_suppressions.h"
#include "app/user_settings.h"
#include "app/window_gate.h"
#include "harvest/source_list.h"
#include "history/history_location.h"
#include "support/settings.h"
#include "web/fetch_page_timed.h"

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return HARVESTER_QT_TSAN_SUPPRESSIONS;
}
#endif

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
#if defined(SIGXFSZ)
  // A file-size limit fails the history's write (the run is shown unmarked) instead of ending
  // the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  QApplication application(argc, argv);
  harvester::ApplySkin(application);

  // Only the start reads the environment: the settings, where the sources files are.
  harvester::UseSettings(harvester::LoadSettings(std::getenv));
  harvester::AppServices services = harvester::DefaultServices();
  const harvester::SourcesEnvironment environment = harvester::SourcesEnvironmentFrom(std::getenv);
  services.loadSources = [environment] {
    return harvester::LoadSourceList(harvester::DefaultSourcesPaths(environment));
  };
  harvester::SourcesEnvironment userFolder = environment;
  userFolder.sourcesFile.clear();  // the settings stay in the user's config folder
  const std::filesystem::path userSources = harvester::DefaultSourcesPaths(userFolder).userFile;
  services.settingsFile =
      harvester::SettingsFileIn(QString::fromStdString(userSources.parent_path().string()));
  const harvester::HistoryFileChoice historyFile = harvester::HistoryFileSetting(
      std::getenv("HARVESTER_HISTORY_FILE"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // The window has always kept no history when there is no place for one (no home folder).
  services.history = std::make_shared<harvester::HistoryRecorder>(
      harvester::HistoryFileChoice{historyFile.file, {}});
  services.runCheck = harvester::CheckRunner(services.history);
  auto window = std::make_unique<harvester::MainWindow>(std::move(services));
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
    // Threads still running must not meet the destruction of the program's statics. std::_Exit
    // rather than quick_exit, which MinGW's C library lacks.
    harvester::FreeNoticeTexts();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
