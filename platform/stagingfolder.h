#pragma once
// A folder that is written in full under a hidden name and only then given
// its real name in one rename, so that nobody ever finds it half-written.
#include <QString>

#include "platform/foldercopy.h"
#include "platform/pendinglist.h"

namespace platform {

// Makes a new, empty, hidden folder inside parent (mode as for any new
// folder, umask applied) and returns its path; empty when it cannot be made.
// It is held until it gets another name or goes, so that no clean-up takes
// it meanwhile, and noted in the list of folders under way as a new copy;
// listError (when given) receives the error that kept the list from noting
// it (0 when it did). Any thread may call this.
QString CreateStagingFolder(const QString& parent, int* listError = nullptr);

// Copies the entries of source into dest as CopyFolderContents does (dest
// made when missing, entries only dest has kept), but builds the result in a
// staging folder beside dest and puts it in dest's place in one step only
// when it is complete. Whatever happens, also when the run is killed, dest
// is either as it was or the whole result, never part of it. A link in
// dest's place is refused. A cancel through control, seen at any time
// before the result takes dest's place, leaves dest as it was. With
// OldCopy::Trash an old dest that no Trash takes is put back in its place,
// and the copy fails with the Trash's error. When source or the old dest is
// found to be another folder than at the start (another program put a new
// copy there or took it away), nothing is placed and the result says
// changedMeanwhile. When dest exists and the list of folders under way
// cannot note the copies, nothing is copied or placed and the result says
// listError.
FolderCopyResult CopyFolderWhole(const QString& source, const QString& dest, CopyControl* control = nullptr,
                                 OldCopy old = OldCopy::Remove);

// Puts the finished staging folder in place of dest, an existing folder, in
// one step. Returns where the old folder lies now (staging after a swap, a
// hidden name beside dest on file systems that cannot swap), for the caller
// to remove or trash as old says; empty (errno set) when that could not
// happen, and both are then as they were. *swapped tells which way it went.
// Before it moves, the old folder is noted in the list of folders under way
// with its identity, its real path and old, and held there: a start after a
// kill tells by what lies at the hidden name whether the swap took place,
// finishes what old says for an old copy (RemovePendingLeftovers) and
// removes a new copy that never took the name. OldCopy::Remove only for an
// old folder whose content is whole in the new one (which may share files
// with it): it never goes to the Trash. When the list cannot note it,
// nothing moves and listError (when given) receives that error.
// RemoveFolderTree or LetGo once it went.
QString SwapIntoPlace(const QString& staging, const QString& dest, OldCopy old, bool* swapped,
                      int* listError = nullptr);

// Undoes SwapIntoPlace: the old folder at oldAt goes back to dest, the new
// one back to staging. Best effort; true when the old one is back (and no
// longer meant for the Trash).
bool SwapBack(const QString& staging, const QString& dest, const QString& oldAt, bool swapped);

// The hidden folders under way (staging folders, a moved widget on its way
// out) are noted in a list in the user's state folder (platform/
// pendinglist.h), so that a start after a kill finds them wherever they lie.
// RememberPending notes the folder at path as a new copy being built, and
// RememberOldCopy notes the old copy at path as about to lie at hiddenAt
// (a hidden name in its own folder) and then to be removed or to go to the
// Trash under path, as old says; each returns 0, or the error that kept the
// list from noting it. DropPending (platform/pendinglist.h) takes path off
// the list.
// CreateStagingFolder remembers its folder and RemoveFolderTree forgets it.
int RememberPending(const QString& path);
int RememberOldCopy(const QString& path, const QString& hiddenAt, OldCopy old);
// Settles what the list notes, unless a running operation, in this process
// or another one, holds it (HoldTemporary), and only under one of this
// program's hidden names: a new copy that is the very folder noted is
// removed; an old copy that is the very folder noted is removed when it was
// to go (its removal killed half-way is finished, so nothing in the Trash
// shares a file with a live copy), or goes into the Trash under its real
// path (one that no Trash takes stays where it is, never deleted); an old
// copy whose real name is empty (its replacement never took it) goes back
// under that name, unless it was moved to another disk; an info
// file of a move to the Trash that never finished is removed. Whatever else
// lies at a noted path stays; its entry goes, and so do entries of an older
// form, which prove nothing.
void RemovePendingLeftovers();
// An old copy that SwapIntoPlace held for the Trash is in it (or has gone):
// no longer held, and off the list.
void LetGo(const QString& path);

// Deletes a folder and everything in it; symbolic links inside are removed
// as links, never followed; then the folder is off the list of folders under
// way. True when nothing is left at path.
bool RemoveFolderTree(const QString& path);

}  // namespace platform
