#pragma once
// Handler guards, one-instance windows and finding controls by name.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/messages.h"

namespace platform {

// Runs a handler; any exception becomes a message box with the handler's fixed
// text, so nothing crosses the event loop. True when the handler ran through.
template <class F>
bool Guard(const QString& text, F&& handler) {
  try {
    std::forward<F>(handler)();
    return true;
  } catch (...) {
    MsgBox(text);
    return false;
  }
}

// The same for handlers with a result: the fallback is returned after a failure.
template <class R, class F>
R GuardOr(const QString& text, R fallback, F&& handler) {
  try {
    return std::forward<F>(handler)();
  } catch (...) {
    MsgBox(text);
    return fallback;
  }
}

// Each window class has one instance at a time: made on first use, destroyed
// when it closes (the class sets Qt::WA_DeleteOnClose).
template <class W>
class WindowSlot {
 public:
  static W* Existing() { return slot().data(); }
  static W& Get() {
    if (!slot()) slot() = new W();
    return *slot();
  }
  // A window that has closed calls this: it is only waiting to be deleted,
  // and the next use must make a new one.
  static void Release(W* window) {
    if (slot() == window) slot() = nullptr;
  }

 private:
  static QPointer<W>& slot() {
    static QPointer<W> s;
    return s;
  }
};

template <class W>
W& Instance() { return WindowSlot<W>::Get(); }
template <class W>
W* ExistingInstance() { return WindowSlot<W>::Existing(); }

// Finds a control below root by its name, ignoring letter case.
QWidget* FindControl(QWidget* root, const QString& name);
template <class T>
T* FindControlAs(QWidget* root, const QString& name) { return qobject_cast<T*>(FindControl(root, name)); }

// Closes and destroys every top-level window except keep (tests use it
// between cases).
void CloseAllWindowsExcept(QWidget* keep);

}  // namespace platform
