#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <thread>
#include <utility>

#include "app/app_icon.h"
#include "app/controls.h"
#include "app/empty_reason.h"
#include "app/example_sources.h"
#include "app/list_actions.h"
#include "app/list_filter.h"
#include "app/notice_window.h"
#include "app/problems_window.h"
#include "app/scheduled_checks.h"
#include "app/selector_menu.h"
#include "app/skin_frame.h"
#include "app/user_settings.h"
#include "app/window_gate.h"
#include "app/window_view.h"
#include "harvest/catalogue.h"
#include "harvest/harvest_run.h"
#include "support/settings.h"
#include "text/codepage.h"

namespace harvester {
namespace {

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromUtf8(name));
  return group;
}

struct ColumnSpec {
  const char* title;
  int width;
  int alignment;  // title and cells alike
};

const ColumnSpec kColumns[] = {
    {"序号", 40, 1},
    {"活动名称（双击打开地址）", 375, 0},
    {"活动日期", 80, 1},
    {"活动地址", 0, 1},  // the link: kept in the list, never painted
};

const QString kWaitingForCounter = QStringLiteral("…");

}  // namespace

QString MainWindowTitle() {
  return QStringLiteral("VelmarionVr1.0　　『8大服务器；总有适合你』　『双击进入』");
}

QString AboutText() {
  return QStringLiteral(
      "　　软件属于互联网活动收集系列，收集8大服务器。方便用户，游客及时看到最新的活动资源。"
      "并且对自己/他人提供帮助！\n\nQQ业务乐园（推荐）\nQQ资源网（推荐）\n爱Q生活网（QB活动）\n"
      "爱Q生活网（QQ新闻）\n爱Q生活网（QQ游戏）\n爱Q生活网（微信活动）\n爱Q生活网（话费流量）\n"
      "爱Q生活网（现金活动）");
}

QString UpdateNotes() {
  return QStringLiteral(
      "[增加了] QQ业务乐园（推荐）服务器\n[增加了] QQ资源网（推荐）服务器\n"
      "[增加了] 爱Q生活网（QB活动）服务器\n[增加了] 爱Q生活网（QQ新闻）服务器\n"
      "[增加了] 爱Q生活网（QQ游戏）服务器\n[增加了] 爱Q生活网（微信活动）服务器\n"
      "[增加了] 爱Q生活网（话费流量）服务器\n[增加了] 爱Q生活网（现金活动）服务器");
}

