#pragma once
// The window a message, a chooser or a progress dialog belongs to: the one
// the user was working in when it was asked for. Qt centres a dialog
// without a parent on the screen, far from where the user looks, whenever
// no window is active (a modal prompt has just closed, a timer fired, a
// progress dialog went away).
class QWidget;

namespace platform {

// In this order: the modal dialog in front, the active window, the window
// that last took the user's input or was last shown and is still visible,
// any visible window. nullptr without one (or without a window system).
QWidget* AskingWindow();

// Moves dialog so that it stands centred over over (kept on over's screen);
// for a dialog that must not be owned by the window.
void CentreOver(QWidget* dialog, const QWidget* over);

}  // namespace platform
