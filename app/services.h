#pragma once
// What the window asks of the world outside it: a browser, a message box, the clipboard, the end
// of the program, the start-up checks, the sources, the user's settings, the tray, the clock,
// the scheduled checks' harvest, a confirmation and the edits of the user's sources file. The
// program uses the real ones; tests put their own in.

#include <QString>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "app/scheduled_checks.h"
#include "app/tray.h"
#include "harvest/source_list.h"
#include "harvest/sources_file_edit.h"
#include "history/history_recorder.h"
#include "support/startup_checks.h"

namespace harvester {

struct AppServices {
  // Opens an address in the user's default browser, or a local file or folder in the desktop's
  // file manager or editor (no shell, no command line); false when nothing could open it.
  std::function<bool(const QUrl&)> openUrl;
  // A message with one OK button, modal to the whole program, with no owner window.
  std::function<void(const QString& title, const QString& text)> showMessage;
  // Puts plain text on the system clipboard.
  std::function<void(const QString&)> copyText;
  // Ends the program with an exit code.
  std::function<void(int)> exitProgram;
  // The start-up checks, on a thread of their own, given the closing stop and what shows the
  // counters once they are read (called on the same thread).
  std::function<StartupCheckResult(std::stop_token stop, const CountersRead& countersRead)>
      runChecks;
  // The sources: the built-ins and the sources files' (read again when a file changes).
  std::function<SourceList()> loadSources;
  // The user's settings file (QSettings, INI), beside the sources file; empty keeps nothing.
  QString settingsFile;
  // The desktop's tray; none when the desktop offers no tray.
  std::function<std::unique_ptr<Tray>()> makeTray;
  // The scheduled checks' clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The harvest history, shared with the scheduled checks' runs; none keeps no history and marks
  // nothing new.
  std::shared_ptr<HistoryRecorder> history;
  // One scheduled check's harvest, on the check's own thread.
  ScheduledChecks::Runner runCheck;
  // A question with 确定 and 取消, modal to the whole program; true for 确定.
  std::function<bool(const QString& title, const QString& text)> confirm;
  // The sources file edits of harvest/sources_file_edit.h (the example fills a missing file).
  std::function<SourcesFileEdit(const std::filesystem::path& file, const std::string& table)>
      appendSource;
  std::function<SourcesFileEdit(const std::filesystem::path& file, const std::string& name)>
      removeSource;
};

// The real services; the sources are the built-ins only and no settings file is kept until the
// program's start names the files (only the start reads the environment).
AppServices DefaultServices();

}  // namespace harvester
