#pragma once
// The folder copy engine: whole trees, entry by entry, on the calling thread,
// and the copy of one entry it is built from. It uses the file helpers
// (platform/files.h) and the safe writer; they never use it.
#include <QString>
#include <QStringList>
#include <atomic>

namespace platform {

// Why a copy wrote nothing at all.
enum class Refusal {
  None,
  NotAFolder,         // the source is not a folder (or is no longer there)
  IntoItself,         // the destination lies inside the source
  DestinationIsLink,  // the copy would write wherever the link points
  DestinationGone,    // the folder being copied over went away during the copy
};

struct FolderCopyResult {
  // Nothing was written: the source is not a folder, the destination lies
  // inside the source (the copy would run into itself), or the destination
  // is a symbolic link (the copy would write wherever it points). refusal
  // says which.
  bool refused = false;
  Refusal refusal = Refusal::None;
  int filesCopied = 0;
  int linksCopied = 0;
  int foldersCreated = 0;
  // Source paths of entries that could not be copied: unreadable files and
  // folders, clashes with the destination, a full disk.
  QStringList failures;
  // Sockets, FIFOs and devices: never copied, reported apart, since they
  // hold nothing a copy could carry.
  QStringList skipped;
  // The system's error for the first failure, and whether it came from
  // reading the source (an unreadable file) rather than from writing the
  // copy (a full disk, a read-only folder).
  int error = 0;
  bool errorInSource = false;
  // The copy stopped because CopyControl::cancel was set; what it wrote is
  // incomplete.
  bool cancelled = false;
  // A whole copy (CopyFolderWhole) found, before putting its result in
  // place, that the source or the folder it was to replace is no longer the
  // one it started from (another program put a new copy there, or took it
  // away): what it read may be a mix of both, so it placed nothing.
  bool changedMeanwhile = false;
  // A whole copy with OldCopy::Trash (CopyFolderWhole): no Trash took the
  // folder it replaced, which is back in its place; error is the Trash's.
  bool trashRefused = false;
  // A whole copy over an older one could not note in the list of folders
  // under way (platform/pendinglist.h) what it was doing, for the error
  // given: without that a kill could not be told apart from a finished
  // swap, so it replaced nothing.
  int listError = 0;

  bool Ok() const { return !refused && failures.isEmpty() && !cancelled && !changedMeanwhile && listError == 0; }
  // The error of the first failure in writing the copy; 0 when none is known.
  int WriteError() const { return errorInSource ? 0 : error; }
};

// Lets another thread follow a copy and stop it. The copy counts the
// entries it comes to and looks at cancel before each one and between the
// pieces of a big file; once it sees it, it stops and reports cancelled.
struct CopyControl {
  std::atomic<bool> cancel{false};
  std::atomic<int> entries{0};
  bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// Told of each entry a controlled copy comes to, before it is copied, on
// the copying thread: a test's way into a copy under way
// (Override<CopyObserver>, platform/override.h).
class CopyObserver {
 public:
  virtual ~CopyObserver() = default;
  virtual void AtEntry(CopyControl& control) = 0;
};

enum class Existing { Replace, Keep };

struct CopyOptions {
  // Replace: a file or link of the same name in dest is replaced through a
  // temporary name. Keep: a file or link that dest already has is left as it
  // is; the copy only fills in what dest lacks.
  Existing existing = Existing::Replace;
  // dest is a staging folder (CreateStagingFolder) that only this copy
  // writes into and that gets its real name, if ever, only when complete.
  // Its files are then written under their own names, with no temporary
  // name and rename each: nobody sees them before the one rename of the
  // whole folder. A file that fails is removed; the caller discards the
  // folder anyway.
  bool staging = false;
  CopyControl* control = nullptr;
  // With Existing::Keep into a staging folder: a file that dest lacks is
  // given a second name (a hard link) in place of a copy where the file
  // system allows it, and copied where it does not. Only for a source that
  // is about to go, since the two then share their bytes.
  bool link = false;
};

// Copies the entries of the folder source into dest, to any depth; dest is
// created with its parents when missing. Symbolic links inside source are
// copied as links and never followed; hidden entries are included; a file or
// link of the same name in dest is replaced or kept as options say, while
// entries that only dest has are kept. A failed entry is recorded and the
// rest is still copied. Paths are compared canonically for the refusal.
// Folders the copy makes get the source folder's mode less the umask, as
// cp -r gives them; each copied file keeps its source's modification time,
// so that a fresh copy compares equal to its source by size and time. The copy's own temporary files (".pellora-….tmp", left
// by a copy that was killed) are never copied, and stale ones in a folder
// the copy writes into are removed unless a running writer holds them.
FolderCopyResult CopyFolderContents(const QString& source, const QString& dest, const CopyOptions& options = {});

// Copies one file, or one symbolic link as a link, to target (the full new
// path), replacing a file or link there through a temporary name; never
// replaces a folder. Sockets, FIFOs and devices are not copied (false).
// On failure errno holds the reason (ECANCELED when control was cancelled).
bool CopyEntry(const QString& source, const QString& target, CopyControl* control = nullptr);

}  // namespace platform
