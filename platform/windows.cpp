/*
 * Finds a widget by object name among a root and all its descendants, and closes every other
 * visible top-level window.
 */
#include "platform/windows.h"

#include <QApplication>

#include "platform/text.h"

namespace platform {

QWidget* FindControl(QWidget* root, const QString& name) {
  if (!root) return nullptr;
  if (TextEquals(root->objectName(), name)) return root;
  // findChildren searches recursively, so the first match among all descendants, in Qt's child
  // order, is returned.
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children)
    if (TextEquals(w->objectName(), name)) return w;
  return nullptr;
}

void CloseAllWindowsExcept(QWidget* keep) {
  // Hidden top-level widgets are left alone.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != keep && w->isWindow() && w->isVisible()) w->close();
}

}  // namespace platform
