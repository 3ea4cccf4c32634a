#include "wizard/bundlewriter.h"

#include <cerrno>
#include <exception>
#include <vector>

#include "platform/copyprogress.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/foldercopy.h"
#include "platform/filewriter.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "platform/moveaway.h"
#include "platform/opener.h"
#include "platform/pendinglist.h"
#include "platform/stagingfolder.h"
#include "platform/textfile.h"
#include "kit/windows.h"
#include "shell/commands.h"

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

enum class ImageCopy { Copied, SourceUnusable, Cancelled };

// Copies the image named by a field straight to its name in the bundle,
// through a temporary file beside it. Only a regular file is copied; a link
// is followed to the file it names. A source that cannot be used is the
// user's to mend (the step's message, and the run goes on); a readable file
// that still did not arrive means the bundle cannot be written whole.
ImageCopy CopyImage(const QString& field, const FolderItem& folder, const QString& targetName,
                    platform::CopyControl* control) {
  if (!field.startsWith(u'/')) return ImageCopy::SourceUnusable;
  const FolderItem source(field);
  const FolderItem target = folder.Child(targetName);
  if (!source.Exists() || target.IsNil()) return ImageCopy::SourceUnusable;
  if (source.CanonicalPath() == target.CanonicalPath()) return ImageCopy::Copied;  // already in place
  if (platform::CopyEntry(source.CanonicalPath(), target.AbsolutePath(), control)) return ImageCopy::Copied;
  const int error = errno;
  if (error == ECANCELED) return ImageCopy::Cancelled;
  QByteArray nothing;
  const platform::ReadStatus readable = platform::ReadRegularFile(source.CanonicalPath(), 0, &nothing);
  if (readable == platform::ReadStatus::Ok || readable == platform::ReadStatus::TooLarge)
    throw platform::WriteError("cannot write " + targetName.toStdString(), error);
  return ImageCopy::SourceUnusable;
}

struct Image {
  Image(const QString& f, const QString& t, const QString& m) : field(f), targetName(t), message(m) {}
  QString field, targetName, message;
  ImageCopy outcome = ImageCopy::Cancelled;
  std::exception_ptr failure;
};

// Copies the pictures into the bundle. They may be big, so they copy off
// the window's thread, with Cancel after a second; their messages and a
// failure follow in order once the copying is over. False when the user
// cancelled.
bool PlaceImages(std::vector<Image>& images, const FolderItem& folder) {
  platform::RunCopyWithProgress(QStringLiteral("Copying the pictures into the widget…"), QString(),
                                [&](platform::CopyControl& control) {
                                  for (Image& image : images) {
                                    try {
                                      image.outcome = CopyImage(image.field, folder, image.targetName, &control);
                                    } catch (...) {
                                      image.failure = std::current_exception();
                                    }
                                    if (image.failure || image.outcome == ImageCopy::Cancelled) return;
                                  }
                                });
  for (const Image& image : images) {
    if (image.failure) std::rethrow_exception(image.failure);
    if (image.outcome == ImageCopy::Cancelled) return false;
    if (image.outcome == ImageCopy::SourceUnusable) platform::MsgBox(image.message);
  }
  return true;
}

// Gives a name that may be very long a size fit for a message.
QString Shortened(const QString& name) {
  return name.size() <= 60 ? name : name.left(30) + QChar(0x2026) + name.right(20);
}

// What a failed run can tell the user beyond its fixed text, when it is
// plain: the widget folder cannot take the bundle, or a name is longer than
// a file system takes (255 bytes). Empty when nothing is known.
QString KnownCause(const WizardModel& m, const FolderItem& installed) {
  const FolderItem widgets = installed.IsNil() ? FolderItem() : installed.Parent();
  if (!widgets.IsNil() && widgets.Exists()) {
    if (!widgets.Directory())
      return QStringLiteral("\"") + widgets.AbsolutePath() + QStringLiteral("\" is a file, not a folder");
    if (!widgets.IsWriteable())
      return QStringLiteral("the widget folder \"") + widgets.AbsolutePath() + QStringLiteral("\" is read-only");
  }
  constexpr qsizetype kLongestName = 255;
  for (const QString& name : {installed.IsNil() ? QString() : installed.Name(), m.htmlpageNameText,
                              m.CSSpageNameText, m.JSpageNameText})
    if (platform::EncodePath(name).size() > kLongestName)
      return QStringLiteral("the name \"") + Shortened(name) + QStringLiteral("\" is too long for the file system");
  return QString();
}

