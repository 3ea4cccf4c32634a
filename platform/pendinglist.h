#pragma once
// The list of hidden folders under way: staging folders, new-path copies,
// old copies swapped out or stepped aside, and info files a move to the
// Trash is writing. It lies in the user's state folder ($XDG_STATE_HOME/
// pellora, by default ~/.local/state/pellora), so that a start after a kill
// finds them wherever they lie, and is locked while it changes.
//
// Each entry proves what it names: a folder's device and inode are noted
// when it is listed, so a clean-up takes only the very folder a run of this
// program made or swapped out, never another one that a stray line names.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

struct PendingEntry {
  enum class Kind {
    New,   // a new copy being built: removed after a kill
    Old,   // an old copy swapped out or stepped aside: goes to the Trash under real
    Info,  // an info file a move to the Trash is writing at path, recording real
  };
  Kind kind = Kind::New;
  dev_t device = 0;  // New and Old: the folder's identity when it was listed
  ino_t inode = 0;
  QString path;
  QString real;

  // True when what lies at path now (as lstat or fstat gives it) is the
  // folder this entry noted.
  bool Names(const struct stat& st) const;
  bool operator==(const PendingEntry&) const = default;
};

// An entry of the given kind for what lies at path now (lstat); false when
// nothing is there.
bool NoteEntry(PendingEntry::Kind kind, const QString& path, const QString& real, PendingEntry* entry);

// The folder whose lock guards the list.
QString PendingFolder();

// The list's entries as they are now; lines it cannot read (of an older
// form, without an identity) are left out, so that they prove nothing.
QList<PendingEntry> ReadPendingList();

// Runs change on the entries with the list locked against every other
// process, and writes them back (whole, through the file writer) when change
// says so; an empty list goes. 0, or the error that kept the list from being
// written: then nothing that change did reached the list.
int UpdatePendingList(const std::function<bool(QList<PendingEntry>&)>& change);

// Adds entry (0, or the error) and takes every entry for path off the list.
int AddPending(const PendingEntry& entry);
void DropPending(const QString& path);

// For a message: the state folder cannot be written, and why ("the disk is
// full", "the disk is read-only"...).
QString PendingListProblem(int error);

}  // namespace platform
