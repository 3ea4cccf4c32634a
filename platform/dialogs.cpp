#include "platform/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>

#include "platform/override.h"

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
  FolderItem SaveFile(const SaveDialogOptions& options) override {
    QFileDialog dialog(QApplication::activeWindow(), options.title, options.initialDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::FileName, options.promptText);
    dialog.selectFile(options.suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FolderItem();
    return FolderItem(dialog.selectedFiles().first());
  }
  QColor ChooseColor(const QString& title, const QColor& initial) override {
    return QColorDialog::getColor(initial, QApplication::activeWindow(), title);
  }
};

}  // namespace

DialogProvider& CurrentDialogs() {
  static QtDialogs real;
  if (DialogProvider* replacement = Override<DialogProvider>::Current()) return *replacement;
  return real;
}

FolderItem SelectFolder(const QString& prompt) { return CurrentDialogs().SelectFolder(prompt); }
FolderItem ShowOpenDialog(const OpenDialogOptions& options) { return CurrentDialogs().OpenFile(options); }
FolderItem ShowSaveDialog(const SaveDialogOptions& options) { return CurrentDialogs().SaveFile(options); }
QColor SelectColor(const QString& title, const QColor& initial) { return CurrentDialogs().ChooseColor(title, initial); }

}  // namespace platform