MainWindow::MainWindow(AppServices services)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      services_(std::move(services)),
      settings_(std::make_unique<UserSettings>(services_.settingsFile)),
      problems_(std::make_unique<ProblemsWindow>()) {
  setObjectName(QStringLiteral("mainWindow"));
  setFixedSize(kMainWidth, kMainHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kMainWidth) / 2, area.y() + (area.height() - kMainHeight) / 2);
  }
  gate_ = WindowGate::Create(this);
  view_ = std::make_shared<WindowView>(this, gate_);

  frame_ = new SkinFrame(this, MainWindowTitle(), SkinFrame::Buttons::MinimiseAndClose);
  setWindowIcon(AppIcon());

  progress_ = new ProgressBar(this);
  progress_->setObjectName(QStringLiteral("进度条EX1"));
  // Controls without a caption of their own get a name for screen readers.
  progress_->setAccessibleName(QStringLiteral("收集进度"));
  PlaceControl(progress_, 8, 60, 336, 24);

  selector_ = new DropDown(this);
  selector_->setObjectName(QStringLiteral("组合框EX1"));
  selector_->setAccessibleName(QStringLiteral("选择服务器"));
  selector_->setPlaceholderText(QStringLiteral("请选择服务器"));
  selector_->setCursor(Qt::PointingHandCursor);
  PlaceControl(selector_, 352, 56, 168, 32);
  connect(selector_, &DropDown::Picked, this, &MainWindow::OnSourceSelected);
  selectorMenu_ = new SelectorMenu(
      selector_, {[this] { AddSource(); }, [this] { RemoveChosenSource(); },
                  [this] {
                    const ActivitySource* source = ChosenUserSource();
                    return source != nullptr ? QString::fromStdString(source->Name()) : QString();
                  }});

  infoPanel_ = MakeGroup(this, "分组框EX1", QString());
  infoPanel_->setAccessibleName(QStringLiteral("软件信息"));
  PlaceControl(infoPanel_, 8, 96, 512, 408);

  QGroupBox* about = MakeGroup(infoPanel_, "分组框EX2", QStringLiteral("关于软件："));
  PlaceControl(about, 8, 16, 496, 208);
  // Both blocks were laid out for 16-pixel lines of the design font.
  QLabel* aboutLabel = new BlockLabel(about, "标签EX1", AboutText(), 16);
  aboutLabel->setFont(DesignFont());
  PlaceControl(aboutLabel, 8, 24, 480, 176);

  QGroupBox* notes = MakeGroup(infoPanel_, "分组框EX3", QStringLiteral("更新内容："));
  PlaceControl(notes, 8, 232, 496, 160);
  QLabel* notesLabel = new BlockLabel(notes, "标签EX2", UpdateNotes(), 16);
  notesLabel->setFont(DesignFont());
  PlaceControl(notesLabel, 8, 24, 240, 128);

  promoButton_ = new QPushButton(QStringLiteral("更多实用小工具\n点此访问作者主页"), notes);
  promoButton_->setObjectName(QStringLiteral("按钮EX1"));
  promoButton_->setAccessibleName(QStringLiteral("更多实用小工具，点此访问作者主页"));
  promoButton_->setCursor(Qt::PointingHandCursor);
  PlaceControl(promoButton_, 256, 24, 232, 56);
  connect(promoButton_, &QPushButton::clicked, this, &MainWindow::OnPromoButtonClicked);

  // The counters show once the hit counter has answered; until then the labels say so.
  todayVisits_ = MakeLabel(notes, "标签EX7", kWaitingForCounter);
  PlaceControl(todayVisits_, 256, 128, 104, 24);
  totalVisits_ = MakeLabel(notes, "标签EX8", kWaitingForCounter);
  PlaceControl(totalVisits_, 376, 128, 112, 24);

  list_ = new ReportList(this);
  newCount_ = new QLabel(list_);
  newCount_->setObjectName(QStringLiteral("新活动数"));
  newCount_->setTextFormat(Qt::PlainText);
  newCount_->setStyleSheet(QStringLiteral("color: #c2410c; font-weight: bold;"));
  newCount_->hide();
  list_->setObjectName(QStringLiteral("超级列表框EX1"));
  list_->setAccessibleName(QStringLiteral("活动列表"));
  PlaceControl(list_, 8, 96, 512, 408);
  list_->hide();
  connect(list_, &ReportList::RowDoubleClicked, this, &MainWindow::OnActivityDoubleClicked);
  listActions_ =
      new ListActions(list_, {[this] { OnActivityDoubleClicked(); },
                              [this](const QString& text) { services_.copyText(text); }});
  connect(selector_, &DropDown::RunFlagChanged, this, &MainWindow::OnRunFlagChanged);
  connect(listActions_->Filter(), &ListFilter::Counted, progress_, &ProgressBar::SetFilteredCount);
  connect(listActions_->Filter(), &ListFilter::Ended, progress_,
          [this] { progress_->SetFilteredCount(-1, 0); });
  for (const QKeySequence& key : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, &MainWindow::RunAgain);
  emptyReason_ = new EmptyReason(list_);
  connect(emptyReason_, &EmptyReason::OpenFolder, this, &MainWindow::OpenSourcesFolder);
  connect(emptyReason_, &EmptyReason::EditFile, this, &MainWindow::EditSourcesFile);

  sourcesWatcher_ = new QFileSystemWatcher(this);
  sourcesSettle_ = new QTimer(this);
  sourcesSettle_->setSingleShot(true);
  sourcesSettle_->setInterval(200);
  connect(sourcesSettle_, &QTimer::timeout, this, &MainWindow::OnSourcesChanged);
  connect(sourcesWatcher_, &QFileSystemWatcher::fileChanged, sourcesSettle_,
          qOverload<>(&QTimer::start));
  connect(sourcesWatcher_, &QFileSystemWatcher::directoryChanged, sourcesSettle_,
          qOverload<>(&QTimer::start));

  // The keyboard goes through the controls as they are laid out: the selector at the top, then
  // the list (and its filter field) or the info panel's button in the same place.
  setTabOrder(selector_, list_);
  setTabOrder(list_, listActions_->Filter());
  setTabOrder(listActions_->Filter(), emptyReason_->OpenFolderButton());
  setTabOrder(emptyReason_->OpenFolderButton(), emptyReason_->EditFileButton());
  setTabOrder(emptyReason_->EditFileButton(), promoButton_);
}

