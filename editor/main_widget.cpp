// Loading, saving and previewing the widget being edited.
#include "editor/main_window.h"

#include <QTextDocument>

#include "controls/editselectallfield.h"
#include "editor/syntaxcolorfield.h"
#include "editor/widgetsaveaswin.h"
#include "platform/busycursor.h"
#include "platform/copyprogress.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/foldercompare.h"
#include "platform/foldercopy.h"
#include "platform/icons.h"
#include "platform/messages.h"
#include "platform/moveaway.h"
#include "platform/opener.h"
#include "platform/pendinglist.h"
#include "platform/stagingfolder.h"
#include "platform/text.h"
#include "platform/widgethost.h"
#include "kit/windows.h"
#include "shell/prefs.h"

using platform::FolderItem;
using platform::TextEquals;

namespace {

const QString kRootFolder = QStringLiteral("Root Folder");

// Pictures are shown, not edited, so the file pop-up leaves them out. TIFF
// images are deliberately not among them.
bool IsImageName(const QString& name) {
  const QString ext = platform::Extension(name);
  return TextEquals(ext, QStringLiteral("png")) || TextEquals(ext, QStringLiteral("jpeg")) ||
         TextEquals(ext, QStringLiteral("jpg")) || TextEquals(ext, QStringLiteral("gif"));
}

// Asks before the files of another widget are merged over by this one's.
// Only asked when none of them would change (else see
// ConfirmReplaceChangedWidget); the old copy is not kept, so Return cancels.
bool ConfirmReplaceWidget(const QString& name) {
  return platform::Confirm(
      QStringLiteral("A widget named \"") + name + QStringLiteral("\" already exists. Do you want to replace its files?"),
      QStringLiteral("Files of the same name in that widget will be replaced by this widget's files."),
      QStringLiteral("Replace"));
}

QString Quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// Asks before a load replaces a sandbox copy that holds changes of its own.
// The copy goes to the Trash, so Replace may stay the default.
bool ConfirmReplaceSandboxCopy(const QString& name) {
  return platform::Confirm(QStringLiteral("The sandbox copy of ") + Quoted(name) +
                               QStringLiteral(" holds changes that the widget being loaded does not have. "
                                              "Do you want to replace it?"),
                           QStringLiteral("The sandbox copy you replace will be moved to the Trash."),
                           QStringLiteral("Replace"), platform::DialogButton::Action);
}

// Asks before Save Widget, Build & Preview or Save Widget As overwrite the
// installed copy, or Save Widget As the sandbox copy of another widget,
// where it holds content of its own. What it names goes to the Trash whole,
// so Replace may stay the default.
bool ConfirmReplaceChangedWidget(const QString& name, bool installed, bool inSandbox) {
  QString message, explanation;
  if (installed && inSandbox) {
    message = QStringLiteral("The widget ") + Quoted(name) +
              QStringLiteral(" in your widget folder and its sandbox copy hold changes that the widget being saved "
                             "does not have. Do you want to replace them?");
    explanation = QStringLiteral("The copies you replace will be moved to the Trash.");
  } else if (installed) {
    message = QStringLiteral("The widget ") + Quoted(name) +
              QStringLiteral(" in your widget folder holds changes that the widget being saved does not have. "
                             "Do you want to replace it?");
    explanation = QStringLiteral("The copy you replace will be moved to the Trash.");
  } else {
    message = QStringLiteral("The sandbox copy of ") + Quoted(name) +
              QStringLiteral(" holds changes that the widget being saved does not have. Do you want to replace it?");
    explanation = QStringLiteral("The sandbox copy you replace will be moved to the Trash.");
  }
  return platform::Confirm(message, explanation, QStringLiteral("Replace"), platform::DialogButton::Action);
}

// Before an install over the installed copy: one that holds work this
// program never put there (the user's own widget of that name, changes
// another program made) is asked about and, when replaced, goes to the
// Trash whole (*old); the copy this program last read or wrote goes
// unasked and unkept. False when the user cancels.
bool ConfirmInstallOver(const EditSession& session, const EditSession::InstallPlan& plan, platform::OldCopy* old) {
  const bool othersWork = [&] {
    const platform::BusyCursor busy;
    return session.InstallReplacesOthersWork(plan);
  }();
  if (!othersWork) return true;
  if (!ConfirmReplaceChangedWidget(plan.target.Name(), true, false)) return false;
  *old = platform::OldCopy::Trash;
  return true;
}

// What went wrong in a copy, for the end of a message: the first entry
// that failed, then why, when the copy's writing failed for a cause the user
// can act on (a full disk, a read-only folder).
QString CopyProblem(const platform::FolderCopyResult& result, const QString& doing = QStringLiteral("copied")) {
  // Another program (another Pellora) put a new copy in place of the widget
  // or of the copy it was to go over, or took one away, while this one ran.
  if (result.changedMeanwhile)
    return QStringLiteral("it changed while it was being ") + doing + QStringLiteral(", so nothing was replaced.");
  if (result.listError != 0) return platform::PendingListProblem(result.listError) + QStringLiteral(", so nothing was replaced.");
  if (result.refused) {
    const QString why = Prefs::RefusalText(result, QString());
    return (why.isEmpty() ? QStringLiteral("the copy was refused") : why) + u'.';
  }
  // The Trash, not the copy, is what failed: the old copy is back in place.
  if (result.trashRefused)
    return platform::WithCause(QStringLiteral("the Trash could not take the old copy, which was left as it was"),
                               platform::TrashFailureCause(result.failures.value(0), result.error)) +
           u'.';
  if (!result.failures.isEmpty()) return Prefs::FailuresText(result) + u'.';
  return QStringLiteral("the copy did not complete.");
}

// Copies a widget whole (Prefs::CopyEntireFolderQuietly) off the window's
// thread: a big widget shows the busy cursor, then progress with Cancel.
platform::FolderCopyResult CopyWhole(const QString& label, const FolderItem& source, const FolderItem& dest,
                                     platform::OldCopy old = platform::OldCopy::Remove) {
  platform::FolderCopyResult copied;
  platform::RunCopyWithProgress(label, source.AbsolutePath(), [&](platform::CopyControl& control) {
    copied = Prefs::CopyEntireFolderQuietly(source, dest, &control, old);
  });
  return copied;
}

// A copy that left out special files says which.
QString SkippedProblem(const platform::FolderCopyResult& result) {
  return platform::WithCause(QStringLiteral("Error in CopyEntireFolder"), Prefs::SkippedText(result)) + u'.';
}

void TellCannotOpen(const FolderItem& page) {
  platform::MsgBox(QStringLiteral("The page ") + Quoted(page.Name()) +
                   QStringLiteral(" could not be opened: no program to show it was found."));
}

void TellNoPage(const QString& widget) {
  platform::MsgBox(QStringLiteral("The widget ") + Quoted(widget) +
                   QStringLiteral(" has no HTML page to show."));
}

}  // namespace

