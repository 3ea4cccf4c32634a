#pragma once
// File and folder choosers. The application shows Qt's dialogs; tests
// script the answers.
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

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // nil when cancelled.
  virtual FolderItem SelectFolder(const QString& prompt) = 0;
  virtual FolderItem OpenFile(const OpenDialogOptions& options) = 0;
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
  QList<FolderItem> folderAnswers, fileAnswers;
  QStringList folderPrompts;
  QList<OpenDialogOptions> openRequests;
};

void SetDialogProvider(DialogProvider* provider);  // nullptr restores Qt's; not owned
DialogProvider& CurrentDialogs();

FolderItem SelectFolder(const QString& prompt);
FolderItem ShowOpenDialog(const OpenDialogOptions& options);

}  // namespace platform
