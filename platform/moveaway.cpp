#include "platform/moveaway.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/override.h"
#include "platform/stagingfolder.h"

namespace platform {

bool Mover::MoveToTrash(const QString& path, QString* trashedAt, const QString& recordAs) {
  return platform::MoveToTrash(path, trashedAt, recordAs);
}

bool Mover::RenameNoReplace(const QString& from, const QString& to) { return platform::RenameNoReplace(from, to); }

QString Mover::SwapIntoPlace(const QString& staging, const QString& dest, OldCopy old, bool* swapped,
                             int* listError) {
  return platform::SwapIntoPlace(staging, dest, old, swapped, listError);
}

Mover& CurrentMover() {
  static Mover real;
  Mover* replacement = Override<Mover>::Current();
  return replacement ? *replacement : real;
}

namespace {

// Immutable and append-only stop renames and removals even for root; a file
// system without these flags has none set.
bool Locked(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
}

bool Writeable(const QByteArray& path) { return ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0; }

}  // namespace

QString MoveToTrashProblem(const QString& path) {
  const QByteArray raw = EncodePath(QDir::cleanPath(path));
  const qsizetype slash = raw.lastIndexOf('/');
  if (slash < 0) return QStringLiteral("it has no folder");
  const QByteArray parent = slash == 0 ? QByteArray("/") : raw.left(slash);
  struct stat item, folder;
  if (::lstat(raw.constData(), &item) != 0) return QStringLiteral("it cannot be found");
  if (::stat(parent.constData(), &folder) != 0) return QStringLiteral("its folder cannot be found");
  // Only folders and regular files are opened for their flags: opening a
  // device could do something.
  if ((S_ISDIR(item.st_mode) || S_ISREG(item.st_mode)) && Locked(raw)) return QStringLiteral("it is locked");
  if (Locked(parent)) return QStringLiteral("its folder is locked");
  if (!Writeable(parent)) return QStringLiteral("its folder is read-only");
  // A folder that moves to another folder has its ".." rewritten.
  if (S_ISDIR(item.st_mode) && !Writeable(raw)) return QStringLiteral("it is read-only");
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) && me != 0 && item.st_uid != me && folder.st_uid != me)
    return QStringLiteral("its folder lets only its owner move it");
  if (!TrashCanTake(path)) {
    const QString cause = TrashFailureCause(path, 0);
    return cause.isEmpty() ? QStringLiteral("no Trash on its disk can take it") : cause;
  }
  return QString();
}

QString TrashFailureCause(const QString& path, int error) {
  // A full or read-only disk is said as such, wherever the Trash is.
  if (error == ENOSPC || error == EDQUOT || error == EROFS) return WriteFailureCause(error);
  const QString trash = TrashFolderFor(path);
  if (trash.isEmpty()) return WriteFailureCause(error);
  const QString named = QStringLiteral("the Trash \"") + trash + u'"';
  // The Trash and its "files" and "info" are made when missing; what stands
  // in the way of that, or of writing into them, is the cause.
  for (const QString& sub : {QString(), QStringLiteral("files"), QStringLiteral("info")}) {
    const QByteArray at = EncodePath(sub.isEmpty() ? trash : trash + u'/' + sub);
    struct stat st;
    if (::stat(at.constData(), &st) != 0) {
      if (errno != ENOENT) break;
      const QByteArray parent = at.left(at.lastIndexOf('/'));
      if (!Writeable(parent)) return named + QStringLiteral(" cannot be made: its folder is read-only");
      continue;
    }
    if (!S_ISDIR(st.st_mode))
      return sub.isEmpty() ? named + QStringLiteral(" is a file, not a folder")
                           : named + QStringLiteral(" holds a file \"") + sub + QStringLiteral("\" where it needs a folder");
    if (!Writeable(at)) return named + QStringLiteral(" is read-only");
  }
  return WriteFailureCause(error);
}

}  // namespace platform
