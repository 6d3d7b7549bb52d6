#pragma once
// The main window: the source selector, the progress bar, the info panel (about text, update
// notes, visit counters, promotional button) and the activity list that takes the panel's place
// once a source has been chosen. Controls keep their design names as object names.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services.h"
#include "harvest/source_list.h"
#include "text/gbk_text.h"

class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace harvester {

class AddSourceDialog;
class DropDown;
class EmptyReason;
struct HarvestResult;
class HarvestView;
class ListActions;
class NoticeWindow;
class ProblemsWindow;
class ProgressBar;
class ReportList;
class ScheduledChecks;
class SelectorMenu;
class SkinFrame;
class UserSettings;
class WindowGate;

inline constexpr int kMainWidth = 529;
inline constexpr int kMainHeight = 528;

// The skin frame's design title, which is also the window's caption.
QString MainWindowTitle();
QString AboutText();
QString UpdateNotes();

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Created centred; not yet shown. The program shows it and then runs OnMainWindowCreated.
  explicit MainWindow(AppServices services = DefaultServices());
  ~MainWindow() override;

  // Loads the notice window, sets the caption, fills the selector, gives the list its columns
  // and starts the start-up checks, whose counters and version verdict arrive later (an
  // outdated version ends the program, also in the middle of a run).
  void OnMainWindowCreated();
  void FillSourceSelector();
  void OnSourceSelected();
  // F5 or Ctrl+R: the chosen source once more, when no run is going.
  void RunAgain();
  void OnActivityDoubleClicked();
  void OnPromoButtonClicked();
  // Ends the program (the tray menu's quit, or closing without scheduled checks).
  void Quit();
  // Brings the window back from the tray.
  void ShowFromTray();
  // Reads the sources files again and refills the selector; waits for a run to end first.
  void OnSourcesChanged();
  // Opens the folder of the user's sources file, and the file itself (written from the example
  // when it is not there), in the desktop's file manager and editor.
  void OpenSourcesFolder();
  void EditSourcesFile();
  // The selector's menu: opens the dialog that adds a site to the user's sources file (a saved
  // source is chosen at once, which starts its run), or takes the chosen source out of that
  // file after a confirmation.
  void AddSource();
  void RemoveChosenSource();
  // The scheduled checks' minute: starts the checks that are due.
  void OnCheckTimer();
  // Shows the rows a scheduled check of the source found, as if it had been chosen.
  void ShowCheckedSource(const std::string& identity);

  SkinFrame* Frame() const { return frame_; }
  DropDown* Selector() const { return selector_; }
  ProgressBar* Progress() const { return progress_; }
  QGroupBox* InfoPanel() const { return infoPanel_; }
  ReportList* List() const { return list_; }
  QLabel* TodayVisits() const { return todayVisits_; }
  QLabel* TotalVisits() const { return totalVisits_; }
  NoticeWindow* Notice() const { return notice_.get(); }
  // The sources files' problems.
  ProblemsWindow* Problems() const { return problems_.get(); }
  ListActions* Actions() const { return listActions_; }
  EmptyReason* Reason() const { return emptyReason_; }
  // The start-up checks have answered and the window has taken their verdict.
  bool StartupChecked() const { return startupChecked_; }
  QLabel* NewCount() const { return newCount_; }
  const SourceList& Sources() const { return sources_; }
  UserSettings& Settings() const { return *settings_; }
  // The tray icon's menu; null when the desktop offers no tray.
  QMenu* TrayMenu() const { return trayMenu_; }
  ScheduledChecks* Checks() const { return checks_; }
  SelectorMenu* SourceMenu() const { return selectorMenu_; }
  // The open add-source dialog; null when none is open.
  AddSourceDialog* AddDialog() const;
  // The window's side of every harvest run: each call takes effect on the window thread.
  std::shared_ptr<HarvestView> View() const { return view_; }
  const std::shared_ptr<WindowGate>& Gate() const { return gate_; }

 signals:
  // OnMainWindowCreated has filled the selector: the window is ready for a choice.
  void Ready();

 protected:
  // OnMainWindowDestroyed: the program ends at once, also during a run.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Only web addresses, through Open.
  void OpenAddress(const QString& address);
  // A message with the address, also copied, when nothing could open it.
  void Open(const QUrl& url);
  void StartStartupChecks();
  void ShowCounters(const StartupCheckResult& counters);
  void OnStartupChecked(const StartupCheckResult& checks);
  void SetUpTray();
  // On the window thread once a run has ended (not when the window is closing).
  void OnRunFinished(const HarvestResult& result);
  // New rows in bold and colour, their count on the progress bar's tool tip.
  void ShowMarks(const RecordedRun& marked);
  // Per listed row: new ones in bold and colour, their count on the progress bar's tool tip.
  void MarkNewRows(const std::vector<MarkedRow>& rows);
  void ReloadSources();
  void WatchSources();
  // The sources files' problems in their window, once for each different set of them.
  void ShowSourceProblems();
  void SetScheduledChecks(bool on);
  void OnChecked(const CheckResult& result, bool reportFailure);
  // The sources the scheduled checks harvest, as the user chose them.
  std::vector<ActivitySource> CheckedSources() const;
  // Once a run has ended, the list takes the keyboard with a row selected.
  void OnRunFlagChanged(bool running);
  void OnSourceAdded(const QString& name);
  // The chosen source when the user's sources file holds it, so that it can be removed there.
  const ActivitySource* ChosenUserSource() const;

  AppServices services_;
  std::shared_ptr<WindowGate> gate_;
  std::shared_ptr<HarvestView> view_;
  std::unique_ptr<NoticeWindow> notice_;
  SkinFrame* frame_ = nullptr;
  ProgressBar* progress_ = nullptr;
  DropDown* selector_ = nullptr;
  QGroupBox* infoPanel_ = nullptr;
  QLabel* todayVisits_ = nullptr;
  QLabel* totalVisits_ = nullptr;
  QPushButton* promoButton_ = nullptr;
  ReportList* list_ = nullptr;
  QLabel* newCount_ = nullptr;  // "3 个新活动" in the list's top right corner, after a run
  ListActions* listActions_ = nullptr;
  EmptyReason* emptyReason_ = nullptr;
  SourceList sources_;
  QFileSystemWatcher* sourcesWatcher_ = nullptr;
  QTimer* sourcesSettle_ = nullptr;  // editors write a file in steps
  bool reloadPending_ = false;
  std::string shownProblems_;
  bool startupChecked_ = false;
  std::unique_ptr<UserSettings> settings_;
  std::unique_ptr<ProblemsWindow> problems_;
  std::unique_ptr<Tray> tray_;
  QMenu* trayMenu_ = nullptr;
  ScheduledChecks* checks_ = nullptr;
  QTimer* checkTimer_ = nullptr;
  std::map<std::string, CheckResult> lastChecks_;  // by identity
  SelectorMenu* selectorMenu_ = nullptr;
  QPointer<AddSourceDialog> addDialog_;
};

}  // namespace harvester
