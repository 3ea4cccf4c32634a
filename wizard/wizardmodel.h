#pragma once
// The widget wizard's model and everything it does that needs no window.
//
// WizardModel holds the wizard's fields as plain QStrings, each named after
// the control it stands for. The window binds its controls to these fields
// and calls the functions below; the model, not the widget, is the truth (an
// edit control may turn a carriage return into a line feed, or a no-break
// space into a blank, on the way in and out).
//
// How the window uses it:
// - On construction: `WizardModel model;` (the layout's starting values:
//   placeholder labels, WidgetName empty), then fill the controls from it.
// - In its Open event: OpenModel(model), then show the five labels.
// - On each change of fDisplayName, CompanyText, FrontHTMLField or
//   BackHTMLField: store the text in the model, then UpdateWindow(model).
// - On loss of focus of the name field and the two side editors, and in
//   Create Basic: RenameBaseName(model).
// - Next/Back between pages: GetFrontHtml, SetFrontHtml, GetBackHtml,
//   SetBackHtml and PropertyListFill as the page table says; each reads and
//   writes only the model, so the window copies the affected controls back
//   (fMainHTML, FrontHTMLField, BackHTMLField, fMainPLIST) afterwards.
// - Create (any of the three): CreateNewWidget(model), then copy fMainPLIST
//   and the three image fields back to their controls (the run may fill them).
//
// Messages go through platform::MsgBox and platform::Confirm; the editor is
// reached through Commands() (shell/commands.h).
#include <QString>

#include "platform/folderitem.h"

namespace wizard {

// The text of an image field when no file has been chosen.
inline const QString kNoneSelected = QStringLiteral("none selected");

struct WizardModel {
  // Page 4: names. The window calls UpdateWindow after changing either.
  QString fDisplayName = QStringLiteral("My Widget");
  QString CompanyText = QStringLiteral("my Company");
  // Page 4: the five derived labels (UpdateWindow fills them).
  QString BundleIdentifiertext = QStringLiteral("com.myCompany.myWidget");
  QString BundleNameText = QStringLiteral("My Widget");
  QString htmlpageNameText = QStringLiteral("widget.html");
  QString JSpageNameText = QStringLiteral("widget.html");
  QString CSSpageNameText = QStringLiteral("widget.html");
  // Pages 5 and 6: working copies of the main HTML's two sides.
  QString FrontHTMLField;  // starts as StartingFront()
  QString BackHTMLField;   // starts as StartingBack()
  // Page 7: image paths, or "none selected".
  QString fDefaultBackground = kNoneSelected;   // front image
  QString fDefaultBackground1 = kNoneSelected;  // back image
  QString fDefaultIcon = kNoneSelected;
  // Page 8: close-box position (two digits at most in the window).
  QString fCloseAtX = QStringLiteral("0");
  QString fCloseAtY = QStringLiteral("0");
  // Page 9: the "Info.plist" text; a single blank until it is generated.
  QString fMainPLIST = QStringLiteral(" ");
  // Pages 10 to 12.
  QString fMainJS;    // starts as StartingJs()
  QString fMainCSS;   // starts as StartingCss()
  QString fMainHTML;  // starts as StartingHtml()

  // The stem that fMainHTML's style-sheet and script links now carry; empty
  // until OpenModel sets "GoodbyeWorld".
  QString WidgetName;
  // The bundle folder of the last CreateNewWidget run (nil before the first).
  platform::FolderItem NewWidget;

  WizardModel();
};

// The window's Open event: WidgetName = "GoodbyeWorld", then UpdateWindow.
void OpenModel(WizardModel& m);

// Sets the five derived labels from fDisplayName and CompanyText: the bundle
// identifier "com.<company>.<name>" without blanks, the bundle name as typed,
// and the name without blanks followed by ".html", ".css" and ".js".
void UpdateWindow(WizardModel& m);

// The side operations. Get copies a side of fMainHTML into FrontHTMLField or
// BackHTMLField; Set writes the side's field back between its markers, with a
// line end (kEndOfLine) after each of the two markers. When the page's
// markers of that side are not one start followed by one end (or the two
// sides overlap), or the side's field holds a marker, nothing changes and the
// side's message is shown: "Error in setFrontHtml" / "Error in setBackHtml".
// True when the field or page was written.
bool GetFrontHtml(WizardModel& m);
bool SetFrontHtml(WizardModel& m);
bool GetBackHtml(WizardModel& m);
bool SetBackHtml(WizardModel& m);

// The base-name rename: fMainHTML's links WidgetName + ".css" and
// WidgetName + ".js" get the display name without blanks as their stem, and
// WidgetName becomes that stem. An empty stem changes nothing. Only
// fMainHTML is touched, never the side editors.
void RenameBaseName(WizardModel& m);

// The "Info.plist" text built from the fields: 22 lines, each followed by
// kEndOfLine. "&", "<" and ">" in the values are written as entities, and
// characters that XML cannot hold are left out, so no field can add keys or
// break the list; a close-box field that is empty or not all digits is
// written as 0.
QString CreatepListText(const WizardModel& m);
// The "version.plist" text: 16 lines, each followed by kEndOfLine.
QString CreateVersionPlistText(const WizardModel& m);

// Property-list fill: when fMainPLIST is blank (only white space), it
// receives CreatepListText; any other text stays exactly as the user left it.
void PropertyListFill(WizardModel& m);

// An image field counts as unset when it reads "none selected" or is blank.
bool ImageFieldUnset(const QString& field);

// Why a display name cannot name a bundle folder: empty when it can. A name
// is refused when it is empty or blank, holds a control character (tab, line
// break, ...) or "/", or is "." or "..".
QString DisplayNameProblem(const QString& displayName);
// Shows the problem of m's display name, if any; true when there is none.
bool DisplayNameAccepted(const WizardModel& m);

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
//   that name, the user is asked first. Cancel writes nothing; Replace moves
//   the old bundle(s) to the Trash once the new one is complete, after the
//   editor's unsaved changes to them are settled through
//   Commands().SettleUnsavedChanges (Save writes them into the old copy;
//   Cancel there writes nothing either and returns false, without a message).
// - Blank fMainPLIST is filled with CreatepListText; unset image fields get
//   the support folder's "Default.png" (both backgrounds) and "Icon.png".
// - An image whose source cannot be used (missing, not a regular file,
//   unreadable) gives "Unable to rename back background image", "... front
//   ..." or "Unable to rename icon image"; the rest is still written. A
//   readable image that cannot be written (a full disk) fails the run.
// - Any other failure shows "Error in create new widget" (followed by ": "
//   and the cause when it is plain: a widget folder that is read-only or a
//   file, a name too long for the file system) and leaves no bundle behind:
//   the files are written into a hidden folder beside the bundle and only
//   given the bundle's name when every one was written whole.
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
