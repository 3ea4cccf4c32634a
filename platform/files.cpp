#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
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

namespace {

// A symbolic link goes into the home Trash as a link. QFile::moveToTrash
// cannot do this: it looks through the link, so a dangling link is "missing".
bool MoveLinkToTrash(const QString& dataHome, const QString& path) {
  const QString trash = dataHome + QStringLiteral("/Trash");
  const bool fresh = !QFileInfo::exists(trash);
  if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
    return false;
  if (fresh)
    QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
                          "\nDeletionDate=" +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + "\n";
  for (int i = 1; i < 10000; ++i) {
    const QString unique = i == 1 ? name : name + QStringLiteral(".%1").arg(i);
    // The info file claims the name first, as the Trash's rules ask.
    const QByteArray infoPath =
        QFile::encodeName(trash + QStringLiteral("/info/") + unique + QStringLiteral(".trashinfo"));
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
    ::close(fd);
    if (written && RenameNoReplace(path, trash + QStringLiteral("/files/") + unique)) return true;
    const int err = errno;
    ::unlink(infoPath.constData());
    if (!written || err != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool MoveToTrash(const QString& path) {
  // Qt puts the Trash under the XDG data home; make sure it exists, so the
  // file never lands in some other folder.
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) return false;
  if (QFileInfo(path).isSymLink()) return MoveLinkToTrash(dataHome, path);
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

bool ReadWholeFile(const QString& path, QByteArray* bytes) {
  if (!QFileInfo(path).isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  *bytes = file.readAll();
  return file.error() == QFileDevice::NoError;
}

}  // namespace platform
