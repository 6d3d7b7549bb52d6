// The window's start against loopback counter and note services (some that never answer), with
// the message box, the browser and the end of the program recorded instead of done.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <future>
#include <memory>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/window_gate.h"
#include "harvest/catalogue.h"
#include "support/startup_checks.h"
#include "tests/app/app_testing.h"
#include "tests/common/fault_server.h"

namespace harvester {
namespace {

using testing::App;
using testing::RecordedServices;
using testing::ServeStartPages;
using testing::Site;
using testing::Utf;
using testing::WaitUntil;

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
  EXPECT_TRUE(WaitUntil([&] { return window.StartupChecked(); }));
  return {services.calls, window.Selector()->count(), window.List()->columnCount(),
          window.TodayVisits()->text(), window.TotalVisits()->text()};
}

// Checks against the given services, as the program makes them.
auto ChecksAt(std::string counter, std::string note) {
  return [counter, note](std::stop_token stop, const CountersRead& countersRead) {
    return RunStartupChecksAt(counter, note, {}, std::move(stop), countersRead);
  };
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

// Services that accept and never answer hold nothing up: the selector is filled and a source runs
// while the labels say they are waiting, never showing made-up numbers; the counters show as
// soon as the counter page is read although the note never comes.
TEST(Startup, HangingServicesHoldNothingUp) {
  App();
  testing::FaultServer hanging(testing::Fault::kNeverAnswers,
                               [](const std::string&) { return std::string_view(); });
  const ActivitySource source = *SourceAt(3);
  Site().Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(4)));
  RecordedServices recorded;
  AppServices services = recorded.Make();
  services.runChecks =
      ChecksAt(hanging.Url(testing::kCounterPath), hanging.Url(testing::kNotePath));
  auto window = std::make_unique<MainWindow>(services);
  const std::shared_ptr<WindowGate> gate = window->Gate();
  window->show();
  window->OnMainWindowCreated();
  EXPECT_EQ(window->Selector()->count(), 8);
  EXPECT_EQ(window->List()->columnCount(), 4);
  for (const QLabel* label : {window->TodayVisits(), window->TotalVisits()})
    EXPECT_EQ(label->text(), Utf("…"));

  window->Selector()->setCurrentIndex(2);
  emit window->Selector()->activated(2);
  ASSERT_TRUE(
      WaitUntil([&] { return window->List()->RowCount() == 4 && !window->Selector()->RunFlag(); }));
  EXPECT_FALSE(window->StartupChecked());
  EXPECT_TRUE(recorded.calls.empty());

  // Only the note hangs: the counters arrive, the verdict does not.
  ServeStartPages("今天访问：7&#累计访问：80&#", "quorvatide-1.0-");
  RecordedServices recordedToo;
  AppServices noteHangs = recordedToo.Make();
  noteHangs.runChecks =
      ChecksAt(Site().Root() + testing::kCounterPath, hanging.Url(testing::kNotePath));
  auto second = std::make_unique<MainWindow>(noteHangs);
  const std::shared_ptr<WindowGate> secondGate = second->Gate();
  second->show();
  second->OnMainWindowCreated();
  ASSERT_TRUE(WaitUntil([&] { return second->TodayVisits()->text() == Utf("历史人气:7次"); }));
  EXPECT_EQ(second->TotalVisits()->text(), Utf("历史使用:80次"));
  EXPECT_FALSE(second->StartupChecked());

  // Closing ends the hanging checks at once.
  window.reset();
  second.reset();
  EXPECT_TRUE(secondGate->WaitForRuns(std::chrono::seconds(20)));
  EXPECT_TRUE(gate->WaitForRuns(std::chrono::seconds(20)));
}

// A newer version published while a run is downloading: the run is cancelled before the message,
// and the program ends as at the start.
TEST(Startup, AnOutdatedVerdictDuringARunCancelsItAndEnds) {
  App();
  testing::FaultServer hanging(testing::Fault::kNeverAnswers,
                               [](const std::string&) { return std::string_view(); });
  QTemporaryDir home;
  const QString file = home.filePath(QStringLiteral("sources.toml"));
  std::ofstream(file.toStdString())
      << "[[source]]\nname = \"慢的\"\nurl = \"" << hanging.Url("/list.html")
      << "\"\nencoding = \"utf-8\"\nstart = '<ul>'\nend = '</ul>'\ntitle = '<a>(.*?)</a>'\n"
         "date = '<i>(.*?)</i>'\nlink = '<a href=\"(.*?)\"'\n";
  RecordedServices recorded;
  AppServices services = recorded.Make();
  SourcesPaths paths;
  paths.files = {file.toStdString()};
  services.loadSources = [paths] { return LoadSourceList(paths); };
  std::promise<void> verdictDue;
  services.runChecks =
      [due = std::make_shared<std::shared_future<void>>(verdictDue.get_future().share())](
          std::stop_token, const CountersRead&) {
        due->wait();
        StartupCheckResult outdated;
        outdated.version = StartupCheckResult::VersionState::Outdated;
        return outdated;
      };
  MainWindow window(services);
  const std::shared_ptr<WindowGate> gate = window.Gate();
  bool cancelledBeforeMessage = false;
  window.show();
  window.OnMainWindowCreated();
  ASSERT_EQ(window.Selector()->count(), 9);
  window.Selector()->setCurrentIndex(8);
  emit window.Selector()->activated(8);
  ASSERT_TRUE(WaitUntil([&] { return hanging.Requests() == 1; }));
  EXPECT_TRUE(window.Selector()->RunFlag());
  recorded.onMessage = [&] { cancelledBeforeMessage = gate->StopToken().stop_requested(); };

  verdictDue.set_value();
  ASSERT_TRUE(WaitUntil([&] { return recorded.calls.size() == 3; }));
  EXPECT_TRUE(cancelledBeforeMessage);
  const std::vector<std::string> expected = {
      "message 温馨提醒：|发现新版本！进Quenlor博客！ （确定弹出官网）",
      "open " + CurrentSettings().makerSiteUrl,
      "exit 0",
  };
  EXPECT_EQ(recorded.calls, expected);
  EXPECT_TRUE(gate->WaitForRuns(std::chrono::seconds(20)));  // the run and the checks ended
}

// A window closed during the checks ends the program once, with no message, whatever the checks
// bring back after.
TEST(Startup, ClosingDuringTheChecksEndsWithoutAMessage) {
  App();
  testing::FaultServer hanging(testing::Fault::kNeverAnswers,
                               [](const std::string&) { return std::string_view(); });
  RecordedServices recorded;
  AppServices services = recorded.Make();
  services.runChecks =
      [checks = ChecksAt(hanging.Url(testing::kCounterPath), hanging.Url(testing::kNotePath))](
          std::stop_token stop, const CountersRead& countersRead) {
        StartupCheckResult result = checks(std::move(stop), countersRead);
        result.version = StartupCheckResult::VersionState::Outdated;
        return result;
      };
  MainWindow window(services);
  window.show();
  window.OnMainWindowCreated();
  ASSERT_TRUE(WaitUntil([&] { return hanging.Requests() == 1; }));
  window.close();
  EXPECT_TRUE(window.Gate()->WaitForRuns(std::chrono::seconds(20)));
  QCoreApplication::processEvents();
  EXPECT_EQ(recorded.calls, std::vector<std::string>{"exit 0"});
  EXPECT_FALSE(window.StartupChecked());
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
