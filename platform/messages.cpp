#include "platform/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

class DialogSink : public MessageSink {
 public:
  void MsgBox(const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), DisplayText(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  DialogButton ShowMessageDialog(const MessageDialogSpec& spec) override {
    const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                       QMessageBox::Critical};
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(spec.icon >= 0 && spec.icon <= 2 ? icons[spec.icon] : QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(spec.message));
    box.setInformativeText(DisplayText(spec.explanation));
    QPushButton* action = box.addButton(spec.actionButtonCaption, QMessageBox::AcceptRole);
    if (spec.cancelButtonVisible) box.addButton(spec.cancelButtonCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    box.exec();
    return box.clickedButton() == action ? DialogButton::Action : DialogButton::Cancel;
  }
  void Beep() override { QApplication::beep(); }
};

MessageSink* g_override = nullptr;

}  // namespace

void SetMessageSink(MessageSink* sink) { g_override = sink; }

MessageSink& CurrentMessageSink() {
  static DialogSink real;
  return g_override ? *g_override : real;
}

void MsgBox(const QString& text) { CurrentMessageSink().MsgBox(text); }
DialogButton ShowMessageDialog(const MessageDialogSpec& spec) {
  return CurrentMessageSink().ShowMessageDialog(spec);
}
void Beep() { CurrentMessageSink().Beep(); }

QString DisplayText(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  out.replace(QChar(13), QChar(10));
  return out;
}

}  // namespace platform