MainWindow::~MainWindow() {
  // Runs still holding the view get no further hand-over once the widgets start to go.
  gate_->Close();
}

void MainWindow::OnMainWindowCreated() {
  notice_ = std::make_unique<NoticeWindow>();
  setWindowTitle(frame_->Title());

  // The window is ready before the start-up services answer, however long they take.
  FillSourceSelector();
  SetUpTray();
  for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
    const ColumnSpec& column = kColumns[c];
    list_->InsertColumn(c + 1, column.width, Gbk(column.title), column.alignment, column.alignment);
  }
  list_->Redraw();
  emit Ready();
  StartStartupChecks();
}

// The checks run on a thread of their own; what they read reaches the window through the gate,
// which drops it once the window is closing. The thread counts as a run, so that the program's
// end waits for it as for a harvest.
void MainWindow::StartStartupChecks() {
  std::thread([this, gate = gate_, runChecks = services_.runChecks, running = gate_->StartRun()] {
    const StartupCheckResult checks =
        runChecks(gate->StopToken(), [this, &gate](const StartupCheckResult& counters) {
          gate->Run([this, counters] {
            ShowCounters(counters);
            return 0;
          });
        });
    gate->Run([this, checks] {
      // Handled from the event loop, not inside the hand-over: the verdict may show a message.
      QTimer::singleShot(0, this, [this, checks] { OnStartupChecked(checks); });
      return 0;
    });
  }).detach();
}

void MainWindow::ShowCounters(const StartupCheckResult& counters) {
  todayVisits_->setText(ToQString(counters.todayVisitsLabel));
  totalVisits_->setText(ToQString(counters.totalVisitsLabel));
}

void MainWindow::OnStartupChecked(const StartupCheckResult& checks) {
  if (gate_->Closing()) return;  // the program is ending anyway
  ShowCounters(checks);
  startupChecked_ = true;
  // Only a version that the note really publishes stops the program; an unreadable note does not.
  if (checks.version != StartupCheckResult::VersionState::Outdated) return;
  // A run in progress stops before the message: the program ends with it.
  gate_->Close();
  if (notice_) notice_->hide();
  services_.showMessage(QStringLiteral("温馨提醒："),
                        QStringLiteral("发现新版本！进Quenlor博客！ （确定弹出官网）"));
  OpenAddress(ToQString(CurrentSettings().makerSiteUrl));
  services_.exitProgram(0);
}

// Entry k of the selector is source k of the list: the built-ins (or their replacements) in
// catalogue order, then the sources files' own sources.
void MainWindow::FillSourceSelector() {
  sources_ = services_.loadSources();
  for (const ActivitySource& source : sources_.Sources())
    selector_->AddEntry(QString::fromStdString(source.Name()));
  WatchSources();
  ShowSourceProblems();
}

void MainWindow::OnSourcesChanged() {
  if (selector_->RunFlag()) {
    reloadPending_ = true;  // the run's entry must not change under it
    return;
  }
  ReloadSources();
}

void MainWindow::ReloadSources() {
  reloadPending_ = false;
  const ActivitySource* current = sources_.At(selector_->CurrentEntry());
  const std::string chosen = current != nullptr ? current->identity : std::string();
  sources_ = services_.loadSources();
  selector_->clear();
  for (const ActivitySource& source : sources_.Sources()) {
    selector_->AddEntry(QString::fromStdString(source.Name()));
    if (!chosen.empty() && source.identity == chosen)
      selector_->setCurrentIndex(source.position - 1);
  }
  WatchSources();
  ShowSourceProblems();
}

