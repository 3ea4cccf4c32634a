// The question before unsaved edits would be lost.
#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/messages.h"

#include <QTextDocument>

bool Main::CancelClose() { return !AskToSaveChanges(); }

bool Main::AskToSaveChanges() {
  if (!SyncUnsaved()) return true;
  const QString name = FileNameText->Text();
  const QString message =
      name.isEmpty() ? QStringLiteral("Do you want to save the changes you made to the text?")
                     : QStringLiteral("Do you want to save the changes you made to \"") + name + QStringLiteral("\"?");
  switch (platform::AskSaveChanges(message, QStringLiteral("Your changes will be lost if you don't save them."))) {
    case platform::DialogButton::Action:
      if (name.isEmpty()) {
        platform::MsgBox(QStringLiteral("The text has no file name yet: type one beside the Save button, then save."));
        return false;
      }
      // The Save button says itself when it could not save.
      SaveFileButton_Action();
      return !SyncUnsaved();
    case platform::DialogButton::AlternateAction:
      return true;
    case platform::DialogButton::Cancel:
      break;
  }
  return false;
}

bool Main::AskToSaveChangesInside(const platform::FolderItem& folder) {
  SyncUnsaved();
  if (!session_.UnsavedInside(folder)) return true;
  // Asked while the folder is still there, so Save writes into it.
  if (!AskToSaveChanges()) return false;
  if (SyncUnsaved()) ClearEditor();  // Don't Save
  return true;
}
