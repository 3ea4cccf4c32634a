#include "platform/picturefiles.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString ErrnoText(const char* what) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool Fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// Opens a new file with a name of its own beside the target; 0666 less the
// umask, as any new file gets.
int CreateTemporaryBeside(const QString& folder, const QString& name, QByteArray* tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString candidate = QStringLiteral("%1/.%2.%3.tmp")
                                  .arg(folder, name)
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray path = QFile::encodeName(candidate);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      *tempPath = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool SavePicturePNG(const FolderItem& file, const QImage& image, QString* error) {
  if (file.IsNil()) return Fail(error, QStringLiteral("no file"));
  if (image.isNull()) return Fail(error, QStringLiteral("no picture"));
  const QString target = file.AbsolutePath();
  const FolderItem parent = file.Parent();
  if (parent.IsNil()) return Fail(error, QStringLiteral("no folder"));

  QByteArray tempPath;
  const int fd = CreateTemporaryBeside(parent.AbsolutePath(), file.Name(), &tempPath);
  if (fd < 0) return Fail(error, ErrnoText("cannot create a file in the folder"));

  bool written = false;
  QString why;
  {
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      why = out.errorString();
    } else {
      QImageWriter writer(&out, "png");
      if (!writer.write(image)) why = writer.errorString();
      else if (!out.flush()) why = out.errorString();
      else written = true;
      out.close();
    }
  }
  // The picture reaches the disk before it takes the name.
  if (written && ::fdatasync(fd) != 0) {
    written = false;
    why = ErrnoText("cannot write to the disk");
  }
  if (::close(fd) != 0 && written) {
    written = false;
    why = ErrnoText("cannot finish the file");
  }
  // rename() replaces a link at the target by the new file and never writes
  // through it.
  if (written && ::rename(tempPath.constData(), QFile::encodeName(target).constData()) != 0) {
    written = false;
    why = ErrnoText("cannot replace the file");
  }
  if (!written) {
    ::unlink(tempPath.constData());
    return Fail(error, why);
  }
  return true;
}

QImage OpenPictureScaled(const FolderItem& file, const std::function<QSize(QSize)>& scaledSizeFor, QSize* fullSize) {
  if (fullSize) *fullSize = QSize();
  if (file.IsNil()) return QImage();
  const QByteArray path = QFile::encodeName(file.AbsolutePath());
  // Only a regular file, and the one that was checked: no link, no FIFO.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return QImage();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return QImage();
  }
  QFile in;
  if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return QImage();
  }
  QImageReader reader(&in);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QImage();
  if (fullSize) *fullSize = size;
  const QSize scaled = scaledSizeFor ? scaledSizeFor(size) : size;
  if (scaled.isEmpty()) return QImage();
  if (scaled != size) reader.setScaledSize(scaled);
  return reader.read();
}

}  // namespace platform