void Main::ClearEditor() {
  Editfield1->SetText(QString());
  Editfield1->document()->setModified(false);
  session_.CloseFile();
  FileNameText->setText(QString());
  RememberText->setVisible(false);
}

void Main::CloseWidget() {
  ClearEditor();
  session_.SetWidget(FolderItem());
  FolderPop->DeleteAllRows();
  FilePop->DeleteAllRows();
  FileBox->DeleteAllRows();
  WidgetNameText->SetText(QStringLiteral(".."));
  PagePanel1->SetValue(3);
  EnableAll(false);
}

void Main::reloadFilePop() {
  platform::Guard(QStringLiteral("Error in reloadfilepop"), [&] {
    // A big folder takes a while to list with its icons.
    const platform::BusyCursor busy;
    // Listing needs a widget: without one this is an error of the caller.
    if (Widget().IsNil()) throw platform::RuntimeError("no widget");
    const FolderItem current = session_.FolderNamed(FolderPop->Text());
    const int remembered = FilePop->ListIndex();
    // No folder selected (an empty name): nothing to list.
    if (current.IsNil()) return;

    const std::vector<FolderItem> entries = current.Entries();
    FilePop->DeleteAllRows();
    FileBox->DeleteAllRows();
    for (const FolderItem& entry : entries) {
      const QString name = entry.Name();
      if (!entry.Directory() && !IsImageName(name)) FilePop->AddRow(name);
      FileBox->AddRow(name);
      const int row = FileBox->ListCount() - 1;
      FileBox->SetCell(row, 1, entry.AbsolutePath());
      FileBox->SetRowPicture(row, addIconToFile(entry));
    }
    // The same position as before, even when it now holds another name.
    FilePop->SetListIndex(remembered);
    // The list keeps following the file the editor shows.
    HighlightOpenFile();
  });
}