// The files that exist, and the folders where the others would appear.
void MainWindow::WatchSources() {
  if (!sourcesWatcher_->files().isEmpty()) sourcesWatcher_->removePaths(sourcesWatcher_->files());
  if (!sourcesWatcher_->directories().isEmpty())
    sourcesWatcher_->removePaths(sourcesWatcher_->directories());
  for (const std::filesystem::path& file : sources_.Paths().files) {
    const QString path = QString::fromStdString(file.string());
    const QString folder = QString::fromStdString(file.parent_path().string());
    if (QFile::exists(path)) sourcesWatcher_->addPath(path);
    // A folder not made yet: the nearest one that is, to see it come.
    QString watched = folder;
    while (!QDir(watched).exists() && QFileInfo(watched).path() != watched)
      watched = QFileInfo(watched).path();
    if (QDir(watched).exists()) sourcesWatcher_->addPath(watched);
  }
}

void MainWindow::ShowSourceProblems() {
  const std::vector<SourcesProblem> problems =
      SortedProblems(sources_.Problems(), sources_.Paths().files);
  std::string text;
  for (const SourcesProblem& problem : problems)
    text += ProblemText(problem) + '\n';
  if (text == shownProblems_) return;
  shownProblems_ = text;
  if (!problems.empty()) problems_->ShowProblems(problems);
}

