// The window's start against loopback counter and note services, with the message box, the
// browser and the end of the program recorded instead of done.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/window_gate.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::RecordedServices;
using testing::ServeStartPages;
using testing::Site;

QString Utf(const char* text) {
  return QString::fromUtf8(text);
}

struct StartResult {
  std::vector<std::string> calls;
  int entries = 0;
  int columns = 0;
  QString today;
  QString total;
};

StartResult Start() {
  App();
  RecordedServices services;
  MainWindow window(services.Make());
  window.show();
  window.OnMainWindowCreated();
  return {services.calls, window.Selector()->count(), window.List()->columnCount(),
          window.TodayVisits()->text(), window.TotalVisits()->text()};
}

TEST(Startup, UpToDateNoteLetsTheStartGoOn) {
  ServeStartPages("今天访问：5&#累计访问：60&#", "<div>quorvatide-1.0-</div>");
  const StartResult start = Start();
  EXPECT_TRUE(start.calls.empty());
  EXPECT_EQ(start.entries, 8);
  EXPECT_EQ(start.columns, 4);
  EXPECT_EQ(start.today, Utf("历史人气:5次"));
  EXPECT_EQ(start.total, Utf("历史使用:60次"));
  // The counter page and the note were asked for at their fixed addresses.
  const std::vector<std::string> paths = Site().RequestedPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), testing::kCounterPath), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), testing::kNotePath), paths.end());
}

TEST(Startup, PublishedNewVersionTellsOpensTheMakerSiteAndEnds) {
  ServeStartPages("今天访问：5&#累计访问：60&#", "quorvatide-1.1-");
  const StartResult start = Start();
  const std::vector<std::string> expected = {
      "message 温馨提醒：|发现新版本！进Quenlor博客！ （确定弹出官网）",
      "open " + CurrentSettings().makerSiteUrl,
      "exit 0",
  };
  EXPECT_EQ(start.calls, expected);
  // The program ends before the selector is filled and the list gets its columns.
  EXPECT_EQ(start.entries, 0);
  EXPECT_EQ(start.columns, 0);
  EXPECT_EQ(start.today, Utf("历史人气:5次"));
}

// An unreadable note (service error, marker missing, no service at all) leaves the version
// unknown, and the program starts all the same.
TEST(Startup, UnreadableNoteLetsTheStartGoOn) {
  const char* notes[] = {"quorvatide-1.0", "<html>maintenance</html>"};
  for (const char* note : notes) {
    ServeStartPages("", note);
    const StartResult start = Start();
    EXPECT_TRUE(start.calls.empty()) << note;
    EXPECT_EQ(start.entries, 8) << note;
    EXPECT_EQ(start.today, Utf("历史人气:次"));
    EXPECT_EQ(start.total, Utf("历史使用:次"));
  }
  Site().Serve(testing::kNotePath, "quorvatide-1.1-", 503);  // an error page is no note
  Site().Serve(testing::kCounterPath, "", 500);
  const StartResult down = Start();
  EXPECT_TRUE(down.calls.empty());
  EXPECT_EQ(down.entries, 8);
}

// The counter labels are written when the counter page is read, before the note is asked for: a
// slow note service does not leave the placeholder numbers up.
TEST(Startup, CounterLabelsAreWrittenBeforeTheNoteIsAskedFor) {
  ServeStartPages("今天访问：7&#累计访问：80&#", "quorvatide-1.0-");
  App();
  RecordedServices recorded;
  AppServices services = recorded.Make();
  const AppServices real = DefaultServices();
  // The site serves every test, so the note requests are counted from here on.
  const auto noteRequests = [] {
    const std::vector<std::string> paths = Site().RequestedPaths();
    return std::count(paths.begin(), paths.end(), testing::kNotePath);
  };
  const auto notesBefore = noteRequests();
  MainWindow* window = nullptr;
  QString todayWhenRead, totalWhenRead;
  bool noteAskedBeforeCounters = true;
  services.runChecks = [&](std::function<void()> processEvents, const std::atomic<bool>* cancel,
                           const CountersRead& countersRead) {
    return real.runChecks(processEvents, cancel, [&](const StartupCheckResult& counters) {
      noteAskedBeforeCounters = noteRequests() != notesBefore;
      countersRead(counters);
      todayWhenRead = window->TodayVisits()->text();
      totalWhenRead = window->TotalVisits()->text();
    });
  };
  MainWindow created(services);
  window = &created;
  created.show();
  created.OnMainWindowCreated();
  EXPECT_FALSE(noteAskedBeforeCounters);
  EXPECT_EQ(todayWhenRead, Utf("历史人气:7次"));
  EXPECT_EQ(totalWhenRead, Utf("历史使用:80次"));
  EXPECT_EQ(created.Selector()->count(), 8);
  EXPECT_EQ(noteRequests(), notesBefore + 1);
}

// The checks get the window's event processing and the closing flag; a window closed during the
// checks ends the program once, with no message, and is never filled.
TEST(Startup, ClosingDuringTheChecksEndsWithoutAMessage) {
  App();
  RecordedServices recorded;
  AppServices services = recorded.Make();
  MainWindow* window = nullptr;
  bool timerRan = false;
  bool cancelSeen = false;
  services.runChecks = [&](std::function<void()> processEvents, const std::atomic<bool>* cancel,
                           const CountersRead&) {
    QTimer::singleShot(0, [&] { timerRan = true; });
    processEvents();
    window->close();
    cancelSeen = cancel != nullptr && cancel->load();
    StartupCheckResult outdated;
    outdated.version = StartupCheckResult::VersionState::Outdated;
    return outdated;
  };
  MainWindow created(services);
  window = &created;
  created.show();
  created.OnMainWindowCreated();
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(cancelSeen);
  EXPECT_EQ(recorded.calls, std::vector<std::string>{"exit 0"});
  EXPECT_EQ(created.Selector()->count(), 0);
}

TEST(Startup, MessageBoxHasOneOkButtonAndIsModalToTheProgram) {
  App();
  QString title, text;
  int buttons = 0;
  Qt::WindowModality modality = Qt::NonModal;
  QMessageBox::Icon icon = QMessageBox::Warning;
  Qt::TextFormat format = Qt::RichText;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    modality = box->windowModality();
    icon = box->icon();
    format = box->textFormat();
    box->button(QMessageBox::Ok)->click();
  });
  DefaultServices().showMessage(Utf("温馨提醒："), Utf("<b>发现新版本！</b>"));
  EXPECT_EQ(title, Utf("温馨提醒："));
  EXPECT_EQ(text, Utf("<b>发现新版本！</b>"));
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(modality, Qt::ApplicationModal);
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
}  // namespace harvester