void Main::LoadWidget(const FolderItem& item) {
  if (item.IsNil()) return;
  platform::Guard(QStringLiteral("Error in LoadWidgetButton"), [&] {
    // The editor's text belongs to the widget being left.
    if (!AskToSaveChanges()) return;
    const EditSession::LoadPlan plan = session_.PlanLoad(item);
    const FolderItem dest = plan.edit;
    if (plan.step == EditSession::LoadPlan::Step::Nothing) return;
    if (plan.step == EditSession::LoadPlan::Step::RefusedIntoItself) {
      // Refused by the copy, which says so; nothing is written.
      Prefs::CopyEntireFolder(item, dest);
      return;
    }
    if (plan.step == EditSession::LoadPlan::Step::CopyToSandbox) {
      // Built under a hidden name and put in place whole, so that a copy
      // that fails or is killed half-way leaves the sandbox as it was,
      // also an older copy of that widget that the editor may be showing.
      // A big bundle copies off the window's thread, with Cancel after a
      // second; a cancelled copy leaves the sandbox as it was.
      platform::FolderCopyResult copied;
      const QString from = item.AbsolutePath(), to = dest.AbsolutePath();
      // The sandbox copy may hold work saved there and never installed. A
      // copy that would overwrite any of it is asked about, and the copy it
      // replaces then goes to the Trash. An unchanged copy holds nothing
      // the result lacks: it goes without a question, and without filling
      // the Trash (or failing where there is none) on every load.
      platform::OldCopy old = platform::OldCopy::Remove;
      const bool overwrites = [&] {
        const platform::BusyCursor busy;
        return platform::CopyWouldOverwrite(from, to);
      }();
      if (overwrites) {
        if (!ConfirmReplaceSandboxCopy(dest.Name())) return;
        old = platform::OldCopy::Trash;
      }
      // Taken before the copy begins, so that a change made to the
      // installed copy while it runs counts as a change at the next install.
      const EditSession::LoadNote note = session_.NoteBeforeLoad(item);
      platform::RunCopyWithProgress(
          QStringLiteral("Copying the widget ") + Quoted(item.Name()) + QStringLiteral(" into the sandbox…"), from,
          [&](platform::CopyControl& control) { copied = platform::CopyFolderWhole(from, to, &control, old); });
      // The user's own Cancel needs no message.
      if (copied.cancelled) return;
      if (!copied.Ok()) {
        platform::MsgBox(QStringLiteral("The copy of the widget ") + Quoted(item.Name()) +
                         QStringLiteral(" into the sandbox failed, so it was not loaded: ") + CopyProblem(copied));
        return;
      }
      session_.NoteLoaded(note, dest);
      // Sockets and FIFOs hold nothing to copy: reported, and the rest loads.
      if (!copied.skipped.isEmpty()) platform::MsgBox(SkippedProblem(copied));
      if (!dest.Directory()) return;
    } else {
      // What a killed save or copy left in the bundle is no part of it. A
      // fresh copy holds none: the copy passes such leftovers over.
      platform::RemoveLeftovers(dest.AbsolutePath(), platform::kWholeTree);
    }

    // Nothing of the widget left behind may be saved into this one's files.
    ClearEditor();
    LoadWidgetFolders(dest);
    PagePanel1->SetValue(3);
    FileNameText->setText(QString());
    FileBox->SetListIndex(0);
    FolderPop->SetListIndex(0);  // raises FolderPop_Change, which lists the top level
    FilePop->SetListIndex(0);
    EnableAll(true);
  });
}

