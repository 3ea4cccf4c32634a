#pragma once
// Pictures on disk: PNG files written whole or not at all, and pictures read
// back scaled for small previews.
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

#include "platform/folderitem.h"

namespace platform {

// Writes image as a PNG file (its alpha channel as the transparency) at
// file's path. The picture goes to a temporary file in the same folder,
// reaches the disk, and is then renamed over the target, so an interrupted
// write never leaves half a picture under the name. A symbolic link at the
// target is replaced as a link; the file it points to is never written.
// The folder must exist: it is never created. False when nothing was
// written (error, when given, says why); the old file is then untouched.
bool SavePicturePNG(const FolderItem& file, const QImage& image, QString* error = nullptr);

// Reads the picture in a regular file (a link is not followed). fullSize
// gets the picture's own size; scaledSizeFor turns that size into the size
// to decode at, line by line where the format allows, so a picture too large
// to decode whole can still be shown small. A null image when the file is
// missing, not a regular file, not a readable picture, or the scaled size
// is empty.
QImage OpenPictureScaled(const FolderItem& file, const std::function<QSize(QSize)>& scaledSizeFor,
                         QSize* fullSize = nullptr);

}  // namespace platform
