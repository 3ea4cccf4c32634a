#include "platform/busycursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace platform {

BusyCursor::BusyCursor() {
  // Without a window system (a command-line tool) there is nothing to show;
  // the cursor belongs to the window's thread.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
      QThread::currentThread() != QCoreApplication::instance()->thread())
    return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  set_ = true;
}

BusyCursor::~BusyCursor() {
  if (set_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace platform
