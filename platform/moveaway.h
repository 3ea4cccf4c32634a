#pragma once
// Moving folders away (into the Trash, to a new name, or swapped with a
// finished copy) where a run must be all or nothing: a look beforehand at
// whether a move can work, and one door for the moves themselves that tests
// can make fail, or stop dead.
#include <QString>

#include "platform/pendinglist.h"

namespace platform {

// The moves that a run which must put things back goes through. The real
// ones by default; an Override<Mover> (platform/override.h) in tests.
class Mover {
 public:
  virtual ~Mover() = default;
  // platform::MoveToTrash
  virtual bool MoveToTrash(const QString& path, QString* trashedAt, const QString& recordAs);
  virtual bool RenameNoReplace(const QString& from, const QString& to);
  // platform::SwapIntoPlace
  virtual QString SwapIntoPlace(const QString& staging, const QString& dest, OldCopy old, bool* swapped,
                                int* listError);
};
Mover& CurrentMover();

// Why path cannot be moved to the Trash, as a few words for a message
// ("it is locked", "its folder is read-only", ...); empty when nothing is
// seen in the way. Looks at the flags and permissions that decide, for root
// too, and at the Trash of its disk. A later move can still fail: the
// caller must be able to put things back.
QString MoveToTrashProblem(const QString& path);

// Why the Trash did not take path, after a move there failed with error
// (its errno; 0 when not known): when the Trash MoveToTrash would use is
// at fault, that Trash named and what is wrong with it ("the Trash "…" is
// a file, not a folder"); otherwise error in the user's words
// (WriteFailureCause); empty when neither is known.
QString TrashFailureCause(const QString& path, int error);

}  // namespace platform
