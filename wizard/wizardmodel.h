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
// - Create (any of the three): CreateNewWidget(model) (wizard/bundlewriter.h),
//   then copy fMainPLIST and the three image fields back to their controls
//   (the run may fill them).
//
// Messages go through platform::MsgBox and platform::Confirm; the bundle
// writer reaches the editor through Commands() (shell/commands.h).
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

}  // namespace wizard