void Main::SaveWidget() {
  if (Widget().IsNil()) return;
  // What is installed is what the sandbox copy holds: text not yet saved
  // into it is asked about first.
  if (!AskToSaveChanges()) return;
  InstallWidget();
}

bool Main::InstallWidget() {
  bool installed = false;
  platform::Guard(QStringLiteral("Error in SaveWidgetButton"), [&] {
    const EditSession::InstallPlan plan = session_.PlanInstall();
    const FolderItem& source = plan.source;
    // Never report an install that could not happen as done.
    if (!source.Directory()) {
      platform::MsgBox(QStringLiteral("The widget ") + Quoted(Widget().Name()) +
                       QStringLiteral(" is no longer in the sandbox, so it cannot be saved."));
      return;
    }
    // The installed copy may hold work that this program never put there.
    platform::OldCopy old = platform::OldCopy::Remove;
    if (!ConfirmInstallOver(session_, plan, &old)) return;
    // Built whole beside the installed copy and put in its place in one
    // step: a failed, killed or overtaken install leaves the old one whole.
    const platform::FolderCopyResult copied =
        CopyWhole(QStringLiteral("Saving the widget ") + Quoted(source.Name()) +
                      QStringLiteral(" into your widget folder…"),
                  source, plan.target, old);
    // The user's own Cancel needs no message; the installed copy is as it was.
    if (copied.cancelled) return;
    if (!copied.Ok()) {
      platform::MsgBox(QStringLiteral("The widget ") + Quoted(source.Name()) +
                       QStringLiteral(" could not be saved whole into your widget folder: ") +
                       CopyProblem(copied, QStringLiteral("saved")));
      return;
    }
    session_.NoteInstalled(plan.target, source);
    if (!copied.skipped.isEmpty()) platform::MsgBox(SkippedProblem(copied));
    installed = true;
  });
  return installed;
}

void Main::SaveWidgetAs() {
  if (Widget().IsNil()) return;
  platform::Guard(QStringLiteral("Error in save as button"), [&] {
    WidgetSaveAsWin& prompt = WidgetSaveAsWin::Instance();
    prompt.EditField1->setText(WidgetNameText->Text());
    prompt.ShowModal();
    const QString name = NewWidgetName;
    if (name.isEmpty()) return;
    if (!NameIsUsable(name)) return;
    // As for Save Widget: the text not yet saved is asked about first.
    if (!AskToSaveChanges()) return;

    const EditSession::SaveAsPlan plan = session_.PlanSaveAs(name);
    const FolderItem &installed = plan.installed, &copy = plan.copy;
    const FolderItem source = Widget();
    // The name may belong to another widget, installed or with a sandbox
    // copy that holds work saved there and never installed. The copies
    // merge into those folders; a copy whose content the merge would
    // overwrite goes to the Trash whole, one that would lose nothing goes
    // without filling the Trash.
    platform::OldCopy installedOld = platform::OldCopy::Remove, copyOld = platform::OldCopy::Remove;
    if (plan.asksToReplace) {
      bool installedChanged = false, copyChanged = false;
      {
        const platform::BusyCursor busy;
        installedChanged = platform::CopyWouldOverwrite(source.AbsolutePath(), installed.AbsolutePath());
        copyChanged = plan.copiesInSandbox && platform::CopyWouldOverwrite(source.AbsolutePath(), copy.AbsolutePath());
      }
      if (installedChanged || copyChanged) {
        if (!ConfirmReplaceChangedWidget(name, installedChanged, copyChanged)) return;
        if (installedChanged) installedOld = platform::OldCopy::Trash;
        if (copyChanged) copyOld = platform::OldCopy::Trash;
      } else if (!ConfirmReplaceWidget(name)) {
        return;
      }
    } else {
      // Under its own name Save Widget As is a Save Widget, and asks as that does.
      if (!ConfirmInstallOver(session_, {source, installed}, &installedOld)) return;
    }
    // Nothing installed whole: the editor keeps its widget, so a failed
    // install never looks like a new name.
    // Each copy is built whole and takes its name in one step, so that a
    // failed or killed one never leaves part of a widget under that name.
    const QString label = QStringLiteral("Saving the widget as ") + Quoted(name) + QStringLiteral("…");
    platform::FolderCopyResult copied = CopyWhole(label, source, installed, installedOld);
    if (copied.Ok() && plan.copiesInSandbox) {
      // The editor goes on with a sandbox copy under the new name, so that
      // every later operation finds an existing bundle.
      copied = CopyWhole(label, source, copy, copyOld);
    }
    if (copied.cancelled) return;
    if (!copied.Ok()) {
      platform::MsgBox(QStringLiteral("The widget could not be saved whole as ") + Quoted(name) +
                       QStringLiteral(": ") + CopyProblem(copied, QStringLiteral("saved")));
      return;
    }
    // The installed copy is what the sandbox copy the editor goes on with holds.
    session_.NoteInstalled(installed, copy);
    if (!installed.Directory() || !copy.Directory()) return;

    const QString folderText = FolderPop->Text();
    WidgetNameText->SetText(name);
    LoadWidgetFolders(copy);
    int row = 0;
    for (int i = 0; i < FolderPop->ListCount(); ++i)
      if (FolderPop->List(i) == folderText) row = i;
    FolderPop->SetListIndex(row);
  });
}

