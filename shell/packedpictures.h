#pragma once
// The program's pictures as the build decoded them from resources/pictures
// (resources/pack_pictures.cpp): the pixels a QPixmap keeps, ready to use, so
// that start-up inflates no PNG for them.
#include <QImage>

namespace pictures {

struct PackedPicture {
  int number;
  int width;
  int height;
  qsizetype bytesPerLine;
  QImage::Format format;
  const uchar* bits;
};

// The picture of that number, or null when the build packed none.
const PackedPicture* FindPackedPicture(int number);

}  // namespace pictures
