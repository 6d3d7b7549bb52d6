#pragma once
// What the window asks of the world outside it: a browser, a message box, the clipboard, the end
// of the program and the start-up checks. The program uses the real ones; tests put their own in.

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

#include "support/startup_checks.h"

namespace harvester {

struct AppServices {
  // Opens an address in the user's default browser (no shell, no command line).
  std::function<void(const QUrl&)> openUrl;
  // A message with one OK button, modal to the whole program, with no owner window.
  std::function<void(const QString& title, const QString& text)> showMessage;
  // Puts plain text on the system clipboard.
  std::function<void(const QString&)> copyText;
  // Ends the program with an exit code.
  std::function<void(int)> exitProgram;
  // The start-up checks, given the window's event processing, the closing flag and what shows
  // the counters once they are read.
  std::function<StartupCheckResult(std::function<void()> processEvents,
                                   const std::atomic<bool>* cancel,
                                   const CountersRead& countersRead)>
      runChecks;
};

AppServices DefaultServices();

}  // namespace harvester
