#include "kit/keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include "platform/text.h"

namespace platform {
namespace {

// The modifiers of the key whose KeyDown is running, if any.
const Qt::KeyboardModifiers* g_handledModifiers = nullptr;

// Watches the application's key presses for the ones aimed inside a window.
// Application-wide, because a key goes to whichever control has the focus,
// and controls come and go.
class KeyDownRaiser : public QObject {
 public:
  KeyDownRaiser(QWidget* window, std::function<bool(const QString&)> keyDown)
      : QObject(window), window_(window), keyDown_(std::move(keyDown)) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      lastReceiver_ = nullptr;
      return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver != window_ && !window_->isAncestorOf(receiver)) return false;
    // A key the control ignored goes on to its parents: it is still the same press.
    const bool passedOn = lastReceiver_ && receiver != lastReceiver_ && receiver->isAncestorOf(lastReceiver_);
    lastReceiver_ = receiver;
    if (passedOn) return false;

    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = KeyDownText(*key);
    if (text.isEmpty()) return false;
    const QPointer<QWidget> window(window_);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const Qt::KeyboardModifiers* outer = g_handledModifiers;
    g_handledModifiers = &modifiers;
    const bool consumed = keyDown_(text);
    g_handledModifiers = outer;
    return consumed || !window || !window->isVisible();
  }

 private:
  QWidget* window_;
  std::function<bool(const QString&)> keyDown_;
  QPointer<QWidget> lastReceiver_;
};

}  // namespace

QString KeyDownText(const QKeyEvent& event) {
  auto chr = [](int code) { return QString(QChar(char16_t(code))); };
  switch (event.key()) {
    case Qt::Key_Left: return chr(28);
    case Qt::Key_Right: return chr(29);
    case Qt::Key_Up: return chr(30);
    case Qt::Key_Down: return chr(31);
    case Qt::Key_Return: return chr(13);
    case Qt::Key_Enter: return chr(3);
    case Qt::Key_Backspace: return chr(8);
    case Qt::Key_Tab: return chr(9);
    case Qt::Key_Delete: return chr(127);
    case Qt::Key_Escape: return chr(27);
    case Qt::Key_Home: return chr(1);
    case Qt::Key_End: return chr(4);
    case Qt::Key_PageUp: return chr(11);
    case Qt::Key_PageDown: return chr(12);
    default: break;
  }
  const QString text = event.text();
  if (!text.isEmpty() && text.at(0).unicode() >= 32) return text;
  // With Control held the platform may give a control character or nothing;
  // the key itself names the letter.
  const int key = event.key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    const QChar letter(char16_t('a' + (key - Qt::Key_A)));
    return (event.modifiers() & Qt::ShiftModifier) ? QString(letter.toUpper()) : QString(letter);
  }
  if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return chr(key);
  return text;
}

bool IsCommandKeyPress(const QKeyEvent& event) {
  return event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
         event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Copy) ||
         event.matches(QKeySequence::Paste) || event.matches(QKeySequence::SelectAll) ||
         ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_0 && event.key() <= Qt::Key_Z);
}

bool CommandKey() {
  const Qt::KeyboardModifiers modifiers =
      g_handledModifiers ? *g_handledModifiers : QGuiApplication::queryKeyboardModifiers();
  return modifiers & Qt::ControlModifier;
}

bool IsCommandW(const QString& key) { return CommandKey() && TextEquals(key, QStringLiteral("w")); }

void RaiseKeyDown(QWidget* window, std::function<bool(const QString& key)> keyDown) {
  new KeyDownRaiser(window, std::move(keyDown));
}

}  // namespace platform
