#pragma once
// What the window tests share: one QApplication (offscreen), one loopback server that plays the
// three listing sites, the hit counter and the note service (the overrides, and the history
// turned off, are set before the settings are first read), services that record instead of acting,
// waiting while the window's events flow, QStrings from UTF-8 literals, and the main window
// started on those services in a scratch folder of its own.

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/services.h"
#include "app/skin.h"
#include "app/window_gate.h"
#include "harvest/source_list.h"
#include "support/settings.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "tests/common/sanitizer_time.h"
#include "tests/common/scratch_folder.h"
#include "text/codepage.h"

namespace harvester::testing {

inline constexpr const char* kNoteId = "0123456789abcdef0123456789abcdef";

inline FixtureSite& Site() {
  static FixtureSite* site = [] {
    auto* created = new FixtureSite;
    // Every endpoint is this site: the window's in this process, and through the environment,
    // the programs the tests start.
    Settings settings = CurrentSettings();
    for (std::string* root : {&settings.siteRootA, &settings.siteRootB, &settings.siteRootC,
                              &settings.counterSiteRoot, &settings.noteSiteRoot}) {
      *root = created->Root();
    }
    settings.noteId = kNoteId;
    UseSettings(settings);
    for (const char* name :
         {"HARVESTER_SITE_ROOT_A", "HARVESTER_SITE_ROOT_B", "HARVESTER_SITE_ROOT_C",
          "HARVESTER_COUNTER_SITE_ROOT", "HARVESTER_NOTE_SITE_ROOT"}) {
      setenv(name, created->Root().c_str(), 1);
    }
    setenv("HARVESTER_NOTE_ID", kNoteId, 1);
    // No test touches the user's history: the programs they start keep none unless a test
    // names a scratch file.
    setenv("HARVESTER_HISTORY_FILE", "off", 1);
    return created;
  }();
  return *site;
}

inline const std::string kCounterPath = "/count/count.asp";
inline const std::string kNotePath = std::string("/yws/public/note/") + kNoteId;

// The counter page and the note as the services deliver them (GBK and UTF-8).
inline void ServeStartPages(const std::string& counterUtf8, const std::string& noteUtf8) {
  Site().Serve(kCounterPath, Gbk(counterUtf8));
  Site().Serve(kNotePath, noteUtf8);
}

// The one QApplication of the test program, made by the first test that needs it; it goes when
// the tests are done, before the program's end, as a real program's does.
class QtEnvironment : public ::testing::Environment {
 public:
  static QtEnvironment& Instance() {
    static QtEnvironment* environment = [] {
      auto* created = new QtEnvironment;
      ::testing::AddGlobalTestEnvironment(created);  // owned by GoogleTest from here on
      return created;
    }();
    return *environment;
  }
  QApplication& App() {
    if (!app_) {
      Site();
      if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
      app_ = std::make_unique<QApplication>(argc_, argv_);
      ApplySkin(*app_);
    }
    return *app_;
  }
  void TearDown() override { app_.reset(); }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "app_tests";
  static inline char* argv_[] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Registered before the tests start, so that the application is taken down after the last one.
inline const bool qtEnvironmentRegistered = (QtEnvironment::Instance(), true);

inline QApplication& App() {
  return QtEnvironment::Instance().App();
}

// The window's texts from the tests' UTF-8 literals (Chinese captions, menu entries, typed text).
inline QString Utf(const char* text) {
  return QString::fromUtf8(text);
}

// Processes the window's events until done() holds or the limit passes; true when it holds.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Services that record what the window asked for.
struct RecordedServices {
  std::vector<std::string> calls;   // "open <url>", "message <title>|<text>", "exit <code>"
  std::vector<QString> copied;      // also put on the (offscreen) system clipboard
  bool noBrowser = false;           // opening an address finds no browser or file launcher
  std::function<void()> onMessage;  // runs as a message is shown

  AppServices Make() {
    AppServices services = DefaultServices();
    services.openUrl = [this](const QUrl& url) {
      calls.push_back("open " + url.toString().toStdString());
      return !noBrowser;
    };
    services.showMessage = [this](const QString& title, const QString& text) {
      calls.push_back("message " + title.toStdString() + "|" + text.toStdString());
      if (onMessage) onMessage();
    };
    services.copyText = [this, clipboard = services.copyText](const QString& text) {
      copied.push_back(text);
      clipboard(text);
    };
    services.exitProgram = [this](int code) { calls.push_back("exit " + std::to_string(code)); };
    services.makeTray = [] { return std::unique_ptr<Tray>(); };
    return services;
  }
};

// The main window as the window tests start it: the counter page and an up-to-date note served,
// recording services (adjust may change them first: a history, a sources file, a confirmation),
// the window shown and, when started, its start-up begun. A test's fixture derives from it and
// calls Start once its own members are made; folder holds the files the test gives the window,
// and goes after the window. A fixture whose own members the window's services use calls Finish
// in its destructor, so that the window goes before them.
struct WindowFixture {
  ScratchFolder folder{"window"};
  RecordedServices services;
  std::unique_ptr<MainWindow> window;

  void Start(const std::function<void(AppServices&)>& adjust = {}, bool started = true,
             const std::string& countersUtf8 = "今天访问：1&#累计访问：2&#") {
    App();
    ServeStartPages(countersUtf8, "quorvatide-1.0-");
    AppServices made = services.Make();
    if (adjust) adjust(made);
    window = std::make_unique<MainWindow>(std::move(made));
    window->show();
    if (started) window->OnMainWindowCreated();
  }
  // Runs and the start-up checks, which use the program's statics on threads of their own, end
  // before the window goes, as the program's end waits for them.
  void Finish() {
    if (!window) return;
    window->Gate()->Close();
    EXPECT_TRUE(window->Gate()->WaitForRuns(Scaled(std::chrono::seconds(10))));
    window.reset();
  }
  ~WindowFixture() { Finish(); }
  MainWindow* operator->() const { return window.get(); }
};

// Services that read the sources from file alone, as the user's own sources file.
inline void ReadSourcesFrom(AppServices& services, const std::filesystem::path& file) {
  SourcesPaths paths;
  paths.files = {file};
  paths.userFile = file;
  services.loadSources = [paths] { return LoadSourceList(paths); };
}

// A left double-click as a person makes it: press, release, double-click, release.
inline void DoubleClick(QWidget* target, QPoint at) {
  const QPointF local(at);
  const QPointF global(target->mapToGlobal(at));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, local, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

}  // namespace harvester::testing
