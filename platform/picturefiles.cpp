#include "platform/picturefiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"

namespace platform {
namespace {

bool Fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool SavePicturePNG(const FolderItem& file, const QImage& image, QString* error) {
  if (file.IsNil()) return Fail(error, QStringLiteral("no file"));
  if (image.isNull()) return Fail(error, QStringLiteral("no picture"));
  if (file.Parent().IsNil()) return Fail(error, QStringLiteral("no folder"));

  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return Fail(error, writer.errorString());
  }
  // The writer renames over the target, so a link there is replaced and the
  // file it points to is never written.
  const WriteResult written = WriteFileWhole(file.AbsolutePath(), png);
  if (!written) {
    // The system's own text always comes along, so a caller can tell the
    // cause by it as well as by the user's words.
    const QString cause = written.Cause();
    const QString system = QString::fromLocal8Bit(std::strerror(written.error));
    return Fail(error, QStringLiteral("cannot write the picture: ") +
                           (cause.isEmpty() ? system : cause + QStringLiteral(" (") + system + QStringLiteral(")")));
  }
  return true;
}

QImage OpenPictureScaled(const FolderItem& file, const std::function<QSize(QSize)>& scaledSizeFor, QSize* fullSize) {
  if (fullSize) *fullSize = QSize();
  if (file.IsNil()) return QImage();
  const QByteArray path = EncodePath(file.AbsolutePath());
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
