#include "app/services.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>

namespace harvester {

AppServices DefaultServices() {
  AppServices services;
  services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  services.showMessage = [](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  };
  services.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  services.exitProgram = [](int code) { QCoreApplication::exit(code); };
  services.runChecks = [](const std::atomic<bool>* cancel, const CountersRead& countersRead) {
    return RunStartupChecks({}, cancel, countersRead);
  };
  services.loadSources = [] { return LoadSourceList(SourcesPaths{}); };
  services.makeTray = [] { return MakeSystemTray(); };
  services.now = [] { return std::chrono::steady_clock::now(); };
  services.runCheck = [](const ActivitySource& source, std::stop_token stop) {
    CheckResult result;
    result.harvest = RunHarvest({source, stop, std::nullopt, {}});
    return result;
  };
  return services;
}

}  // namespace harvester
