#pragma once
// Message boxes, message dialogs and the beep go through one sink: real
// dialogs in the application, a recorder with scripted answers in tests
// (tests/support/doubles).
#include <QString>
#include <QStringList>

namespace platform {

struct MessageDialogOptions {
  int icon = 0;  // 0 note, 1 caution, 2 stop
  QString actionButtonCaption = QStringLiteral("OK");
  bool cancelButtonVisible = false;
  QString cancelButtonCaption = QStringLiteral("Cancel");
  QString message;
  QString explanation;
};

enum class DialogButton { Action, Cancel };

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void MsgBox(const QString& text) = 0;
  virtual DialogButton ShowMessageDialog(const MessageDialogOptions& options) = 0;
  virtual void Beep() = 0;
};

// The sink in effect: an Override<MessageSink> (platform/override.h), else the
// real dialogs (or the standard error stream when PELLORA_MESSAGES=stderr).
MessageSink& CurrentMessageSink();

void MsgBox(const QString& text);
DialogButton ShowMessageDialog(const MessageDialogOptions& options);
// A caution dialog with the action button and Cancel; true when the action
// was chosen.
bool Confirm(const QString& message, const QString& explanation, const QString& actionCaption);
void Beep();

// A carriage return inside a text is a line break when shown.
QString DisplayText(const QString& text);

}  // namespace platform
