#pragma once
// The application's stored settings (organisation "Brenvik Design",
// application "Pellora"). Values that the program also has built in (web
// addresses, the feedback marker) live here so an installation can change
// them without a rebuild.
#include <QString>
#include <QVariant>

namespace platform {

QVariant Setting(const QString& key, const QVariant& fallback = QVariant());
// Both write the settings file at once; false when it could not be written
// (the change then holds only for this run).
bool SetSetting(const QString& key, const QVariant& value);
bool RemoveSetting(const QString& key);

// The folder a picture was last exported to; empty before the first export.
// Kept in memory for this run only: the program stores no choices of the
// user's between runs.
QString LastExportFolder();
void SetLastExportFolder(const QString& folder);

}  // namespace platform
