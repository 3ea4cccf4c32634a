#include "editor/editsession.h"

#include <QList>
#include <QStringList>

#include "platform/errors.h"
#include "platform/foldercompare.h"
#include "platform/installnote.h"
#include "platform/text.h"

using platform::FolderItem;
using platform::TextEquals;

FolderItem EditSession::FolderNamed(const QString& popupText) const {
  if (TextEquals(popupText, QStringLiteral("Root Folder"))) return widget_;
  return widget_.Child(popupText);
}

EditSession::LoadPlan EditSession::PlanLoad(const FolderItem& chosen) const {
  const FolderItem parent = chosen.Parent();
  if (parent.IsNil()) throw platform::RuntimeError("a volume's root is no widget");
  const FolderItem dest = libraries_.sandbox.Child(chosen.Name());
  if (dest.IsNil()) throw platform::RuntimeError("no sandbox name for this item");
  // Compared canonically: a link or a second spelling of the sandbox's path
  // must not make the editor work on the original.
  const QString sandbox = libraries_.sandbox.CanonicalPath();
  if (parent.CanonicalPath() == sandbox) return {LoadPlan::Step::EditInPlace, chosen};
  const FolderItem real(chosen.CanonicalPath());
  const FolderItem realParent = real.Parent();
  // A link to a bundle in the sandbox: that bundle is the one to edit.
  if (!realParent.IsNil() && realParent.CanonicalPath() == sandbox) return {LoadPlan::Step::EditInPlace, real};
  // A folder that holds the sandbox is refused by the copy; a sandbox folder
  // that merely shares its name is not what the user chose.
  if (dest.IsInside(chosen)) return {LoadPlan::Step::RefusedIntoItself, dest};
  // A vanished source leaves nothing to edit.
  if (!chosen.Exists()) return {LoadPlan::Step::Nothing, FolderItem()};
  return {LoadPlan::Step::CopyToSandbox, dest};
}

EditSession::InstallPlan EditSession::PlanInstall() const {
  const FolderItem source = libraries_.sandbox.Child(widget_.Name());
  return {source, libraries_.personal.Child(source.Name())};
}

EditSession::LoadNote EditSession::NoteBeforeLoad(const FolderItem& chosen) const {
  LoadNote note;
  note.installed = libraries_.personal.Child(chosen.Name());
  const FolderItem parent = chosen.Parent();
  note.fromPersonal = !note.installed.IsNil() && !parent.IsNil() && !libraries_.personal.IsNil() &&
                      parent.CanonicalPath() == libraries_.personal.CanonicalPath();
  if (note.fromPersonal) note.fingerprint = platform::FolderFingerprint(note.installed.AbsolutePath());
  return note;
}

// A note that cannot be written (a read-only or full state folder) fails
// nothing: without it the next install compares the two copies, which asks
// rather than replaces.
void EditSession::NoteLoaded(const LoadNote& note, const FolderItem& copy) const {
  if (note.installed.IsNil() || copy.IsNil()) return;
  if (note.fromPersonal) platform::NoteInstalledCopy(note.installed.AbsolutePath(), note.fingerprint, copy.AbsolutePath());
  else platform::ForgetInstalledCopy(note.installed.AbsolutePath());
}

void EditSession::NoteInstalled(const FolderItem& installed, const FolderItem& sandboxCopy) const {
  if (installed.IsNil() || sandboxCopy.IsNil()) return;
  platform::NoteInstalledCopy(installed.AbsolutePath(), sandboxCopy.AbsolutePath());
}

bool EditSession::InstallReplacesOthersWork(const InstallPlan& plan) const {
  // A link in the target's place is refused by the copy; nothing missing is lost.
  if (plan.source.IsNil() || plan.target.IsNil() || plan.target.IsAlias() || !plan.target.Directory()) return false;
  const QString source = plan.source.AbsolutePath(), target = plan.target.AbsolutePath();
  switch (platform::CheckInstalledCopy(target, source)) {
    case platform::InstalledCopyState::Matches: return false;
    case platform::InstalledCopyState::Differs: return true;
    case platform::InstalledCopyState::NoNote: break;
  }
  // The sandbox copy is not known to come from what is installed: only a
  // copy that would change nothing there goes unasked.
  return platform::CopyWouldOverwrite(source, target);
}

EditSession::SaveAsPlan EditSession::PlanSaveAs(const QString& name) const {
  SaveAsPlan plan;
  // A name that would leave its folder installs nothing.
  plan.installed = libraries_.personal.Child(name);
  plan.copy = libraries_.sandbox.Child(name);
  if (plan.installed.IsNil() || plan.copy.IsNil()) throw platform::RuntimeError("name refused");
  // A vanished sandbox copy copies as nothing; an earlier install of that
  // name must not then pass for this one.
  if (!widget_.Directory()) throw platform::RuntimeError("the sandbox copy is missing");
  // The copy merges into a folder of that name; when the name belongs to
  // another widget, its files would be overwritten without a word.
  plan.asksToReplace = name != widget_.Name() && (plan.installed.Exists() || plan.copy.Exists());
  plan.copiesInSandbox = plan.copy.CanonicalPath() != widget_.CanonicalPath();
  return plan;
}

