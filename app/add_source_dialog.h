#pragma once
// The dialog that adds a site as a source: an address, 获取 (the page is fetched and its lists
// found off the window thread, with a busy bar, 取消 and the failure in words), the lists found
// with their first titles and dates, a field "页面上看到的一个标题" that narrows them to the list
// holding a title the user sees, a name (the page's <title> unless the user types one), and
// 保存, which appends the chosen list's selector rule to the user's sources file.
//
//   auto* dialog = new AddSourceDialog(window, {save, namesInUse, holdRun});
//   connect(dialog, &AddSourceDialog::Saved, ...);   // the file now holds source "name"
//   dialog->open();
// Texts from the page are shown as plain text only. A fetch's thread hands its result over
// through the dialog's own gate, which closes with the dialog: closing it cancels the fetch and
// drops a result still on its way.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "harvest/harvest_request.h"
#include "harvest/list_discovery.h"
#include "harvest/sources_file_edit.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace harvester {

class WindowGate;

class AddSourceDialog : public QDialog {
  Q_OBJECT

 public:
  struct Hooks {
    // Appends one [[source]] table to the user's sources file.
    std::function<SourcesFileEdit(const std::string& table)> save;
    // The names a new source may not take: every listed source's name and slug.
    std::vector<std::string> namesInUse;
    // Counts a fetch's thread among the program's runs until the token goes, so that the
    // program's end waits for it; may be empty.
    std::function<std::shared_ptr<void>()> holdRun;
  };

  AddSourceDialog(QWidget* parent, Hooks hooks);
  ~AddSourceDialog() override;

  // 获取: fetches the address and finds the page's lists.
  void Fetch();
  // 取消: stops the fetch; its result, if it still comes, is dropped.
  void CancelFetch();
  // 保存: appends the chosen list as a source; on success emits Saved and closes.
  void Save();
  // 关闭 and Esc: a fetch under way stops.
  void reject() override;

  bool Fetching() const { return fetching_; }
  QLineEdit* Address() const { return address_; }
  QPushButton* FetchButton() const { return fetchButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QProgressBar* Busy() const { return busy_; }
  QLabel* Status() const { return status_; }
  QLineEdit* Hint() const { return hint_; }
  // One entry per list shown; the current entry is the list 保存 takes.
  QListWidget* Lists() const { return lists_; }
  // The current list's first rows: title and date.
  QTableWidget* Preview() const { return preview_; }
  QLineEdit* Name() const { return name_; }
  QPushButton* SaveButton() const { return saveButton_; }

 signals:
  void Saved(const QString& name);

 private:
  // Finds the lists of page (fetching it first when there is none yet) on a thread of its own.
  void StartWork(std::shared_ptr<const FetchedPage> page, const std::string& hint);
  void OnWorkDone(int generation, std::shared_ptr<const FetchedPage> page, DiscoveryResult found);
  void ShowLists();
  void ShowPreview();
  void SetFetching(bool fetching);
  void UpdateSaveButton();
  void SetStatus(const QString& text);
  const ListCandidate* CurrentList() const;

  Hooks hooks_;
  std::shared_ptr<WindowGate> gate_;
  std::stop_source stop_;  // the running work's
  int generation_ = 0;     // of the newest work; older results are dropped
  std::string workHint_;   // the newest work's hint
  bool fetching_ = false;
  bool nameTyped_ = false;
  std::string url_;                          // the address fetched
  std::shared_ptr<const FetchedPage> page_;  // as fetched, for narrowing without a new fetch
  DiscoveryResult found_;
  std::vector<int> shown_;  // indexes into found_.candidates, in the list's order

  QLineEdit* address_;
  QPushButton* fetchButton_;
  QPushButton* cancelButton_;
  QProgressBar* busy_;
  QLabel* status_;
  QLineEdit* hint_;
  QTimer* hintSettle_;
  QListWidget* lists_;
  QTableWidget* preview_;
  QLineEdit* name_;
  QPushButton* saveButton_;
};

}  // namespace harvester
