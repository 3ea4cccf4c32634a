#pragma once
// Copying and moving a whole entry to a new path that must not exist yet.
// Nothing here ever replaces or merges into an existing entry, so one bundle
// can never end up inside or mixed with another.
#include <QString>

namespace platform {

struct CopyControl;

struct NewPathResult {
  int error = 0;  // errno of the step that failed; 0 on success
  // The failed step was the list of folders under way (platform/
  // pendinglist.h): a move across file systems stops before it removes
  // anything when the list cannot note its source on the way out.
  bool inList = false;
  bool Ok() const { return error == 0; }
  // The system's text for error; for the list, a sentence that names the
  // state folder and the cause.
  QString Text() const;
};

// Renames from to to in one step; fails with EEXIST when to is taken (also
// a dangling link there) and with EXDEV across file systems.
NewPathResult RenameNoReplaceErr(const QString& from, const QString& to);

// Copies source (a folder with everything in it, a file, or a link as a
// link) to dest, which must not exist. The copy is built under a temporary
// name beside dest (".pellora-new-….tmp", see IsNewPathTemporaryName) and
// put in place only when complete; a failed copy leaves nothing behind, and
// one that was killed is cleaned away by the next copy or move beside it,
// or by the next start wherever it lies (RemovePendingLeftovers,
// platform/stagingfolder.h). Refuses (EINVAL) a dest that is source or lies
// inside it.
// A cancel through control (platform/foldercopy.h), seen at any time before
// the rename, fails with ECANCELED and leaves nothing behind.
NewPathResult CopyToNewPath(const QString& source, const QString& dest, CopyControl* control = nullptr);

// Moves source to dest, which must not exist, also into another folder.
// Across file systems it copies (as above, keeping every entry's mode and
// times as a rename does) and removes the source only after the copy is
// complete, first renaming it to a hidden name beside it (so that a removal
// killed half-way leaves a hidden leftover, never a half-removed entry
// under its name); a source that could not be removed (a read-only folder in it) is
// refused before anything is copied, so the move happens whole or not at
// all. Refuses (EINVAL) a dest inside the source. Should the list of
// folders under way be unable to note the source before it leaves its name
// (a read-only or full state folder), the move fails with inList before it
// copies anything, or takes its copy away again, and the source stays. A cancel through control
// during the copy fails with ECANCELED; the source stays where it was.
NewPathResult MoveToNewPath(const QString& source, const QString& dest, CopyControl* control = nullptr);

}  // namespace platform