FolderItem EditSession::PreviewPage() const {
  for (const FolderItem& entry : widget_.Entries())
    if (!entry.Directory() && TextEquals(platform::Extension(entry.Name()), QStringLiteral("html"))) return entry;
  return FolderItem();
}

FolderItem EditSession::InstalledWidget() const { return libraries_.personal.Child(widget_.Name()); }

void EditSession::Remember(const QByteArray& bytes, const QString& shown) {
  // The text encodes back to the file under its own format, or under it with
  // the last line end the other way (a save adds one an edit left out).
  for (const bool finalLineEnd : {format_.finalLineEnd, !format_.finalLineEnd}) {
    platform::TextFileFormat format = format_;
    format.finalLineEnd = finalLineEnd;
    QByteArray again;
    if (platform::EncodeText(shown, format, &again) && again == bytes) {
      exactFormat_ = format;
      bytes_.clear();
      holdsBytes_ = false;
      return;
    }
  }
  bytes_ = bytes;
  holdsBytes_ = true;
}

void EditSession::FileOpened(const platform::TextFileFormat& format, const QByteArray& bytes, bool encodesBack) {
  format_ = format;
  fromFile_ = true;
  exactFormat_ = format;
  holdsBytes_ = !encodesBack;
  bytes_ = holdsBytes_ ? bytes : QByteArray();
}

void EditSession::CloseFile() {
  format_ = platform::TextFileFormat();
  exactFormat_ = platform::TextFileFormat();
  bytes_.clear();
  holdsBytes_ = false;
  fromFile_ = false;
  diskFile_.clear();
  diskStamp_ = platform::FileStamp();
}

bool EditSession::BytesToSave(const QString& text, QByteArray* bytes) const {
  if (fromFile_ && !unsaved_) {
    if (holdsBytes_) {
      *bytes = bytes_;
      return true;
    }
    return platform::EncodeText(text, exactFormat_, bytes);
  }
  // An edited text ends with one line end: added when missing, never
  // doubled. Every line break and every character the editor cannot hold
  // inside a line goes back as it was read.
  platform::TextFileFormat saveFormat = format_;
  saveFormat.lineEnd = platform::LineEnd::LF;
  saveFormat.finalLineEnd = false;
  const platform::LineBreak style = platform::LineBreakOf(format_.lineEnd);
  const QStringList lines = text.split(u'\n');
  // The lines as last read or saved, with the break after each, come from
  // the bytes when they are held. When they are not, every break in the
  // file was the file's own style, which is what a new break takes too.
  QString readText;
  platform::TextFileFormat readFormat;
  QList<platform::LineBreak> readBreaks;
  QStringList readLines;
  if (holdsBytes_ && platform::DecodeText(bytes_, &readText, &readFormat, &readBreaks))
    readLines = readText.split(u'\n');
  else
    readBreaks.clear();
  QString joined = platform::JoinWithOwnBreaks(readLines, readBreaks, lines, style);
  if (!lines.last().isEmpty()) joined += platform::LineBreakText(style);
  return platform::EncodeText(joined, saveFormat, bytes);
}

void EditSession::FileSaved(const QByteArray& bytes, const QString& shown) {
  fromFile_ = true;
  Remember(bytes, shown);
}

bool EditSession::UnsavedInside(const FolderItem& folder) const {
  return unsaved_ && !widget_.IsNil() && widget_.IsInside(folder);
}

QString EditSession::PlaceInWidget(const QString& path) const {
  if (widget_.IsNil() || path.isEmpty()) return QString();
  // Compared canonically: Save finds the file anew, perhaps under another
  // spelling or through a link.
  const QString widget = widget_.CanonicalPath() + u'/';
  const QString file = FolderItem(path).CanonicalPath();
  return file.startsWith(widget) ? file.mid(widget.size()) : QString();
}

void EditSession::NoteDiskFile(const QString& path, const platform::FileStamp& stamp) {
  diskFile_ = PlaceInWidget(path);
  diskStamp_ = stamp;
}

const platform::FileStamp* EditSession::DiskStampOf(const QString& path) const {
  if (diskFile_.isEmpty() || PlaceInWidget(path) != diskFile_) return nullptr;
  return &diskStamp_;
}

namespace {

// The entry that item names, its own links left as they are.
QString PlaceOf(const FolderItem& item) {
  const FolderItem parent = item.Parent();
  if (parent.IsNil()) return item.AbsolutePath();
  QString place = parent.CanonicalPath();
  if (!place.endsWith(u'/')) place += u'/';
  return place + item.Name();
}

}  // namespace

FolderItem EditSession::MovedWidget(const FolderItem& from, const FolderItem& to) const {
  if (widget_.IsNil() || from.IsNil() || to.IsNil()) return FolderItem();
  const QString widget = PlaceOf(widget_), moved = PlaceOf(from);
  if (widget == moved) return to;
  if (!widget.startsWith(moved + u'/')) return FolderItem();
  return FolderItem(to.AbsolutePath() + widget.mid(moved.size()));
}

bool EditSession::InSandbox(const FolderItem& folder) const {
  const FolderItem parent = folder.IsNil() ? FolderItem() : folder.Parent();
  return !parent.IsNil() && !libraries_.sandbox.IsNil() && folder.Directory() &&
         parent.CanonicalPath() == libraries_.sandbox.CanonicalPath();
}
