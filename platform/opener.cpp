/*
 * Sends URLs and files to their default application through the Opener in effect: an installed
 * Override<Opener>, else a desktop-services opener. The network-URL path is checked before it is
 * handed on.
 */
#include "platform/opener.h"

#include <QDesktopServices>

#include "platform/override.h"

namespace platform {
namespace {

class DesktopOpener : public Opener {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
  bool OpenFile(const QString& path) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  }
};

}  // namespace

Opener& CurrentOpener() {
  // Made on the first call and kept, so the same default returns whenever no override is
  // installed.
  static DesktopOpener desktop;
  if (Opener* replacement = Override<Opener>::Current()) return *replacement;
  return desktop;
}

bool ShowURL(const QString& url) { return CurrentOpener().OpenUrl(QUrl(url)); }

bool ShowNetworkURL(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty()) return false;
  if (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) return false;
  return CurrentOpener().OpenUrl(u);
}

bool LaunchPath(const QString& path) { return CurrentOpener().OpenFile(path); }

}  // namespace platform
