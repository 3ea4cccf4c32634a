/*
 * Picks the window a dialog should belong to and places a dialog over it. An InputTracker filters
 * every event of the application from its startup and keeps its top-level windows in the order
 * they last took a mouse press or key press or were shown. AskingWindow tries, in turn, the modal
 * widget, the active window, the tracker's latest visible window and any visible top-level window.
 * CentreOver centres a dialog on a window and keeps it inside that screen's available area.
 */
#include "platform/askingwindow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform {
namespace {

// Hidden widgets, child widgets, popups, tooltips, splash screens and the desktop never count as
// windows to ask from.
bool IsCandidate(const QWidget* w) {
  if (!w || !w->isWindow() || !w->isVisible()) return false;
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// Notes, for every top-level window, when it last took the user's input or
// was shown.
class InputTracker : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      // Not activation: the window system may activate any window when
      // another closes, which tells nothing of where the user works.
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:
        // A press on any child widget notes the top-level window that holds it.
        if (auto* w = qobject_cast<QWidget*>(watched)) Note(w->window());
        break;
      case QEvent::Show:
        // A window just shown stands in front of the others.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) Note(w);
        break;
      default:
        break;
    }
    // Returning false lets every event go on to its target.
    return false;
  }

  // Walks from the newest entry down, skipping windows that have since been hidden or deleted.
  QWidget* Latest() {
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it)
      if (IsCandidate(*it)) return *it;
    return nullptr;
  }

 private:
  void Note(QWidget* window) {
    if (!window || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return;
    // Drops deleted windows and any earlier entry for this one, so each window appears once,
    // newest last.
    recent_.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
    recent_.append(window);
  }
  QList<QPointer<QWidget>> recent_;
};

// Created only when a QApplication exists, and parented to it; the destroyed handler clears the
// pointer so that no later call uses a deleted tracker.
InputTracker* Tracker() {
  static InputTracker* tracker = nullptr;
  if (!tracker && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    tracker = new InputTracker;
    tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { tracker = nullptr; });
  }
  return tracker;
}

// Watching starts with the application, before any window takes input.
void StartTracking() { Tracker(); }
// Runs StartTracking when the core application object is constructed.
Q_COREAPP_STARTUP_FUNCTION(StartTracking)

}  // namespace

QWidget* AskingWindow() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* modal = QApplication::activeModalWidget(); IsCandidate(modal)) return modal;
  if (QWidget* active = QApplication::activeWindow(); IsCandidate(active)) return active;
  if (InputTracker* tracker = Tracker())
    if (QWidget* latest = tracker->Latest()) return latest;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (IsCandidate(w)) return w;
  return nullptr;
}

// Worked example: a 300×200 dialog over a window centred at (100, 400), on a screen whose room
// spans x 0 to 1919, gets left -50 from moveCenter; the clamp max(0, min(-50, 1920-300)) moves it
// to 0.
void CentreOver(QWidget* dialog, const QWidget* over) {
  if (!dialog || !over) return;
  // Sizes the dialog first, so that the frame size used for centring is the final one.
  dialog->adjustSize();
  QRect frame(QPoint(), dialog->frameGeometry().size());
  frame.moveCenter(over->frameGeometry().center());
  if (const QScreen* screen = over->screen()) {
    const QRect room = screen->availableGeometry();
    frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)));
    frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
  }
  dialog->move(frame.topLeft());
}

}  // namespace platform
