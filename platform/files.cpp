#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/foldercopy.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

QStringList ListFolderNames(const QString& folder) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.toStdString()), ec);
  if (ec) throw RuntimeError("cannot list folder: " + folder.toStdString());
  QStringList names;
  for (const auto& entry : it) {
    names << QString::fromStdString(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

bool CopyEntry(const QString& source, const QString& target) { return CopyOneEntry(source, target); }

bool MoveToTrash(const QString& path) {
  // Qt puts the Trash under the XDG data home; make sure it exists, so the
  // file never lands in some other folder.
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) return false;
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash)) return false;
  return inTrash.contains(QLatin1String("/Trash/files/")) ||
         inTrash.contains(QLatin1String("/.Trash-"));
}

bool RenameNoReplace(const QString& from, const QString& to) {
  // link()+unlink() would not work for folders; renameat2 with NOREPLACE does.
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  struct stat sb;
  if (::lstat(t.constData(), &sb) == 0) return false;
  return ::rename(f.constData(), t.constData()) == 0;
}

}  // namespace platform
