#pragma once
// One way out to the desktop: URLs and files opened with their default
// application. The application uses the desktop services; tests record
// (tests/support/doubles).
#include <QString>
#include <QUrl>

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool OpenUrl(const QUrl& url) = 0;
  virtual bool OpenFile(const QString& path) = 0;
};

// The opener in effect: an Override<Opener> (platform/override.h), else the
// desktop services.
Opener& CurrentOpener();

// Opens a URL given by the program itself.
bool ShowURL(const QString& url);
// Opens a URL that came from the network: only http or https with a host.
bool ShowNetworkURL(const QString& url);
bool LaunchPath(const QString& path);

}  // namespace platform
