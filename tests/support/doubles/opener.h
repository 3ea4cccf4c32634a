#pragma once
// An opener that records every request and opens nothing.
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/opener.h"

namespace platform {

class RecordingOpener : public Opener {
 public:
  bool OpenUrl(const QUrl& url) override { urls.append(url.toString()); return true; }
  bool OpenFile(const QString& path) override { files.append(path); return true; }
  QStringList urls;
  QStringList files;
};

}  // namespace platform
