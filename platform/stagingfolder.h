#pragma once
// A folder that is written in full under a hidden name and only then given
// its real name in one rename, so that nobody ever finds it half-written.
#include <QString>

#include "platform/foldercopy.h"

namespace platform {

// Makes a new, empty, hidden folder inside parent (mode as for any new
// folder, umask applied) and returns its path; empty when it cannot be made.
// It is held until it gets another name or goes, so that no clean-up takes
// it meanwhile. Any thread may call this.
QString CreateStagingFolder(const QString& parent);

// What becomes of the folder that a finished copy replaced: deleted, or
// put into the Trash under dest's own name (where a user may want it back).
enum class OldCopy { Remove, Trash };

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
// changedMeanwhile.
FolderCopyResult CopyFolderWhole(const QString& source, const QString& dest, CopyControl* control = nullptr,
                                 OldCopy old = OldCopy::Remove);

// Puts the finished staging folder in place of dest, an existing folder, in
// one step. Returns where the old folder lies now (staging after a swap, a
// hidden name beside dest on file systems that cannot swap), for the caller
// to remove or trash; empty (errno set) when that could not happen, and
// both are then as they were. *swapped tells which way it went. With
// OldCopy::Trash the old folder's hidden name is noted, before it takes it,
// as meant for the Trash under dest, and the folder is held there: a start
// after a kill puts it into the Trash (RemovePendingLeftovers), and no
// clean-up deletes it. LetGo once the Trash has it.
QString SwapIntoPlace(const QString& staging, const QString& dest, bool* swapped, OldCopy old = OldCopy::Remove);

// Undoes SwapIntoPlace: the old folder at oldAt goes back to dest, the new
// one back to staging. Best effort; true when the old one is back (and no
// longer meant for the Trash).
bool SwapBack(const QString& staging, const QString& dest, const QString& oldAt, bool swapped);

// The hidden folders under way (staging folders, a moved widget on its way
// out) are noted in a list in the user's state folder ($XDG_STATE_HOME/
// pellora, by default ~/.local/state/pellora), locked while it changes, so
// that a start after a kill finds them wherever they lie. Remember adds path
// to it and Forget takes it off; CreateStagingFolder remembers its folder
// and RemoveFolderTree forgets it.
void RememberPending(const QString& path);
void ForgetPending(const QString& path);
// Removes the folders of that list that no running operation, in this
// process or another one, holds (HoldTemporary), and takes them off the
// list with those that are gone. An old copy that SwapIntoPlace noted as
// meant for the Trash goes there instead, recorded under its real path;
// one that no Trash takes stays where it is, never deleted.
void RemovePendingLeftovers();
// An old copy that SwapIntoPlace held for the Trash is in it (or has gone):
// no longer held, and off the list.
void LetGo(const QString& path);

// Deletes a folder and everything in it; symbolic links inside are removed
// as links, never followed. True when nothing is left at path.
bool RemoveFolderTree(const QString& path);

}  // namespace platform
