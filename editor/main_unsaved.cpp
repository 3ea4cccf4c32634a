// The question before unsaved edits would be lost, and what the editor
// does when its widget is moved away under it.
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

void Main::FollowMovedFolder(const platform::FolderItem& from, const platform::FolderItem& to) {
  const platform::FolderItem moved = session_.MovedWidget(from, to);
  if (moved.IsNil()) return;
  if (!session_.InSandbox(moved)) {
    const QString name = Widget().Name();
    CloseWidget();
    platform::MsgBox(QStringLiteral("The widget \"") + name +
                     QStringLiteral("\" has been moved out of the sandbox, so it was closed in the editor."));
    return;
  }
  // The same folder stays current, so Save writes where it did; its list
  // is made anew, with the new paths.
  ReloadFoldersKeepingCurrent(moved);
}
