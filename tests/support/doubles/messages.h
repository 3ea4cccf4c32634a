#pragma once
// A message sink that records what would have been shown and answers dialogs
// from a script (Cancel when the script is empty). Never blocks.
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/messages.h"

namespace platform {

class RecordingMessageSink : public MessageSink {
 public:
  void MsgBox(const QString& text) override { messages.append(text); }
  DialogButton ShowMessageDialog(const MessageDialogOptions& options) override {
    dialogs.append(options);
    return answers.isEmpty() ? DialogButton::Cancel : answers.takeFirst();
  }
  void Beep() override { ++beeps; }
  QStringList messages;
  QList<MessageDialogOptions> dialogs;
  QList<DialogButton> answers;
  int beeps = 0;
};

}  // namespace platform
