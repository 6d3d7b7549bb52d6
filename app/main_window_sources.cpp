// The main window's part in adding and removing file sources: the selector's menu opens the
// add-source dialog, chooses what it saved, and takes a source out of the user's file.
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "app/add_source_dialog.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "app/window_gate.h"

namespace harvester {

AddSourceDialog* MainWindow::AddDialog() const {
  return addDialog_;
}

// Opens the add-source dialog, or brings forward the one already open so that there are never two.
// Nothing opens while the selector's run flag is set.
void MainWindow::AddSource() {
  if (selector_->RunFlag()) return;
  if (addDialog_) {
    addDialog_->raise();
    addDialog_->activateWindow();
    return;
  }
  // The path is copied and captured by value, so the dialog keeps writing to the file that was in
  // use when it opened, even if sources_ is reloaded meanwhile.
  const std::filesystem::path file = sources_.Paths().userFile;
  std::vector<std::string> names;
  for (const ActivitySource& source : sources_.Sources()) {
    names.push_back(source.Name());
    names.push_back(source.slug);  // a name is the new source's slug
  }
  const auto save = [this, file](const std::string& table) {
    if (file.empty()) return SourcesFileEdit{false, "no sources file is in use"};
    return services_.appendSource(file, table);
  };
  addDialog_ =
      new AddSourceDialog(this, {save, names, [gate = gate_] { return gate->StartRun(); }});
  addDialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(addDialog_, &AddSourceDialog::Saved, this, &MainWindow::OnSourceAdded);
  // open() returns at once; a saved source comes back later through the Saved signal.
  addDialog_->open();
}

// Reloads first, because the new source is not in sources_ until the file is read again, then
// looks it up by its identity. Without a match the selection stays as the reload left it.
void MainWindow::OnSourceAdded(const QString& name) {
  if (selector_->RunFlag()) return;  // the file watcher brings the source in after the run
  ReloadSources();
  for (const ActivitySource& source : sources_.Sources()) {
    if (source.identity != "file:" + name.toStdString()) continue;
    // Positions count from 1 and selector entries from 0: position 5 is entry 4.
    selector_->setCurrentIndex(source.position - 1);
    OnSourceSelected();
    return;
  }
}

// The result points into sources_, so it must not be kept across a reload. Null means nothing
// chosen, a source without a rule, or a rule from another file.
const ActivitySource* MainWindow::ChosenUserSource() const {
  const ActivitySource* source = sources_.At(selector_->CurrentEntry());
  const std::filesystem::path& file = sources_.Paths().userFile;
  if (source == nullptr || !source->rule || file.empty()) return nullptr;
  return source->rule->file == file.string() ? source : nullptr;
}

void MainWindow::RemoveChosenSource() {
  const ActivitySource* source = ChosenUserSource();
  if (source == nullptr || selector_->RunFlag()) return;
  // Name and path are copied before the question: the message box runs its own event loop, and a
  // reload during it could replace the list that source points into.
  const std::string name = source->Name();
  const std::filesystem::path file = sources_.Paths().userFile;
  if (!services_.confirm(
          QStringLiteral("删除来源"),
          QStringLiteral("从来源文件中删除“%1”？\n%2")
              .arg(QString::fromStdString(name), QString::fromStdString(file.string())))) {
    return;
  }
  const SourcesFileEdit edit = services_.removeSource(file, name);
  if (!edit.done) {
    services_.showMessage(QStringLiteral("删除来源失败"), QString::fromStdString(edit.error));
    return;
  }
  ReloadSources();
}

}  // namespace harvester
