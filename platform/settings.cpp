#include "platform/settings.h"

#include <QSettings>

namespace platform {
namespace {

QSettings Store() { return QSettings(QStringLiteral("Brenvik Design"), QStringLiteral("Pellora")); }

}  // namespace

QVariant Setting(const QString& key, const QVariant& fallback) { return Store().value(key, fallback); }

void SetSetting(const QString& key, const QVariant& value) {
  QSettings s = Store();
  s.setValue(key, value);
  s.sync();
}

void RemoveSetting(const QString& key) {
  QSettings s = Store();
  s.remove(key);
  s.sync();
}

}  // namespace platform
