#pragma once
// Dialogs answered from queues (nil, or an invalid colour, when a queue is
// empty); every request is recorded.
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "platform/dialogs.h"

namespace platform {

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

}  // namespace platform
