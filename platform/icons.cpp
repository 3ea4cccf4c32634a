#include "platform/icons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStyle>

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

bool IsPictureFile(const QString& path) {
  // Only regular files: a reader would block on a FIFO.
  const QFileInfo info(path);
  if (!info.isFile()) return false;
  QImageReader reader(path);
  return reader.canRead();
}

QPixmap OpenAsPicture(const QString& path) { return QPixmap(path); }

QImage ReadImageFile(const QString& path) {
  QImageReader reader(path);
  return reader.read();
}

}  // namespace platform
