#pragma once
// Message boxes, message dialogs and the beep go through one sink: real
// dialogs in the application, a recorder with scripted answers in tests
// (tests/support/doubles).
#include <QString>
#include <QStringList>

namespace platform {

enum class DialogButton { Action, Cancel, AlternateAction };

struct MessageDialogOptions {
  int icon = 0;  // 0 note, 1 caution, 2 stop
  QString actionButtonCaption = QStringLiteral("OK");
  bool cancelButtonVisible = false;
  QString cancelButtonCaption = QStringLiteral("Cancel");
  // A third button, left of Cancel (as "Don't Save" is).
  bool alternateActionButtonVisible = false;
  QString alternateActionButtonCaption;
  QString message;
  QString explanation;
  // The button that Return presses. Escape always presses Cancel.
  DialogButton defaultButton = DialogButton::Action;
};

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
// was chosen. Cancel is the default button unless the caller says the
// action keeps what it replaces (in the Trash): an action that overwrites
// or deletes for good is never taken by a Return pressed in passing.
bool Confirm(const QString& message, const QString& explanation, const QString& actionCaption,
             DialogButton defaultButton = DialogButton::Cancel);
void Beep();

// The question before work not yet saved would be lost: "Save", "Don't Save"
// and "Cancel". Action is Save, AlternateAction is Don't Save.
DialogButton AskSaveChanges(const QString& message, const QString& explanation);

// A carriage return inside a text is a line break when shown.
QString DisplayText(const QString& text);

}  // namespace platform