void MainWindow::OpenSourcesFolder() {
  const std::filesystem::path folder = sources_.Paths().userFile.parent_path();
  if (folder.empty()) return;
  QDir().mkpath(QString::fromStdString(folder.string()));
  Open(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

void MainWindow::EditSourcesFile() {
  const std::filesystem::path& file = sources_.Paths().userFile;
  if (file.empty()) return;
  const QString path = QString::fromStdString(file.string());
  if (!QFile::exists(path)) {
    QDir().mkpath(QString::fromStdString(file.parent_path().string()));
    QFile created(path);
    if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) created.write(kExampleSources);
    WatchSources();
  }
  Open(QUrl::fromLocalFile(path));
}

void MainWindow::OnSourceSelected() {
  const ActivitySource* source = sources_.At(selector_->CurrentEntry());
  if (source != nullptr) {
    settings_->SetLastPicked(source->identity);
    emptyReason_->hide();
    progress_->setToolTip(QString());
    newCount_->hide();
    std::shared_ptr<void> running = gate_->StartRun();
    // The run's thread owns the token; it is released with the thread's last capture. The end
    // goes through the gate, which drops it once the window is closing.
    std::optional<std::thread> run = StartHarvest(
        {.source = *source, .stop = gate_->StopToken()}, view_,
        [this, gate = gate_, history = services_.history, identity = source->identity,
         running = std::move(running)](HarvestResult result) {
          const auto finished = std::make_shared<const HarvestResult>(std::move(result));
          const bool shown = gate->Run([this, finished] {
            OnRunFinished(*finished);
            return 1;
          }) == 1;
          // The history is opened and written here, on the run's thread, with the rows shown.
          if (!history || !shown || finished->rows.empty()) return;
          const RecordedRun marked = history->Record(identity, finished->rows, kWindowConsumer);
          gate->Run([this, marked] {
            ShowMarks(marked);
            return 0;
          });
        });
    if (run) run->detach();
  }
  listActions_->Filter()->End();
  list_->move(8, 96);
  infoPanel_->hide();
  list_->show();
}

void MainWindow::RunAgain() {
  if (selector_->RunFlag() || sources_.At(selector_->CurrentEntry()) == nullptr) return;
  OnSourceSelected();
}

void MainWindow::OnActivityDoubleClicked() {
  if (list_->CellText(list_->SelectedRow(), 2).empty()) return;
  // Read as shown, so that a link that code page 936 cannot hold reaches the browser intact.
  const QTableWidgetItem* link = list_->item(list_->SelectedRow() - 1, 3);
  if (link != nullptr) OpenAddress(link->text());
}

void MainWindow::OnRunFinished(const HarvestResult& result) {
  if (result.rows.empty() && list_->RowCount() == 0) emptyReason_->ShowCause(result);
}

void MainWindow::ShowMarks(const RecordedRun& marked) {
  if (!marked.notice.empty() && notice_)
    notice_->ShowNotice(Gbk("历史记录已重建："), Utf8TextToGbk(marked.notice));
  switch (marked.state) {
    case MarkState::Off:
      return;
    case MarkState::Unopened:
    case MarkState::Unrecorded:
      progress_->setToolTip(
          QStringLiteral("本次没有标出新活动：%1").arg(QString::fromStdString(marked.error)));
      return;
    case MarkState::FirstRun:
    case MarkState::Marked:
      break;
  }
  if (static_cast<int>(marked.rows.size()) != list_->rowCount()) return;  // another run has begun
  if (marked.state == MarkState::FirstRun) {
    progress_->setToolTip(QStringLiteral("首次运行：已记下这些活动，下次起标出新活动"));
    return;
  }
  MarkNewRows(marked.rows);
}

void MainWindow::MarkNewRows(const std::vector<MarkedRow>& rows) {
  int count = 0;
  for (int r = 0; r < list_->rowCount() && r < static_cast<int>(rows.size()); ++r) {
    if (!rows[static_cast<std::size_t>(r)].isNew) continue;
    ++count;
    for (int c = 0; c < list_->columnCount(); ++c) {
      QTableWidgetItem* item = list_->item(r, c);
      if (item == nullptr) continue;
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
      item->setForeground(QColor(0xc2, 0x41, 0x0c));
    }
  }
  const QString text = QStringLiteral("%1 个新活动").arg(count);
  progress_->setToolTip(text);
  if (count == 0) return;
  // Over the list's top right corner, where it hides no row text.
  newCount_->setText(text);
  newCount_->adjustSize();
  newCount_->move(list_->width() - newCount_->width() - 4, 2);
  newCount_->show();
  newCount_->raise();
}

void MainWindow::OnRunFlagChanged(bool running) {
  if (!running && reloadPending_) ReloadSources();
  if (running || !list_->isVisible() || list_->RowCount() == 0) return;
  if (list_->SelectedRow() == 0) list_->selectRow(0);
  list_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::OnPromoButtonClicked() {
  OpenAddress(ToQString(CurrentSettings().promoUrl));
}

void MainWindow::OpenAddress(const QString& address) {
  const QUrl url(address, QUrl::TolerantMode);
  // Only web addresses reach the browser: a page cannot make the tool open a local file.
  if (!url.isValid() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    return;
  }
  Open(url);
}

// Without a browser or file launcher the address would go nowhere, unseen: the user gets it on
// the clipboard and in a message.
void MainWindow::Open(const QUrl& url) {
  if (services_.openUrl(url)) return;
  const bool local = url.isLocalFile();
  const QString address = local ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
  services_.copyText(address);
  services_.showMessage(
      QStringLiteral("无法打开"),
      (local ? QStringLiteral("没有找到能打开它的文件管理器或编辑器。路径已复制到剪贴板：\n")
             : QStringLiteral("没有找到能打开它的浏览器。地址已复制到剪贴板，可以粘贴到浏览器里"
                              "打开：\n")) +
          address);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // With scheduled checks on, the window goes to the tray; the tray's menu quits.
  if (tray_ && settings_->ScheduledChecks() && !gate_->Closing()) {
    event->ignore();
    hide();
    if (notice_) notice_->hide();
    problems_->hide();
    if (!settings_->TrayHintShown()) {
      settings_->SetTrayHintShown();
      tray_->ShowMessage(MainWindowTitle(),
                         QStringLiteral("活动收集器仍在托盘中，每30分钟检查一次新活动。"
                                        "右键点击托盘图标可立即检查或退出。"));
    }
    return;
  }
  event->accept();
  Quit();
}

void MainWindow::Quit() {
  gate_->Close();
  if (notice_) notice_->hide();
  problems_->hide();
  services_.exitProgram(0);
}

void MainWindow::ShowFromTray() {
  show();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void MainWindow::SetUpTray() {
  if (!services_.makeTray || tray_) return;
  tray_ = services_.makeTray();
  if (!tray_) {
    // No tray on this desktop: closing ends the program as always, and checks the user turned
    // on elsewhere cannot run; said once rather than dropped in silence.
    if (settings_->ScheduledChecks() && !settings_->NoTrayHintShown()) {
      settings_->SetNoTrayHintShown();
      notice_->ShowNotice(Gbk("定时检查："),
                          Gbk("每30分钟检查需要系统托盘，这个桌面没有托盘，定时检查不会进行。"
                              "窗口开着时，按 F5 可以随时重新收集所选的服务器。"));
    }
    return;
  }
  checks_ = new ScheduledChecks(
      this, services_.runCheck, services_.now,
      [this](const CheckResult& result, bool reportFailure) { OnChecked(result, reportFailure); });
  checkTimer_ = new QTimer(this);
  checkTimer_->setInterval(std::chrono::minutes(1));
  connect(checkTimer_, &QTimer::timeout, this, &MainWindow::OnCheckTimer);

  trayMenu_ = new QMenu(this);
  trayMenu_->setObjectName(QStringLiteral("trayMenu"));
  trayMenu_->addAction(QStringLiteral("显示窗口"), this, &MainWindow::ShowFromTray);
  trayMenu_->addAction(QStringLiteral("立即检查"), this,
                       [this] { checks_->CheckNow(CheckedSources()); });
  QAction* every = trayMenu_->addAction(QStringLiteral("每30分钟检查"));
  every->setCheckable(true);
  every->setChecked(settings_->ScheduledChecks());
  connect(every, &QAction::toggled, this, &MainWindow::SetScheduledChecks);
  trayMenu_->addSeparator();
  trayMenu_->addAction(QStringLiteral("退出"), this, &MainWindow::Quit);

  connect(tray_.get(), &Tray::IconActivated, this, &MainWindow::ShowFromTray);
  tray_->Show(windowIcon(), MainWindowTitle(), trayMenu_);
  SetScheduledChecks(settings_->ScheduledChecks());
}

void MainWindow::OnCheckTimer() {
  if (checks_ != nullptr && settings_->ScheduledChecks()) checks_->Tick(CheckedSources());
}

void MainWindow::SetScheduledChecks(bool on) {
  settings_->SetScheduledChecks(on);
  if (on) {
    checks_->Tick(CheckedSources());  // the first turns are counted from now
    checkTimer_->start();
  } else {
    checkTimer_->stop();
    checks_->Forget();
  }
}

std::vector<ActivitySource> MainWindow::CheckedSources() const {
  std::vector<ActivitySource> chosen;
  for (const std::string& identity : settings_->CheckedSources()) {
    for (const ActivitySource& source : sources_.Sources()) {
      if (source.identity == identity) chosen.push_back(source);
    }
  }
  return chosen;
}

void MainWindow::OnChecked(const CheckResult& result, bool reportFailure) {
  const QString name = QString::fromStdString(result.name);
  if (reportFailure) {
    tray_->ShowMessage(MainWindowTitle(), FailingSourceText(name, CauseText(result.harvest)));
    return;
  }
  if (result.NewCount() == 0) return;
  lastChecks_[result.identity] = result;
  // A click on the message opens the window on this source.
  disconnect(tray_.get(), &Tray::MessageClicked, this, nullptr);
  connect(tray_.get(), &Tray::MessageClicked, this,
          [this, identity = result.identity] { ShowCheckedSource(identity); });
  tray_->ShowMessage(name, NewActivitiesText(result.NewCount(), name));
}

void MainWindow::ShowCheckedSource(const std::string& identity) {
  ShowFromTray();
  const auto found = lastChecks_.find(identity);
  if (found == lastChecks_.end() || selector_->RunFlag()) return;
  const CheckResult& check = found->second;
  for (const ActivitySource& source : sources_.Sources()) {
    if (source.identity == identity) selector_->setCurrentIndex(source.position - 1);
  }
  listActions_->Filter()->End();
  emptyReason_->hide();
  list_->move(8, 96);
  infoPanel_->hide();
  list_->show();
  list_->RemoveAllRows();
  const int count = static_cast<int>(check.rows.size());
  progress_->SetMaximum(count);
  for (const MarkedRow& marked : check.rows) {
    const HarvestedRow& row = marked.row;
    const int r = list_->InsertRow();
    list_->SetCellText(r, 1, QString::number(row.number));
    list_->SetCellText(r, 2, QString::fromStdString(row.title));
    list_->SetCellText(r, 3, QString::fromStdString(row.date));
    list_->SetCellText(r, 4, QString::fromStdString(row.link));
  }
  progress_->SetPosition(count);
  progress_->setToolTip(QString());
  // The rows the check found new stand out as after a run of the window's own (a check is kept
  // only when it found some).
  MarkNewRows(check.rows);
  if (count > 0) list_->selectRow(0);
  list_->setFocus(Qt::OtherFocusReason);
}

}  // namespace harvester
