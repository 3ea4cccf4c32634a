/*
 * Routes message boxes, option dialogs and beeps to the sink chosen at each call: an installed
 * override if there is one, otherwise Qt dialogs or a writer to the standard error stream. The
 * free functions MsgBox, ShowMessageDialog and Beep forward to CurrentMessageSink. Confirm and
 * AskSaveChanges fill in MessageDialogOptions and then go through ShowMessageDialog, so an
 * override sink sees their dialogs too. Both sinks pass shown text through DisplayText first.
 */
#include "platform/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "platform/askingwindow.h"
#include "platform/override.h"

namespace platform {
namespace {

class DialogSink : public MessageSink {
 public:
  void MsgBox(const QString& text) override {
    // Modal and parented to AskingWindow; plain text format makes text that looks like markup show
    // as written.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), DisplayText(text),
                    QMessageBox::Ok, AskingWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  DialogButton ShowMessageDialog(const MessageDialogOptions& options) override {
    const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                       QMessageBox::Critical};
    QMessageBox box(AskingWindow());
    // An index outside 0..2 shows no icon; for example, icon 3 gives NoIcon rather than reading
    // past the array.
    box.setIcon(options.icon >= 0 && options.icon <= 2 ? icons[options.icon] : QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(options.message));
    box.setInformativeText(DisplayText(options.explanation));
    QPushButton* action = box.addButton(options.actionButtonCaption, QMessageBox::AcceptRole);
    QPushButton* alternate = options.alternateActionButtonVisible
                                 ? box.addButton(options.alternateActionButtonCaption, QMessageBox::DestructiveRole)
                                 : nullptr;
    QPushButton* cancel = options.cancelButtonVisible
                              ? box.addButton(options.cancelButtonCaption, QMessageBox::RejectRole)
                              : nullptr;
    // The requested default applies only if that button is shown; Cancel requested with
    // cancelButtonVisible false leaves Action as the default.
    QPushButton* preferred = action;
    if (options.defaultButton == DialogButton::Cancel && cancel) preferred = cancel;
    if (options.defaultButton == DialogButton::AlternateAction && alternate) preferred = alternate;
    box.setDefaultButton(preferred);
    // Escape is tied to Cancel only when Cancel is shown.
    if (cancel) box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == action) return DialogButton::Action;
    if (alternate && box.clickedButton() == alternate) return DialogButton::AlternateAction;
    // Any other way of closing the box, including the Cancel button, reports Cancel.
    return DialogButton::Cancel;
  }
  void Beep() override { QApplication::beep(); }
};

// For runs without anyone at the screen (PELLORA_MESSAGES=stderr): messages
// are written to the standard error stream and dialogs are cancelled.
class StderrSink : public MessageSink {
 public:
  void MsgBox(const QString& text) override {
    std::fprintf(stderr, "%s\n", DisplayText(text).toLocal8Bit().constData());
    std::fflush(stderr);
  }
  DialogButton ShowMessageDialog(const MessageDialogOptions& options) override {
    // Only the message is printed, without the explanation, and the answer is always Cancel.
    MsgBox(options.message);
    return DialogButton::Cancel;
  }
  void Beep() override {}
};

}  // namespace

MessageSink& CurrentMessageSink() {
  static DialogSink real;
  static StderrSink toStderr;
  if (MessageSink* replacement = Override<MessageSink>::Current()) return *replacement;
  // Read once, at the first call that finds no override; later changes to the variable are not
  // seen.
  static const bool useStderr = qgetenv("PELLORA_MESSAGES") == "stderr";
  return useStderr ? static_cast<MessageSink&>(toStderr) : real;
}

bool Confirm(const QString& message, const QString& explanation, const QString& actionCaption,
             DialogButton defaultButton) {
  MessageDialogOptions ask;
  ask.defaultButton = defaultButton;
  ask.icon = 1;
  ask.actionButtonCaption = actionCaption;
  ask.cancelButtonVisible = true;
  ask.message = message;
  ask.explanation = explanation;
  return ShowMessageDialog(ask) == DialogButton::Action;
}

DialogButton AskSaveChanges(const QString& message, const QString& explanation) {
  MessageDialogOptions ask;
  ask.icon = 1;
  ask.actionButtonCaption = QStringLiteral("Save");
  ask.alternateActionButtonVisible = true;
  ask.alternateActionButtonCaption = QStringLiteral("Don't Save");
  // Save loses nothing, so Return may take it; Escape cancels.
  ask.defaultButton = DialogButton::Action;
  ask.cancelButtonVisible = true;
  ask.message = message;
  ask.explanation = explanation;
  return ShowMessageDialog(ask);
}

void MsgBox(const QString& text) { CurrentMessageSink().MsgBox(text); }
DialogButton ShowMessageDialog(const MessageDialogOptions& options) {
  return CurrentMessageSink().ShowMessageDialog(options);
}
void Beep() { CurrentMessageSink().Beep(); }

QString DisplayText(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // Runs after CRLF pairs are merged, so "\r\n" gives one line break, not two, and a lone CR still
  // becomes one.
  out.replace(QChar(13), QChar(10));
  return out;
}

}  // namespace platform
