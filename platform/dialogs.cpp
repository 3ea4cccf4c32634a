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
  FolderItem OpenFile(const OpenDialogOptions& options) override {
    QFileDialog dialog(QApplication::activeWindow(), options.title, options.initialDirectory);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::LookIn, options.promptText);
    if (!options.nameFilters.isEmpty()) dialog.setNameFilters(options.nameFilters);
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
FolderItem ShowOpenDialog(const OpenDialogOptions& options) { return CurrentDialogs().OpenFile(options); }

}  // namespace platform
