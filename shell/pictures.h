#pragma once
// Named pictures and the hand cursor, loaded from the application's
// resources by number on first use and kept for the run.
#include <QPixmap>

QPixmap GetPicture(int number);
QPixmap PelloraFlow();
QPixmap BAR32folderUp();
QPixmap BAR32folderadd();
QPixmap BAR32pageadd();
QPixmap BAR32add();
QPixmap remove();
