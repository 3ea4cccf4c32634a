// The bundle writer: the wizard's fields become a widget bundle in the user's
// widget folder, which is then handed to the editor.
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "platform/opener.h"
#include "platform/stagingfolder.h"
#include "platform/textfile.h"
#include "platform/windows.h"
#include "shell/commands.h"
#include "wizard/wizardmodel.h"

using platform::FolderItem;

namespace wizard {
namespace {

const QString kCreateError = QStringLiteral("Error in create new widget");

void WriteText(const FolderItem& folder, const QString& name, const QString& text) {
  const FolderItem file = folder.Child(name);
  if (file.IsNil()) throw platform::RuntimeError("cannot write " + name.toStdString());
  if (const platform::WriteResult written = platform::WriteWholeFile(file.AbsolutePath(), text.toUtf8()); !written)
    throw platform::WriteError("cannot write " + name.toStdString(), written.error);
}

// Copies the image named by a field straight to its name in the bundle,
// through a temporary file beside it. Only a regular file is copied; a link
// is followed to the file it names.
bool CopyImage(const QString& field, const FolderItem& folder, const QString& targetName) {
  if (!field.startsWith(u'/')) return false;
  const FolderItem source(field);
  const FolderItem target = folder.Child(targetName);
  if (!source.Exists() || target.IsNil()) return false;
  if (source.CanonicalPath() == target.CanonicalPath()) return true;  // already in place
  return platform::CopyEntry(source.CanonicalPath(), target.AbsolutePath());
}

FolderItem SupportFile(const QString& name) {
  return platform::GetFolderItem(QString()).Child(QStringLiteral("support")).Child(name);
}

// Asks before an existing bundle (installed or in the sandbox) is replaced.
bool ConfirmReplaceBundle(const QString& name) {
  return platform::Confirm(
      QStringLiteral("A widget named \"") + name + QStringLiteral("\" already exists. Do you want to replace it?"),
      QStringLiteral("The existing widget, and its copy in the editor with any unsaved changes, will be moved "
                     "to the Trash."),
      QStringLiteral("Replace"));
}

}  // namespace

void CreatePlist(WizardModel& m, const FolderItem& folder) {
  PropertyListFill(m);
  WriteText(folder, QStringLiteral("Info.plist"), m.fMainPLIST);
}

void CreateVersionPlist(const WizardModel& m, const FolderItem& folder) {
  WriteText(folder, QStringLiteral("version.plist"), CreateVersionPlistText(m));
}

void CreateMainHTML(const WizardModel& m, const FolderItem& folder) {
  WriteText(folder, m.htmlpageNameText, m.fMainHTML);
}

void CreateMainCSS(const WizardModel& m, const FolderItem& folder) {
  WriteText(folder, m.CSSpageNameText, m.fMainCSS);
}

void CreateMainJS(const WizardModel& m, const FolderItem& folder) {
  WriteText(folder, m.JSpageNameText, m.fMainJS);
}

bool CreateNewWidget(WizardModel& m) {
  const QString problem = DisplayNameProblem(m.fDisplayName);
  if (!problem.isEmpty()) {
    platform::MsgBox(problem);
    return false;
  }
  const QString bundleName = m.fDisplayName + QStringLiteral(".wdgt");

  FolderItem installed, sandboxCopy;
  bool replacing = false;
  // Finding the folders can fail too (no editor to ask); that is this run's error.
  if (!platform::Guard(kCreateError, [&] {
        if (!Commands().ThirdPartyWidgets) throw platform::RuntimeError("no widget folder");
        installed = Commands().ThirdPartyWidgets().Child(bundleName);
        if (installed.IsNil()) throw platform::RuntimeError("no bundle name");
        if (Commands().SandBoxFolder) {
          const FolderItem sandbox = Commands().SandBoxFolder();
          if (!sandbox.IsNil()) sandboxCopy = sandbox.Child(bundleName);
        }
        replacing = installed.Exists() || sandboxCopy.Exists();
      }))
    return false;
  // Never merged over: the sandbox copy may hold edits not yet saved.
  if (replacing && !ConfirmReplaceBundle(m.fDisplayName)) return false;

  QString staging;
  const bool ok = platform::Guard(kCreateError, [&] {
    m.NewWidget = installed;
    const FolderItem widgets = installed.Parent();
    if (!widgets.CreateWithParents()) throw platform::RuntimeError("cannot make the widget folder");
    // Written under a hidden name first, so that a failure never leaves a
    // half-written bundle that looks like a finished one.
    staging = platform::CreateStagingFolder(widgets.AbsolutePath());
    if (staging.isEmpty()) throw platform::RuntimeError("cannot make the bundle folder");
    const FolderItem bundle(staging);

    PropertyListFill(m);
    if (ImageFieldUnset(m.fDefaultBackground))
      m.fDefaultBackground = SupportFile(QStringLiteral("Default.png")).AbsolutePath();
    if (ImageFieldUnset(m.fDefaultBackground1))
      m.fDefaultBackground1 = SupportFile(QStringLiteral("Default.png")).AbsolutePath();
    if (ImageFieldUnset(m.fDefaultIcon)) m.fDefaultIcon = SupportFile(QStringLiteral("Icon.png")).AbsolutePath();

    if (!CopyImage(m.fDefaultBackground1, bundle, QStringLiteral("Default_reverse.png")))
      platform::MsgBox(QStringLiteral("Unable to rename back background image"));
    if (!CopyImage(m.fDefaultBackground, bundle, QStringLiteral("Default.png")))
      platform::MsgBox(QStringLiteral("Unable to rename front background image"));
    if (!CopyImage(m.fDefaultIcon, bundle, QStringLiteral("Icon.png")))
      platform::MsgBox(QStringLiteral("Unable to rename icon image"));
    CreatePlist(m, bundle);
    CreateVersionPlist(m, bundle);
    CreateMainHTML(m, bundle);
    CreateMainCSS(m, bundle);
    CreateMainJS(m, bundle);

    if (replacing) {
      if (installed.Exists() && !platform::MoveToTrash(installed.AbsolutePath()))
        throw platform::RuntimeError("cannot move the old bundle to the Trash");
      if (sandboxCopy.Exists() && !platform::MoveToTrash(sandboxCopy.AbsolutePath()))
        throw platform::RuntimeError("cannot move the old sandbox copy to the Trash");
    }
    if (!platform::RenameNoReplace(staging, installed.AbsolutePath()))
      throw platform::RuntimeError("cannot name the bundle");
    staging.clear();

    widgets.Launch();
    Commands().LoadWidget(installed);
  });
  if (!staging.isEmpty()) platform::RemoveFolderTree(staging);
  return ok;
}

}  // namespace wizard
