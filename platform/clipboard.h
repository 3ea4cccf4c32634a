#pragma once
// The desktop clipboard, as plain text.
#include <QString>
#include <functional>

class QObject;

namespace platform {

bool ClipboardTextAvailable();
QString ClipboardText();
void SetClipboardText(const QString& text);
// Calls changed whenever the clipboard's content changes, for as long as
// context lives.
void WatchClipboard(QObject* context, std::function<void()> changed);

}  // namespace platform
