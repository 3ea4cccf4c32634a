/*
 * Returns the main screen's size, preferring a size put in effect through
 * Override<MainScreenPlace> over the primary screen's geometry.
 */
#include "platform/screens.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/override.h"

namespace platform {

QSize MainScreenSize() {
  if (const MainScreenPlace* place = Override<MainScreenPlace>::Current()) return place->size;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(0, 0);
}

}  // namespace platform
