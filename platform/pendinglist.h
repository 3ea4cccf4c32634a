#pragma once
// The list of hidden folders under way: staging folders, new-path copies,
// old copies swapped out or stepped aside, and info files a move to the
// Trash is writing. It lies in the user's state folder ($XDG_STATE_HOME/
// pellora, by default ~/.local/state/pellora), so that a start after a kill
// finds them wherever they lie, and is locked while it changes. Neither the
// list nor that folder is ever used through a symbolic link.
//
// Each entry proves what it names: a folder's device, inode and birth time
// are noted when it is listed, so a clean-up takes only the very folder a
// run of this program made or swapped out, never another one that a stray
// line names or that was made later at the same name.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// What becomes of the folder that a finished copy replaced: deleted (only
// when all it held is whole in the copy that replaced it, which may share
// files with it), or put into the Trash under its real name, where a user
// may want it back. Moved is the list's own: a source moved to another
// disk, whole at its new place, whose real name stays empty.
enum class OldCopy { Remove, Trash, Moved };

// What tells an entry from another that takes its name later: device and
// inode, which a file system gives again to a folder made after one was
// removed (ext4 does at once), and the birth time where the file system
// records one.
struct EntryIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool born = false;  // the file system recorded a birth time
  qint64 bornSeconds = 0;
  quint32 bornNanoseconds = 0;
  bool operator==(const EntryIdentity&) const = default;
};

// The identity of what fd has open; false when it cannot be had.
bool IdentityOf(int fd, EntryIdentity* id);
// The identity of what lies at path, a link as the link; mode (when given)
// receives its type and permissions. False (errno set) when nothing is there.
bool IdentityAt(const QString& path, EntryIdentity* id, mode_t* mode = nullptr);
// An identity as the words a line holds: "<device> <inode> <birth>", the
// birth time as "<seconds>.<nanoseconds>", or "-" where none is recorded.
QByteArray IdentityText(const EntryIdentity& id);

struct PendingEntry {
  enum class Kind {
    New,   // a new copy being built: removed after a kill
    Old,   // an old copy swapped out or stepped aside from real: removed or
           // put into the Trash under real after a kill, as old says
    Info,  // an info file a move to the Trash is writing at path, recording
           // real (relative to the top of its disk in a per-disk Trash)
  };
  Kind kind = Kind::New;
  EntryIdentity identity;  // New and Old: the folder's when it was listed
  QString path;
  QString real;
  OldCopy old = OldCopy::Trash;  // Old only

  // True when now (what lies at path) is what this entry noted.
  bool Names(const EntryIdentity& now) const { return now == identity; }
  bool operator==(const PendingEntry&) const = default;
};

// An entry of the given kind for what lies at path now; false (errno set)
// when nothing is there.
bool NoteEntry(PendingEntry::Kind kind, const QString& path, const QString& real, PendingEntry* entry);

// The folder whose lock guards the list.
QString PendingFolder();

// The list's entries as they are now. Every line the list writes reads back
// as the entry written; lines it cannot read (of an older form, without an
// identity or a birth time) are left out, so that they prove nothing. Empty
// when the list or its folder is a link.
QList<PendingEntry> ReadPendingList();

// Runs change on the entries with the list locked against every other
// process, and writes them back (whole, through the file writer) when change
// says so; an empty list goes. 0, or the error that kept the list from being
// written: then nothing that change did reached the list. ELOOP when the
// list or its folder is a symbolic link, EINVAL when change left an entry
// whose line would not read back.
int UpdatePendingList(const std::function<bool(QList<PendingEntry>&)>& change);

// Adds entry (0, or the error) and takes every entry for path off the list.
// A relative path is taken as relative to the current folder.
int AddPending(const PendingEntry& entry);
void DropPending(const QString& path);

// For a message: the state folder cannot be written, and why ("the disk is
// full", "the disk is read-only"...).
QString PendingListProblem(int error);

}  // namespace platform
