/*
 * Stores a few remembered values behind typed getters and setters that all go through Value and
 * SetValue. The constructor decides once where they live: with an empty path settings_ stays null
 * and memory_ is used instead. A key never written reads as false or empty.
 */
#include "app/user_settings.h"

#include <QDir>

namespace harvester {
namespace {

// The part before the slash becomes the INI section. Renaming a key loses the value users have
// already stored.
const QString kScheduled = QStringLiteral("checks/every30Minutes");
const QString kSources = QStringLiteral("checks/sources");
const QString kLastPicked = QStringLiteral("window/lastPicked");
const QString kTrayHint = QStringLiteral("tray/closeHintShown");
const QString kNoTrayHint = QStringLiteral("tray/noTrayHintShown");

}  // namespace

QString SettingsFileIn(const QString& configFolder) {
  return QDir(configFolder).filePath(QStringLiteral("settings.ini"));
}

UserSettings::UserSettings(const QString& file) {
  if (!file.isEmpty()) settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QVariant UserSettings::Value(const QString& key) const {
  return settings_ ? settings_->value(key) : memory_.value(key);
}

void UserSettings::SetValue(const QString& key, const QVariant& value) {
  if (!settings_) {
    memory_.insert(key, value);
    return;
  }
  settings_->setValue(key, value);
  // Writes the file now instead of leaving it to QSettings' later automatic sync.
  settings_->sync();
}

bool UserSettings::ScheduledChecks() const {
  return Value(kScheduled).toBool();
}

void UserSettings::SetScheduledChecks(bool on) {
  SetValue(kScheduled, on);
}

std::string UserSettings::LastPicked() const {
  return Value(kLastPicked).toString().toStdString();
}

void UserSettings::SetLastPicked(const std::string& identity) {
  SetValue(kLastPicked, QString::fromStdString(identity));
}

std::vector<std::string> UserSettings::CheckedSources() const {
  std::vector<std::string> sources;
  // Blank entries are dropped and the others trimmed: {" a ", ""} gives {"a"}. A list of blanks
  // alone therefore also falls back to the last pick, and the result is empty when there is none.
  for (const QString& source : Value(kSources).toStringList()) {
    if (!source.trimmed().isEmpty()) sources.push_back(source.trimmed().toStdString());
  }
  if (sources.empty() && !LastPicked().empty()) sources.push_back(LastPicked());
  return sources;
}

bool UserSettings::TrayHintShown() const {
  return Value(kTrayHint).toBool();
}

void UserSettings::SetTrayHintShown() {
  SetValue(kTrayHint, true);
}

bool UserSettings::NoTrayHintShown() const {
  return Value(kNoTrayHint).toBool();
}

void UserSettings::SetNoTrayHintShown() {
  SetValue(kNoTrayHint, true);
}

}  // namespace harvester
