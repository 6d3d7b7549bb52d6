/*
 * Fills an AppServices with functions that reach the real desktop, clock and files. Nothing is
 * opened, read or asked here; each function does its work when the window calls it. The settings
 * file and the history stay unset for the caller to fill in.
 */
#include "app/services.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/check_runner.h"
#include "app/example_sources.h"

namespace harvester {

AppServices DefaultServices() {
  AppServices services;
  services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  services.showMessage = [](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    // Titles aside, the text may carry file names and error messages; as plain text, a "<" in them
    // is shown and not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  };
  services.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  services.exitProgram = [](int code) { QCoreApplication::exit(code); };
  services.runChecks = [](std::stop_token stop, const CountersRead& countersRead) {
    return RunStartupChecks({}, std::move(stop), countersRead);
  };
  services.loadSources = [] { return LoadSourceList(SourcesPaths{}); };
  services.makeTray = [] { return MakeSystemTray(); };
  services.now = [] { return std::chrono::steady_clock::now(); };
  services.runCheck = CheckRunner(nullptr);
  services.confirm = [](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Enter on a freshly opened question therefore cancels, and a deletion needs a deliberate
    // choice.
    box.setDefaultButton(QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Esc or closing the box counts as Cancel, so only the OK button gives true.
    return box.exec() == QMessageBox::Ok;
  };
  services.appendSource = [](const std::filesystem::path& file, const std::string& table) {
    return AppendSourceTable(file, table, kExampleSources);
  };
  services.removeSource = [](const std::filesystem::path& file, const std::string& name) {
    return RemoveSourceTable(file, name);
  };
  return services;
}

}  // namespace harvester
