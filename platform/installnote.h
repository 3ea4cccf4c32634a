#pragma once
// What this program last read from or wrote into a widget's installed copy
// (the one in the user's widget folder), so that an install over it can tell
// the copy it knows from one that the user or another program has changed
// since. Comparing the installed copy with the sandbox copy cannot tell:
// the sandbox copy differs from it as soon as the user edits it.
//
// A note holds the installed copy's fingerprint and the identity of the
// sandbox copy it goes with. It lies in the user's state folder
// (PendingFolder(), platform/pendinglist.h), one small file per installed
// path, written whole through the file writer, so that it holds across runs
// and two running programs never leave half of one. A note that cannot be
// written or read is no note: the caller then compares the two copies, which
// asks rather than replaces.
#include <QByteArray>
#include <QString>

namespace platform {

// A digest of the tree at path as it is now: every entry's place, kind,
// size, modification time (nanoseconds) and link target, walked without
// following links. Folders count by their entries, not their times; the
// temporary files of killed copies and saves (IsTemporaryName) are passed
// over, as the copy passes them over. Empty when the tree cannot be walked
// whole (missing, unreadable); two calls over an unchanged tree give the
// same digest.
QByteArray FolderFingerprint(const QString& path);

// Notes installed (a fingerprint taken of it, see FolderFingerprint) as
// belonging to the sandbox copy at sandboxCopy as that folder is now.
// 0, or the error that kept the note from being written; an empty
// fingerprint or a sandbox copy that is not there notes nothing (the old
// note goes) and gives ENOENT.
int NoteInstalledCopy(const QString& installed, const QByteArray& fingerprint, const QString& sandboxCopy);
// The same with installed's fingerprint as it is now.
int NoteInstalledCopy(const QString& installed, const QString& sandboxCopy);

// Takes the note for installed away, when there is one.
void ForgetInstalledCopy(const QString& installed);

enum class InstalledCopyState {
  NoNote,   // nothing noted, or noted for another sandbox copy than sandboxCopy
  Matches,  // the installed copy is what was noted
  Differs,  // it has changed since (or cannot be walked now)
};
// Whether installed is still what was noted for the sandbox copy at
// sandboxCopy. A note taken with another folder at sandboxCopy (a later
// load put a new copy there) vouches for nothing.
InstalledCopyState CheckInstalledCopy(const QString& installed, const QString& sandboxCopy);

}  // namespace platform
