// The tray and its scheduled checks: the scheduler's turns over an injected clock, the
// notification texts, and the tray menu on the real window with a fake tray (the offscreen
// platform has none) and a fake harvest.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/check_scheduler.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/scheduled_checks.h"
#include "app/tray.h"
#include "app/user_settings.h"
#include "app/window_gate.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::Utf;
using namespace std::chrono_literals;
using testing::App;
using testing::WaitUntil;
using Clock = CheckScheduler::Clock;
using Sources = std::vector<std::string>;

TEST(CheckScheduler, TurnsComeOneIntervalApartAndNeverOverlap) {
  CheckScheduler scheduler;
  const Clock::time_point t0{};
  EXPECT_EQ(scheduler.Due({"a"}, t0), Sources{});  // first seen: due one interval later
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 29min), Sources{});
  EXPECT_EQ(scheduler.Due({"a", "b"}, t0 + 30min), Sources{"a"});
  EXPECT_TRUE(scheduler.Running("a"));
  // Still running at its next turn: that turn is skipped, no second run starts.
  EXPECT_EQ(scheduler.Due({"a", "b"}, t0 + 60min), Sources{"b"});
  EXPECT_EQ(scheduler.Now({"a", "b"}, t0 + 61min), Sources{});
  EXPECT_FALSE(scheduler.Finished("a", false));
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 62min), Sources{});
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 90min), Sources{"a"});
  scheduler.Finished("a", false);
  scheduler.Finished("b", false);
  // Check now starts what is not running, and its next turn counts from then.
  EXPECT_EQ(scheduler.Now({"a", "b"}, t0 + 100min), (Sources{"a", "b"}));
  scheduler.Finished("a", false);
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 129min), Sources{});
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 130min), Sources{"a"});
  scheduler.Finished("a", false);
  // Turned off and on again: the turns count from the new start.
  scheduler.Forget();
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 300min), Sources{});
  EXPECT_EQ(scheduler.Due({"a"}, t0 + 330min), Sources{"a"});
}

TEST(CheckScheduler, AFailingSourceWaitsForItsTurnAndIsReportedOnceAfterThree) {
  CheckScheduler scheduler;
  Clock::time_point now{};
  scheduler.Due({"a"}, now);
  const bool failed[] = {true, true, true, true, true, false, true, true, true};
  const bool reported[] = {false, false, true, false, false, false, false, false, true};
  for (std::size_t i = 0; i < std::size(failed); ++i) {
    now += 30min;
    ASSERT_EQ(scheduler.Due({"a"}, now), Sources{"a"}) << i;
    EXPECT_EQ(scheduler.Finished("a", failed[i]), reported[i]) << i;
    // A failure is retried at the next turn, not sooner.
    EXPECT_EQ(scheduler.Due({"a"}, now + 29min), Sources{}) << i;
  }
}

TEST(ScheduledChecks, NotificationTexts) {
  EXPECT_EQ(NewActivitiesText(3, Utf("爱Q生活网（QB活动）")),
            Utf("3 new activities on 爱Q生活网（QB活动）"));
  EXPECT_EQ(NewActivitiesText(1, Utf("QQ资源网（推荐）")),
            Utf("1 new activity on QQ资源网（推荐）"));
  EXPECT_TRUE(FailingSourceText(Utf("QQ资源网（推荐）"), "request failed: HTTP 404")
                  .contains(QStringLiteral("request failed: HTTP 404")));
}

class FakeTray : public Tray {
 public:
  void Show(const QIcon& icon, const QString&, QMenu* menu) override {
    shown = !icon.isNull();
    this->menu = menu;
  }
  void ShowMessage(const QString& title, const QString& text) override {
    messages.push_back((title + QStringLiteral("|") + text).toStdString());
  }
  bool shown = false;
  QMenu* menu = nullptr;
  std::vector<std::string> messages;
};

// A harvest that answers from a script: rows, which of them are new, or a failure. Each check
// can be held until the test lets it go, to see that no second one starts meanwhile.
struct FakeHarvest {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  std::atomic<int> started{0};
  std::atomic<int> newRows{3};
  std::atomic<bool> fail{false};

