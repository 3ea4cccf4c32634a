#include "shell/pictures.h"

#include <QString>

QPixmap GetPicture(int number) {
  QPixmap p;
  p.load(QStringLiteral(":/pictures/%1.png").arg(number));
  return p;
}

QPixmap PelloraFlow() { return GetPicture(187); }
QPixmap BAR32folderUp() { return GetPicture(189); }
QPixmap BAR32folderadd() { return GetPicture(190); }
QPixmap BAR32pageadd() { return GetPicture(191); }
QPixmap BAR32add() { return GetPicture(192); }
QPixmap remove() { return GetPicture(211); }
