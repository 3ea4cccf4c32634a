/*
 * Gives plain-text access to the desktop clipboard. When no GUI application exists, every function
 * reports no text, returns an empty string or does nothing.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {
namespace {

// Without a GUI application there is no clipboard.
QClipboard* Board() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

}  // namespace

bool ClipboardTextAvailable() {
  const QClipboard* board = Board();
  const QMimeData* data = board ? board->mimeData() : nullptr;
  return data && data->hasText();
}

QString ClipboardText() {
  const QClipboard* board = Board();
  return board ? board->text() : QString();
}

void SetClipboardText(const QString& text) {
  if (QClipboard* board = Board()) board->setText(text);
}

void WatchClipboard(QObject* context, std::function<void()> changed) {
  // Qt drops this connection once context is destroyed, so changed never runs after that.
  if (QClipboard* board = Board()) QObject::connect(board, &QClipboard::dataChanged, context, std::move(changed));
}

}  // namespace platform
