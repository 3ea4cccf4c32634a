/*
 * Reads and writes settings through a fresh QSettings made for each call, and keeps the last
 * export folder in a function-local static that lives only as long as the process.
 */
#include "platform/settings.h"

#include <QSettings>

namespace platform {
namespace {

QSettings Store() { return QSettings(QStringLiteral("Brenvik Design"), QStringLiteral("Pellora")); }

QString& ExportFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QVariant Setting(const QString& key, const QVariant& fallback) { return Store().value(key, fallback); }

bool SetSetting(const QString& key, const QVariant& value) {
  QSettings s = Store();
  s.setValue(key, value);
  // Without sync the write could wait, and status would not yet tell whether this change reached
  // the file.
  s.sync();
  return s.status() == QSettings::NoError;
}

bool RemoveSetting(const QString& key) {
  QSettings s = Store();
  s.remove(key);
  s.sync();
  return s.status() == QSettings::NoError;
}

QString LastExportFolder() { return ExportFolder(); }

void SetLastExportFolder(const QString& folder) { ExportFolder() = folder; }

}  // namespace platform