// The cause for an old copy that cannot go to the Trash, with the reason
// when one is known.
QString CannotTrash(const FolderItem& old, const QString& reason) {
  return QStringLiteral("the old widget \"") + old.AbsolutePath() + QStringLiteral("\" cannot be moved to the Trash") +
         (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QStringLiteral(")"));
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

// One real name that the new bundle takes: the new copy waits complete at
// staging and takes the name in one step. An old copy under the name is
// swapped out to a hidden name (oldAt) and goes to the Trash from there,
// recorded under the name it had; so at every instant, a kill included,
// the name holds one whole widget, old or new.
struct Placing {
  Placing(const QString& n, bool replace) : name(n), replaceOld(replace) {}
  QString name;
  bool replaceOld;        // the user agreed to replace what stands there
  QString staging;        // the new copy until it takes the name, and after it gave it back
  QString oldAt;          // where the old copy lies once swapped out; empty when there was none
  bool swapped = false;   // exchanged in one step (else it stepped aside first)
  bool placed = false;
  QString trashedAt;      // where the old copy lies in the Trash, once there
};

// The cause told when the list of folders under way cannot note a copy
// that would replace an old one: nothing was replaced.
QString ListCause(int error) { return platform::PendingListProblem(error) + QStringLiteral(", so nothing was replaced"); }

void Place(Placing& p, QString* cause) {
  platform::Mover& mover = platform::CurrentMover();
  if (p.replaceOld) {
    // Held and noted for the Trash from before the swap: a kill before it
    // is there leaves it for the next start to trash, not to delete.
    int listError = 0;
    p.oldAt = mover.SwapIntoPlace(p.staging, p.name, platform::OldCopy::Trash, &p.swapped, &listError);
    if (listError != 0) *cause = ListCause(listError);
    if (p.oldAt.isEmpty()) throw platform::RuntimeError("cannot put the bundle in place");
  } else if (!mover.RenameNoReplace(p.staging, p.name)) {
    throw platform::RuntimeError("cannot name the bundle");
  }
  p.placed = true;
}

// Undoes Place after a later step failed: the old copy comes back from the
// Trash to its hidden name and is swapped back under its own name, the new
// one goes back to staging (and is removed with it). Returns what the user
// must be told when the old copy cannot come back; the new one then keeps
// the name, so that the name is never left empty.
QString TakeBack(Placing& p) {
  if (!p.placed) return QString();
  const QString stuck = QStringLiteral("the old widget \"") + p.name + QStringLiteral("\" could not be put back");
  if (!p.trashedAt.isEmpty() && !platform::PutBackFromTrash(p.trashedAt, p.oldAt)) {
    p.staging.clear();
    platform::LetGo(p.oldAt);
    return stuck + QStringLiteral(" and is in the Trash as \"") + p.trashedAt + QStringLiteral("\"");
  }
  if (p.oldAt.isEmpty()) {
    if (!platform::RenameNoReplace(p.name, p.staging)) p.staging.clear();
    return QString();
  }
  if (platform::SwapBack(p.staging, p.name, p.oldAt, p.swapped)) return QString();
  // Left under its hidden name it would wait for the next start: the Trash now.
  p.staging.clear();
  QString trashedAt;
  if (platform::MoveToTrash(p.oldAt, &trashedAt, p.name)) {
    platform::LetGo(p.oldAt);
    return stuck + QStringLiteral(" and is in the Trash as \"") + trashedAt + QStringLiteral("\"");
  }
  // Still noted for the Trash: the next start puts it there.
  return stuck + QStringLiteral(" and lies hidden as \"") + p.oldAt + QStringLiteral("\"");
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
  if (!DisplayNameAccepted(m)) return false;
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

  bool cancelled = false;
  bool ok = true;
  QString cause;  // what the message says beyond its fixed text, when known here
  QString caught;
  // The installed bundle, and for a Replace of a sandbox copy that copy too.
  // Both new copies are complete before either takes its name; a step that
  // fails after that gives the names back to the old copies.
  Placing bundle(installed.AbsolutePath(), replacing && installed.Exists());
  Placing sandboxPlace(sandboxCopy.IsNil() ? QString() : sandboxCopy.AbsolutePath(), true);
  QList<Placing*> placings{&bundle};
  try {
    m.NewWidget = installed;
    if (replacing) {
      for (const FolderItem& old : {installed, sandboxCopy}) {
        if (old.IsNil() || !old.Exists()) continue;
        if (const QString problem = platform::MoveToTrashProblem(old.AbsolutePath()); !problem.isEmpty()) {
          cause = CannotTrash(old, problem);
          throw platform::RuntimeError("cannot move the old bundle to the Trash");
        }
      }
    }
    const FolderItem widgets = installed.Parent();
    if (!widgets.CreateWithParents()) throw platform::RuntimeError("cannot make the widget folder");
    // Written under a hidden name first, so that a failure never leaves a
    // half-written bundle that looks like a finished one.
    // A Replace stops here when the list of folders under way cannot note
    // its copies: after a kill the old copies could not be told from the
    // new ones. A new widget replaces nothing, and goes on.
    int listError = 0;
    bundle.staging = platform::CreateStagingFolder(widgets.AbsolutePath(), &listError);
    if (bundle.staging.isEmpty()) throw platform::RuntimeError("cannot make the bundle folder");
    if (replacing && listError != 0) {
      cause = ListCause(listError);
      throw platform::RuntimeError("cannot note the bundle folder");
    }
    const FolderItem folder(bundle.staging);

    PropertyListFill(m);
    if (ImageFieldUnset(m.fDefaultBackground))
      m.fDefaultBackground = SupportFile(QStringLiteral("Default.png")).AbsolutePath();
    if (ImageFieldUnset(m.fDefaultBackground1))
      m.fDefaultBackground1 = SupportFile(QStringLiteral("Default.png")).AbsolutePath();
    if (ImageFieldUnset(m.fDefaultIcon)) m.fDefaultIcon = SupportFile(QStringLiteral("Icon.png")).AbsolutePath();

    std::vector<Image> images{
        {m.fDefaultBackground1, QStringLiteral("Default_reverse.png"),
         QStringLiteral("Unable to rename back background image")},
        {m.fDefaultBackground, QStringLiteral("Default.png"), QStringLiteral("Unable to rename front background image")},
        {m.fDefaultIcon, QStringLiteral("Icon.png"), QStringLiteral("Unable to rename icon image")}};
    // A cancelled copy writes nothing more; the staging folder goes below.
    cancelled = !PlaceImages(images, folder);
    if (!cancelled) {
      CreatePlist(m, folder);
      CreateVersionPlist(m, folder);
      CreateMainHTML(m, folder);
      CreateMainCSS(m, folder);
      CreateMainJS(m, folder);
    }

    if (replacing) {
      // Edits to the old bundle that the editor still holds are saved into
      // it, or given up, before it goes to the Trash; Cancel keeps it all.
      for (const FolderItem& old : {sandboxCopy, installed}) {
        if (cancelled || old.IsNil() || !old.Exists() || !Commands().SettleUnsavedChanges) continue;
        if (!Commands().SettleUnsavedChanges(old)) cancelled = true;
      }
    }
    // A replaced sandbox copy is replaced whole, none of its old entries
    // kept: the new bundle is copied beside it, exactly, so that the editor's
    // load finds there the very bundle it is handed.
    if (!cancelled && replacing && sandboxCopy.Exists()) {
      sandboxPlace.staging = platform::CreateStagingFolder(sandboxCopy.Parent().AbsolutePath(), &listError);
      if (sandboxPlace.staging.isEmpty()) throw platform::RuntimeError("cannot make the sandbox copy");
      if (listError != 0) {
        placings << &sandboxPlace;
        cause = ListCause(listError);
        throw platform::RuntimeError("cannot note the sandbox copy");
      }
      placings << &sandboxPlace;
      platform::FolderCopyResult copied;
      platform::RunCopyWithProgress(QStringLiteral("Copying the widget into the sandbox…"), QString(),
                                    [&](platform::CopyControl& control) {
                                      copied = platform::CopyFolderContents(
                                          bundle.staging, sandboxPlace.staging,
                                          platform::CopyOptions{platform::Existing::Replace, true, &control});
                                    });
      if (copied.cancelled) cancelled = true;
      else if (!copied.Ok()) throw platform::WriteError("cannot copy the bundle into the sandbox", copied.WriteError());
    }
    if (!cancelled) {
      for (Placing* p : placings) Place(*p, &cause);
      for (Placing* p : placings) {
        if (p->oldAt.isEmpty()) continue;
        if (!platform::CurrentMover().MoveToTrash(p->oldAt, &p->trashedAt, p->name)) {
          p->trashedAt.clear();
          cause = CannotTrash(FolderItem(p->name), QString());
          throw platform::RuntimeError("cannot move the old bundle to the Trash");
        }
      }
      // The new copies stand under both names, the old ones are in the Trash.
      for (Placing* p : placings)
        if (!p->oldAt.isEmpty()) platform::LetGo(p->oldAt);
      placings.clear();

      widgets.Launch();
      Commands().LoadWidget(installed);
    }
  } catch (...) {
    platform::ReportCaughtException(kCreateError);
    // A failed write's own cause (a full disk), told when nothing plainer is known.
    caught = platform::CaughtCause();
    ok = false;
  }
  // Last placed first back; an old copy that cannot go back stays in the
  // Trash, and the user learns where.
  QStringList notBack;
  for (auto it = placings.crbegin(); it != placings.crend(); ++it)
    if (const QString stuck = TakeBack(**it); !stuck.isEmpty()) notBack << stuck;
  for (const Placing* p : placings)
    if (!p->staging.isEmpty()) platform::RemoveFolderTree(p->staging);
  if (!notBack.isEmpty()) cause = notBack.join(QStringLiteral("; "));
  if (!ok) {
    if (cause.isEmpty()) cause = KnownCause(m, installed);
    if (cause.isEmpty()) cause = caught;
    platform::MsgBox(platform::WithCause(kCreateError, cause));
  }
  return ok && !cancelled;
}

}  // namespace wizard