void Main::ReloadFoldersKeepingCurrent(const FolderItem& widget) {
  const QString current = FolderPop->Text();
  LoadWidgetFolders(widget);
  // The rebuilt pop-up has no row selected; choosing one lists its files.
  int row = 0;
  for (int i = 0; i < FolderPop->ListCount(); ++i)
    if (TextEquals(FolderPop->List(i), current)) row = i;
  FolderPop->SetListIndex(row);
}

void Main::LoadWidgetFolders(const FolderItem& folder) {
  platform::Guard(QStringLiteral("error in LoadWidgetfolders"), [&] {
    const platform::BusyCursor busy;
    FolderPop->DeleteAllRows();
    FolderPop->AddRow(kRootFolder);
    FolderPop->SetRowTag(FolderPop->ListCount() - 1, kRootFolder);
    FilePop->DeleteAllRows();
    session_.SetWidget(folder);
    WidgetNameText->SetText(folder.Name());
    for (const FolderItem& entry : folder.Entries()) {
      const QString name = entry.Name();
      if (entry.Directory()) {
        FolderPop->AddRow(name);
        FolderPop->SetRowTag(FolderPop->ListCount() - 1, name);
      } else if (!IsImageName(name)) {
        FilePop->AddRow(name);
      }
    }
  });
}

void Main::PreviewWidget() {
  if (Widget().IsNil()) return;
  platform::Guard(QStringLiteral("Error in PreviewWidget"), [&] {
    // Nothing to preview is worth a word, and so is a page nobody could
    // open, as they are for Build & Preview.
    const FolderItem page = session_.PreviewPage();
    if (page.IsNil()) TellNoPage(Widget().Name());
    else if (!page.Launch()) TellCannotOpen(page);
  });
}

void Main::BuildAndPreview() {
  if (Widget().IsNil()) return;
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [&] {
    // As for Save Widget: the text not yet saved is asked about first.
    if (!AskToSaveChanges()) return;
    // A failed install has said why; an older or half-written install is
    // never opened in its place.
    if (!InstallWidget()) return;
    const FolderItem installed = session_.InstalledWidget();
    if (installed.IsNil() || !installed.Directory()) throw platform::RuntimeError("nothing installed");
    const FolderItem page = platform::WidgetMainPage(installed);
    if (page.IsNil()) TellNoPage(Widget().Name());
    else if (!platform::LaunchPath(page.AbsolutePath())) TellCannotOpen(page);
  });
}

void Main::FolderPop_Change() {
  reloadFilePop();
  FilePop->SetListIndex(0);
}

QPixmap Main::addIconToFile(const FolderItem& item) { return platform::FileIcon(item.AbsolutePath(), 16); }
