#pragma once
// The bundle writer: the wizard's fields become a widget bundle in the user's
// widget folder, which is then handed to the editor.
#include "platform/folderitem.h"
#include "wizard/wizardmodel.h"

namespace wizard {

// Writes the bundle "<fDisplayName>.wdgt" into the user's widget folder
// (Commands().ThirdPartyWidgets(), created with its parents when missing):
// Default_reverse.png, Default.png, Icon.png, Info.plist, version.plist and
// the three page files; then opens the widget folder through the opener and
// hands the bundle to Commands().LoadWidget. Returns true when the bundle
// was written and handed over.
//
// - A refused display name (DisplayNameProblem) gives its message; nothing
//   is written.
// - When the widget folder or the editor's sandbox already holds an entry of
//   that name, the user is asked first. Cancel writes nothing; Replace puts
//   the new bundle in place of the old one(s) once it is complete, after the
//   editor's unsaved changes to them are settled through
//   Commands().SettleUnsavedChanges (Save writes them into the old copy;
//   Cancel there writes nothing either and returns false, without a message).
//   A replaced sandbox copy is replaced whole by an exact copy of the new
//   bundle, nothing of the old one kept. Each name takes its new copy in one
//   swap and the old copy then goes to the Trash, recorded under that name:
//   whenever the run stops, a kill included, each name holds one whole
//   widget, old or new. Replace is all or nothing: when either old copy
//   cannot go to the Trash (looked at before anything is written, and again
//   when it moves) or a new copy cannot take its name, the run fails and
//   both names get their old copies back, from the Trash when one went
//   already; one that cannot come back stays in the Trash, the new bundle
//   keeps its name, and the message says where the old one is.
// - The pictures, and for a Replace the new sandbox copy, copy with a
//   progress dialog when they take over a second; its Cancel writes
//   nothing, trashes nothing and returns false, without a message.
// - Blank fMainPLIST is filled with CreatepListText; unset image fields get
//   the support folder's "Default.png" (both backgrounds) and "Icon.png".
// - An image whose source cannot be used (missing, not a regular file,
//   unreadable) gives "Unable to rename back background image", "... front
//   ..." or "Unable to rename icon image"; the rest is still written. A
//   readable image that cannot be written (a full disk) fails the run.
// - Any other failure shows "Error in create new widget" (followed by ": "
//   and the cause when it is plain: a widget folder that is read-only or a
//   file, a name too long for the file system, a full disk) and leaves no
//   bundle behind: the files are written into a hidden folder beside the
//   bundle and only given the bundle's name when every one was written whole.
bool CreateNewWidget(WizardModel& m);

// The writers that CreateNewWidget uses, each into the given folder, whole
// or not at all, the field's text as UTF-8 with nothing added. They raise
// platform::RuntimeError when the file cannot be written (a WriteError,
// whose cause the message shows, when the write itself failed).
void CreatePlist(WizardModel& m, const platform::FolderItem& folder);  // fills a blank fMainPLIST
void CreateVersionPlist(const WizardModel& m, const platform::FolderItem& folder);
void CreateMainHTML(const WizardModel& m, const platform::FolderItem& folder);
void CreateMainCSS(const WizardModel& m, const platform::FolderItem& folder);
void CreateMainJS(const WizardModel& m, const platform::FolderItem& folder);

}  // namespace wizard
