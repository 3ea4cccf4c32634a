#pragma once
// Keys as KeyDown handlers see them: a key press becomes a one-character key
// text, the Command key is Control, and a window can raise KeyDown for every
// key pressed anywhere inside it.
#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

namespace platform {

// The key text that a key press gives to KeyDown handlers: the typed text, or
// for the editing keys a control character (arrows 28 to 31, Return 13,
// Enter 3, Backspace 8, Tab 9, Delete 127, Escape 27, Home 1, End 4,
// Page Up 11, Page Down 12). With Control held the letter itself ("w", or
// "W" with Shift). Empty for a modifier key alone.
QString KeyDownText(const QKeyEvent& event);

// True when a key press is a command rather than typing: a shortcut of the
// Edit menu (undo, redo, cut, copy, paste, select all) or Control with a
// letter or digit.
bool IsCommandKeyPress(const QKeyEvent& event);

// Whether the Command key (Control) is down: for the key being handled while
// a KeyDown raised by RaiseKeyDown runs, else the keyboard's present state.
bool CommandKey();

// The Command-W rule of the tool windows: the Command key down and the key
// "w" in either case.
bool IsCommandW(const QString& key);

// Raises keyDown with the key text of every key pressed inside window (in any
// of its controls) before the control sees it, once per press. The key goes
// no further when keyDown returns true or when it closed or hid the window.
// Lives as long as window.
void RaiseKeyDown(QWidget* window, std::function<bool(const QString& key)> keyDown);

}  // namespace platform
