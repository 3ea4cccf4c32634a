#pragma once
// File and folder choosers. The application shows Qt's dialogs; tests
// script the answers (tests/support/doubles).
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/folderitem.h"

namespace platform {

struct OpenDialogOptions {
  QString initialDirectory;
  QString promptText;
  QString title;
  QStringList nameFilters;  // empty: any file
};

struct SaveDialogOptions {
  QString title;
  QString promptText;
  QString initialDirectory;
  QString suggestedName;
  // Folders for which this answers true are items, not places: the dialog
  // never opens one (a double click or a typed name selects it, Return
  // chooses it) and never shows what is inside. Empty: every folder opens.
  std::function<bool(const FolderItem&)> isBundle = {};
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // nil when cancelled.
  virtual FolderItem SelectFolder(const QString& prompt) = 0;
  virtual FolderItem OpenFile(const OpenDialogOptions& options) = 0;
  // The path the user chose to save to (it may not exist yet); nil when cancelled.
  virtual FolderItem SaveFile(const SaveDialogOptions& options) = 0;
  // An invalid colour when cancelled.
  virtual QColor ChooseColor(const QString& title, const QColor& initial) = 0;
};

// The provider in effect: an Override<DialogProvider> (platform/override.h),
// else Qt's dialogs.
DialogProvider& CurrentDialogs();

FolderItem SelectFolder(const QString& prompt);
FolderItem ShowOpenDialog(const OpenDialogOptions& options);
FolderItem ShowSaveDialog(const SaveDialogOptions& options);
// An invalid colour when the user cancelled.
QColor SelectColor(const QString& title, const QColor& initial);

}  // namespace platform
