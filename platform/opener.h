#pragma once
// One way out to the desktop: URLs and files opened with their default
// application. The application uses the desktop services; tests record.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool OpenUrl(const QUrl& url) = 0;
  virtual bool OpenFile(const QString& path) = 0;
};

// Records every request and opens nothing.
class RecordingOpener : public Opener {
 public:
  bool OpenUrl(const QUrl& url) override { urls.append(url.toString()); return true; }
  bool OpenFile(const QString& path) override { files.append(path); return true; }
  QStringList urls;
  QStringList files;
};

// Replaces the opener; nullptr restores the desktop one. Not owned.
void SetOpener(Opener* opener);
Opener& CurrentOpener();

// Opens a URL given by the program itself.
bool ShowURL(const QString& url);
// Opens a URL that came from the network: only http or https with a host.
bool ShowNetworkURL(const QString& url);
bool LaunchPath(const QString& path);

}  // namespace platform
