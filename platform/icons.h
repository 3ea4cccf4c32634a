#pragma once
// File icons as the desktop's file browser shows them, and the picture test.
#include <QImage>
#include <QPixmap>
#include <QString>

namespace platform {

// The icon of the entry at path (file, folder or link, missing or not),
// drawn at size x size on a transparent ground: the alpha channel is its mask.
QPixmap FileIcon(const QString& path, int size = 16);

// True when path is a regular file that an image reader can read.
bool IsPictureFile(const QString& path);

// The picture a file holds; a null pixmap when it holds none.
QPixmap OpenAsPicture(const QString& path);

// The image a file holds with its text fields (a PNG's tEXt chunks); a null
// image when it holds none. With a format ("png"), only that format's reader
// is tried and no image-format plugin of another format is loaded.
QImage ReadImageFile(const QString& path, const char* format = nullptr);

}  // namespace platform