  CheckResult Run(const ActivitySource& source) {
    mostAtOnce = std::max(mostAtOnce.load(), ++running);
    ++started;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !hold; });
    }
    CheckResult result;
    if (fail) {
      result.harvest.cause = EmptyCause::RequestFailed;
      result.harvest.detail = "HTTP 404";
    } else {
      for (int i = 1; i <= 5; ++i) {
        result.rows.push_back({{i, source.Name() + " 活动" + std::to_string(i), "12-15",
                                "http://127.0.0.1:1/" + std::to_string(i) + ".html"},
                               i <= newRows,
                               std::nullopt});
      }
    }
    --running;
    return result;
  }
  void Release() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
};

struct TrayWindow : testing::WindowFixture {
  FakeHarvest harvest;
  Clock::time_point now{};
  FakeTray* tray = nullptr;

  explicit TrayWindow(bool scheduledOn = false) {
    App();  // the settings need the application
    const QString file = SettingsFile();
    UserSettings(file).SetLastPicked("builtin:3");
    if (scheduledOn) UserSettings(file).SetScheduledChecks(true);
    Start([&](AppServices& made) {
      made.settingsFile = file;
      made.makeTray = [this] {
        auto fake = std::make_unique<FakeTray>();
        tray = fake.get();
        return std::unique_ptr<Tray>(std::move(fake));
      };
      made.now = [this] { return now; };
      made.runCheck = [this](const ActivitySource& source, std::stop_token) {
        return harvest.Run(source);
      };
    });
  }
  // The window's checks call harvest.
  ~TrayWindow() { Finish(); }
  QString SettingsFile() const {
    return SettingsFileIn(QString::fromStdString(folder.Path().string()));
  }
  QAction* Action(const char* text) const {
    for (QAction* action : tray->menu->actions()) {
      if (action->text() == Utf(text)) return action;
    }
    return nullptr;
  }
  bool ChecksDone() {
    return WaitUntil([&] { return !window->Checks()->Checking("builtin:3"); });
  }
};

TEST(Tray, MenuShowsChecksNowRemembersTheScheduleAndQuits) {
  TrayWindow w;
  ASSERT_NE(w.tray, nullptr);
  EXPECT_TRUE(w.tray->shown);
  ASSERT_EQ(w.tray->menu, w->TrayMenu());
  std::vector<std::string> texts;
  for (QAction* action : w->TrayMenu()->actions()) {
    if (!action->isSeparator()) texts.push_back(action->text().toStdString());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"显示窗口", "立即检查", "每30分钟检查", "退出"}));

  // Without scheduled checks, closing ends the program as it always did.
  QAction* every = w.Action("每30分钟检查");
  EXPECT_FALSE(every->isChecked());
  w->close();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"exit 0"});
}

TEST(Tray, ScheduledChecksHideTheWindowOnCloseAndSayItOnce) {
  TrayWindow w;
  w.Action("每30分钟检查")->trigger();
  EXPECT_TRUE(UserSettings(w.SettingsFile()).ScheduledChecks());  // remembered
  for (int close = 0; close < 2; ++close) {
    w->close();
    EXPECT_FALSE(w->isVisible()) << close;
    EXPECT_TRUE(w.services.calls.empty()) << close;
    w.Action("显示窗口")->trigger();
    EXPECT_TRUE(w->isVisible()) << close;
  }
  ASSERT_EQ(w.tray->messages.size(), 1u);  // the hint, once
  EXPECT_NE(w.tray->messages[0].find("托盘"), std::string::npos);
  // The next start knows that the hint was given.
  EXPECT_TRUE(UserSettings(w.SettingsFile()).TrayHintShown());

  w.Action("退出")->trigger();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"exit 0"});
}

// Scheduled checks turned on where a tray was, on a desktop without one: the window says once
// that they need a tray, rather than dropping them in silence.
TEST(Tray, WithoutATrayScheduledChecksAreSaidToNeedOneOnce) {
  App();
  testing::ServeStartPages("今天访问：1&#累计访问：2&#", "quorvatide-1.0-");
  QTemporaryDir folder;
  const QString file = SettingsFileIn(folder.path());
  struct Case {
    bool scheduledOn;
    bool said;
  };
  for (const Case c : {Case{false, false}, Case{true, true}, Case{true, false}}) {
    UserSettings(file).SetScheduledChecks(c.scheduledOn);
    testing::RecordedServices recorded;
    AppServices services = recorded.Make();  // no tray
    services.settingsFile = file;
    MainWindow window(services);
    window.show();
    window.OnMainWindowCreated();
    EXPECT_EQ(window.TrayMenu(), nullptr);
    EXPECT_EQ(window.Notice()->isVisible(), c.said) << c.scheduledOn;
    if (c.said) {
      EXPECT_TRUE(window.Notice()->BodyLabel()->text().contains(Utf("需要系统托盘")))
          << window.Notice()->BodyLabel()->text().toStdString();
    }
    window.close();  // closing ends the program as always
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"exit 0"});
    // The start-up checks run on a thread of their own: the window goes after they end.
    ASSERT_TRUE(WaitUntil([&] { return window.Gate()->RunsInProgress() == 0; }));
  }
}

