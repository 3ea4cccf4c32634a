#include "platform/stagingfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/stat.h>

namespace platform {

QString CreateStagingFolder(const QString& parent) {
  static std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".pellora-new-%016llx", static_cast<unsigned long long>(rng()));
    const QString path = parent + u'/' + QLatin1String(name);
    // mkdir, not mkdtemp: the finished folder keeps the usual permissions.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return path;
    if (errno != EEXIST) return QString();
  }
  return QString();
}

bool RemoveFolderTree(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return true;
  if (info.isSymLink() || !info.isDir()) return QFile::remove(path);
  // removeRecursively removes links inside as links.
  return QDir(path).removeRecursively();
}

}  // namespace platform
