#pragma once
// What the window remembers for its user, in QSettings' INI form in the user's config folder
// (beside the sources file). Without a file (tests, no home folder) the values live only as long
// as the object.

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

namespace harvester {

class UserSettings {
 public:
  // file: the settings file's path; empty keeps nothing on disk.
  explicit UserSettings(const QString& file);

  bool ScheduledChecks() const;
  void SetScheduledChecks(bool on);
  // The identity of the source picked last.
  std::string LastPicked() const;
  void SetLastPicked(const std::string& identity);
  // The sources the scheduled checks harvest: the list under checks/sources when the user wrote
  // one, otherwise the source picked last.
  std::vector<std::string> CheckedSources() const;
  // Whether the window has said once that it stays in the tray when closed.
  bool TrayHintShown() const;
  void SetTrayHintShown();
  // Whether the window has said once that scheduled checks need a tray this desktop lacks.
  bool NoTrayHintShown() const;
  void SetNoTrayHintShown();

 private:
  QVariant Value(const QString& key) const;
  void SetValue(const QString& key, const QVariant& value);

  std::unique_ptr<QSettings> settings_;
  QVariantMap memory_;
};

// The settings file in a config folder (".../activity-harvester").
QString SettingsFileIn(const QString& configFolder);

}  // namespace harvester