TEST(Tray, ACheckNotifiesNewRowsAndTheClickOpensThatSource) {
  TrayWindow w;
  w.Action("立即检查")->trigger();
  ASSERT_TRUE(w.ChecksDone());
  ASSERT_TRUE(WaitUntil([&] { return !w.tray->messages.empty(); }));
  EXPECT_EQ(w.tray->messages, std::vector<std::string>{
                                  "爱Q生活网（QB活动）|3 new activities on 爱Q生活网（QB活动）"});
  // The check did not touch the visible window.
  EXPECT_EQ(w->List()->RowCount(), 0);
  EXPECT_TRUE(w->InfoPanel()->isVisible());

  w->hide();
  emit w.tray->MessageClicked();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Selector()->CurrentEntry(), 3);
  EXPECT_TRUE(w->List()->isVisible());
  ASSERT_EQ(w->List()->RowCount(), 5);
  EXPECT_EQ(w->List()->item(4, 1)->text(), Utf("爱Q生活网（QB活动） 活动5"));
  EXPECT_EQ(w->List()->CellText(5, 4), "http://127.0.0.1:1/5.html");
  // The three rows the check found new stand out, as after a run of the window's own.
  for (int r = 0; r < 5; ++r) {
    const QTableWidgetItem* title = w->List()->item(r, 1);
    EXPECT_EQ(title->font().bold(), r < 3) << r;
    EXPECT_EQ(title->foreground().color() == QColor(0xc2, 0x41, 0x0c), r < 3) << r;
  }
  EXPECT_EQ(w->Progress()->toolTip(), Utf("3 个新活动"));

  // Nothing new: no message.
  w.harvest.newRows = 0;
  w.Action("立即检查")->trigger();
  ASSERT_TRUE(w.ChecksDone());
  QCoreApplication::processEvents();
  EXPECT_EQ(w.tray->messages.size(), 1u);
}

TEST(Tray, ScheduledTurnsNeverOverlapAndFailuresAreReportedOnce) {
  TrayWindow w(/*scheduledOn=*/true);
  w.harvest.hold = true;
  w.now += 30min;
  w->OnCheckTimer();
  ASSERT_TRUE(WaitUntil([&] { return w.harvest.started == 1; }));
  // The next turn and "check now" come while the first check is still going.
  w.now += 30min;
  w->OnCheckTimer();
  w.Action("立即检查")->trigger();
  w.harvest.Release();
  ASSERT_TRUE(w.ChecksDone());
  EXPECT_EQ(w.harvest.started, 1);
  EXPECT_EQ(w.harvest.mostAtOnce, 1);

  w.harvest.fail = true;
  w.tray->messages.clear();
  for (int turn = 0; turn < 5; ++turn) {
    w.now += 29min;
    w->OnCheckTimer();  // not yet: a failure waits for its next turn
    w.now += 1min;
    w->OnCheckTimer();
    ASSERT_TRUE(WaitUntil([&] { return w.harvest.started == 2 + turn; })) << turn;
    ASSERT_TRUE(w.ChecksDone());
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(w.tray->messages.size(), 1u);
  EXPECT_NE(w.tray->messages[0].find("request failed: HTTP 404"), std::string::npos);
}

TEST(UserSettings, KeptInTheGivenFileAndTheLastPickDefaultsTheChecks) {
  QTemporaryDir folder;
  const QString file = SettingsFileIn(folder.path());
  EXPECT_TRUE(UserSettings(file).CheckedSources().empty());
  UserSettings(file).SetLastPicked("builtin:5");
  EXPECT_EQ(UserSettings(file).CheckedSources(), Sources{"builtin:5"});
  {
    QSettings raw(file, QSettings::IniFormat);
    raw.setValue(QStringLiteral("checks/sources"),
                 QStringList{QStringLiteral("builtin:2"), QStringLiteral("file:我的源")});
  }
  EXPECT_EQ(UserSettings(file).CheckedSources(), (Sources{"builtin:2", "file:我的源"}));
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("settings.ini"))));
}

}  // namespace
}  // namespace harvester
