#include "platform/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {
QSize g_override;
}

QSize MainScreenSize() {
  if (g_override.isValid()) return g_override;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(0, 0);
}

void SetMainScreenSizeForTesting(QSize size) { g_override = size; }

}  // namespace platform
