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

  QString staging;
  bool cancelled = false;
  bool ok = true;
  QString cause;  // what the message says beyond its fixed text, when known here
  QString caught;
  // The old copies already moved to the Trash (where they were, where they
  // lie now): put back when a later step fails, since Replace is all or nothing.
  QList<std::pair<QString, QString>> trashed;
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
    staging = platform::CreateStagingFolder(widgets.AbsolutePath());
    if (staging.isEmpty()) throw platform::RuntimeError("cannot make the bundle folder");
    const FolderItem bundle(staging);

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
    cancelled = !PlaceImages(images, bundle);
    if (!cancelled) {
      CreatePlist(m, bundle);
      CreateVersionPlist(m, bundle);
      CreateMainHTML(m, bundle);
      CreateMainCSS(m, bundle);
      CreateMainJS(m, bundle);
    }

    if (replacing) {
      // Edits to the old bundle that the editor still holds are saved into
      // it, or given up, before it goes to the Trash; Cancel keeps it all.
      for (const FolderItem& old : {sandboxCopy, installed}) {
        if (cancelled || old.IsNil() || !old.Exists() || !Commands().SettleUnsavedChanges) continue;
        if (!Commands().SettleUnsavedChanges(old)) cancelled = true;
      }
    }
    if (!cancelled) {
      if (replacing) {
        for (const FolderItem& old : {installed, sandboxCopy}) {
          if (old.IsNil() || !old.Exists()) continue;
          QString trashedAt;
          if (!platform::CurrentMover().MoveToTrash(old.AbsolutePath(), &trashedAt)) {
            cause = CannotTrash(old, QString());
            throw platform::RuntimeError("cannot move the old bundle to the Trash");
          }
          trashed.append({old.AbsolutePath(), trashedAt});
        }
      }
      if (!platform::CurrentMover().RenameNoReplace(staging, installed.AbsolutePath()))
        throw platform::RuntimeError("cannot name the bundle");
      staging.clear();
      trashed.clear();  // the new bundle stands in their place

      widgets.Launch();
      Commands().LoadWidget(installed);
    }
  } catch (...) {
    platform::ReportCaughtException(kCreateError);
    // A failed write's own cause (a full disk), told when nothing plainer is known.
    caught = platform::CaughtCause();
    ok = false;
  }
  if (!staging.isEmpty()) platform::RemoveFolderTree(staging);
  // Last moved first back; one that cannot go back stays in the Trash, and
  // the user learns where.
  QStringList notBack;
  for (auto it = trashed.crbegin(); it != trashed.crend(); ++it)
    if (!platform::PutBackFromTrash(it->second, it->first))
      notBack << QStringLiteral("the old widget \"") + it->first +
                     QStringLiteral("\" could not be put back and is in the Trash as \"") + it->second +
                     QStringLiteral("\"");
  if (!notBack.isEmpty()) cause = notBack.join(QStringLiteral("; "));
  if (!ok) {
    if (cause.isEmpty()) cause = KnownCause(m, installed);
    if (cause.isEmpty()) cause = caught;
    platform::MsgBox(platform::WithCause(kCreateError, cause));
  }
  return ok && !cancelled;
}

}  // namespace wizard
