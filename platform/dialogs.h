#pragma once
// File and folder choosers. The application shows Qt's dialogs; tests
// script the answers.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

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

// Answers from queues (nil when a queue is empty) and records the requests.
class ScriptedDialogs : public DialogProvider {
 public:
  FolderItem SelectFolder(const QString& prompt) override {
    folderPrompts.append(prompt);
    return folderAnswers.isEmpty() ? FolderItem() : folderAnswers.takeFirst();
  }
  FolderItem OpenFile(const OpenDialogOptions& options) override {
    openRequests.append(options);
    return fileAnswers.isEmpty() ? FolderItem() : fileAnswers.takeFirst();
  }
  FolderItem SaveFile(const SaveDialogOptions& options) override {
    saveRequests.append(options);
    return saveAnswers.isEmpty() ? FolderItem() : saveAnswers.takeFirst();
  }
  QColor ChooseColor(const QString& title, const QColor& initial) override {
    colorRequests.append({title, initial});
    return colorAnswers.isEmpty() ? QColor() : colorAnswers.takeFirst();
  }
  QList<FolderItem> folderAnswers, fileAnswers, saveAnswers;
  QList<QColor> colorAnswers;  // an invalid colour answers "cancelled"
  QStringList folderPrompts;
  QList<OpenDialogOptions> openRequests;
  QList<SaveDialogOptions> saveRequests;
  QList<QPair<QString, QColor>> colorRequests;
};

void SetDialogProvider(DialogProvider* provider);  // nullptr restores Qt's; not owned
DialogProvider& CurrentDialogs();

FolderItem SelectFolder(const QString& prompt);
FolderItem ShowOpenDialog(const OpenDialogOptions& options);
FolderItem ShowSaveDialog(const SaveDialogOptions& options);
// An invalid colour when the user cancelled.
QColor SelectColor(const QString& title, const QColor& initial);

}  // namespace platform
