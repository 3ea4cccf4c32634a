#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace platform {
namespace {

class QtDialogs : public DialogProvider {
 public:
  FolderItem SelectFolder(const QString& prompt) override {
    const QString dir = QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt);
    return dir.isEmpty() ? FolderItem() : FolderItem(dir);
  }
  FolderItem OpenFile(const OpenDialogSpec& spec) override {
    QFileDialog dialog(QApplication::activeWindow(), spec.title, spec.initialDirectory);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::LookIn, spec.promptText);
    if (!spec.nameFilters.isEmpty()) dialog.setNameFilters(spec.nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FolderItem();
    return FolderItem(dialog.selectedFiles().first());
  }
};

DialogProvider* g_override = nullptr;

}  // namespace

void SetDialogProvider(DialogProvider* provider) { g_override = provider; }

DialogProvider& CurrentDialogs() {
  static QtDialogs real;
  return g_override ? *g_override : real;
}

FolderItem SelectFolder(const QString& prompt) { return CurrentDialogs().SelectFolder(prompt); }
FolderItem ShowOpenDialog(const OpenDialogSpec& spec) { return CurrentDialogs().OpenFile(spec); }

}  // namespace platform
