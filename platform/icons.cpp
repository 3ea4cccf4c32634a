#include "platform/icons.h"

#include <QApplication>
#include <QBuffer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStyle>

#include "platform/files.h"

namespace platform {
namespace {

QIcon StyleFallback(const QFileInfo& info) {
  QStyle* style = QApplication::style();
  if (!style) return QIcon();
  if (info.isSymLink() && !info.exists()) return style->standardIcon(QStyle::SP_FileLinkIcon);
  if (info.isDir()) return style->standardIcon(info.isSymLink() ? QStyle::SP_DirLinkIcon : QStyle::SP_DirIcon);
  return style->standardIcon(info.isSymLink() ? QStyle::SP_FileLinkIcon : QStyle::SP_FileIcon);
}

}  // namespace

QPixmap FileIcon(const QString& path, int size) {
  static QFileIconProvider provider;
  const QFileInfo info(path);
  QIcon icon = provider.icon(info);
  QPixmap source = icon.isNull() ? QPixmap() : icon.pixmap(size, size);
  if (source.isNull()) source = StyleFallback(info).pixmap(size, size);

  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  if (!source.isNull()) {
    QPainter painter(&picture);
    painter.drawPixmap(QRect(0, 0, size, size), source);
  }
  return picture;
}

namespace {

// Pictures larger than this are not shown.
constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;

QImage DecodePicture(const QString& path) {
  // Only regular files (a reader would block on a FIFO), read through the
  // one reader of disk files.
  const QByteArray bytes = ReadRegularFile(path, kMaxPictureBytes);
  if (bytes.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.read();
}

}  // namespace

bool IsPictureFile(const QString& path) {
  // A file is a picture only when it decodes as one: a text that merely
  // starts like a picture's signature ("P1 = 3;", "BM...", "GIF89a...",
  // "/* XPM */") would otherwise open as an empty picture.
  return !DecodePicture(path).isNull();
}

QPixmap OpenAsPicture(const QString& path) { return QPixmap::fromImage(DecodePicture(path)); }

QImage ReadImageFile(const QString& path, const char* format) {
  QImageReader reader(path, format);
  // Even with a format named, the reader otherwise asks every plugin.
  if (format) reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace platform
