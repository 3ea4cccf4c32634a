/*
 * Carries out the wizard model's window-free steps: deriving the five labels, copying each HTML
 * side between fMainHTML and its editor field, renaming the page stems, filling the plist and
 * checking the display name. The side functions share Get and Set, which turn a failed section
 * call into the side's message box and a false result for the caller.
 */
#include "wizard/wizardmodel.h"

#include "platform/messages.h"
#include "platform/text.h"
#include "wizard/sections.h"
#include "wizard/startingtexts.h"

namespace wizard {
namespace {

const QString kFrontMessage = QStringLiteral("Error in setFrontHtml");
const QString kBackMessage = QStringLiteral("Error in setBackHtml");

// Shows the message only when GetSection reports failure; the caller decides what to do with the
// false result.
bool Get(const QString& html, Side side, QString* field, const QString& message) {
  if (GetSection(html, side, field)) return true;
  platform::MsgBox(message);
  return false;
}

// fMainHTML is both the source and the output of SetSection.
bool Set(QString* html, Side side, const QString& field, const QString& message) {
  if (SetSection(*html, side, field, html)) return true;
  platform::MsgBox(message);
  return false;
}

}  // namespace

// WidgetName is left empty here; OpenModel sets it.
WizardModel::WizardModel()
    : FrontHTMLField(StartingFront()),
      BackHTMLField(StartingBack()),
      fMainJS(StartingJs()),
      fMainCSS(StartingCss()),
      fMainHTML(StartingHtml()) {}

void OpenModel(WizardModel& m) {
  m.WidgetName = kStartingStem;
  UpdateWindow(m);
}

// Every call overwrites all five labels, so they always follow the latest name and company.
void UpdateWindow(WizardModel& m) {
  const DerivedNames names = DeriveNames(m.fDisplayName, m.CompanyText);
  m.BundleIdentifiertext = names.bundleIdentifier;
  m.BundleNameText = names.bundleName;
  m.htmlpageNameText = names.htmlPage;
  m.CSSpageNameText = names.cssPage;
  m.JSpageNameText = names.jsPage;
}

bool GetFrontHtml(WizardModel& m) { return Get(m.fMainHTML, Side::Front, &m.FrontHTMLField, kFrontMessage); }
bool SetFrontHtml(WizardModel& m) { return Set(&m.fMainHTML, Side::Front, m.FrontHTMLField, kFrontMessage); }
bool GetBackHtml(WizardModel& m) { return Get(m.fMainHTML, Side::Back, &m.BackHTMLField, kBackMessage); }
bool SetBackHtml(WizardModel& m) { return Set(&m.fMainHTML, Side::Back, m.BackHTMLField, kBackMessage); }

// WidgetName takes the returned stem, so the next rename searches the links for the new stem.
void RenameBaseName(WizardModel& m) { m.WidgetName = RenamePageStems(&m.fMainHTML, m.WidgetName, m.fDisplayName); }

void PropertyListFill(WizardModel& m) {
  // The starting " " trims to empty, so the first fill generates the list.
  if (platform::Trim(m.fMainPLIST).isEmpty()) m.fMainPLIST = CreatepListText(m);
}

bool ImageFieldUnset(const QString& field) {
  return field == kNoneSelected || platform::Trim(field).isEmpty();
}

QString DisplayNameProblem(const QString& displayName) {
  if (platform::Trim(displayName).isEmpty())
    return QStringLiteral("Please type a name for the widget in \"Widget Display Name\".");
  bool control = false;
  for (const QChar c : displayName) {
    const QChar::Category kind = c.category();
    if (kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
      control = true;
  }
  // The derived stem is refused on the same terms as the typed name.
  const QString stem = PageStem(displayName);
  if (control || displayName.contains(u'/') || displayName == QLatin1String(".") ||
      displayName == QLatin1String("..") || stem == QLatin1String(".") || stem == QLatin1String(".."))
    return QStringLiteral(
        "The widget's name cannot be used as a folder name. Please leave out \"/\", tabs, line breaks "
        "and other control characters, and do not use \".\" or \"..\" as the name.");
  return QString();
}

// At most one message is shown.
bool DisplayNameAccepted(const WizardModel& m) {
  const QString problem = DisplayNameProblem(m.fDisplayName);
  if (!problem.isEmpty()) platform::MsgBox(problem);
  return problem.isEmpty();
}

}  // namespace wizard
