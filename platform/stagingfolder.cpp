#include "platform/stagingfolder.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/moveaway.h"
#include "platform/pendinglist.h"
#include "platform/steps.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The staging folders this process is filling, each held (HoldTemporary) so
// that the clean-up of another operation leaves it alone. A copy may run on
// a worker thread while the window's thread makes another one.
std::mutex heldLock;
std::map<QString, int>& Held() {
  static std::map<QString, int> held;
  return held;
}

// Holds path (already locked as hold) until Release, and notes it in the
// list of folders under way as a new copy, the folder hold has open: 0, or
// the error that kept the list from noting it (it is held all the same).
int Keep(const QString& path, int hold) {
  {
    const std::lock_guard<std::mutex> lock(heldLock);
    Held()[path] = hold;
  }
  EntryIdentity id;
  if (!IdentityOf(hold, &id)) return errno;
  return AddPending(PendingEntry{PendingEntry::Kind::New, id, path, QString()});
}

// False when path was not held here (and so left on the list).
bool Release(const QString& path) {
  {
    const std::lock_guard<std::mutex> lock(heldLock);
    auto& held = Held();
    const auto it = held.find(path);
    if (it == held.end()) return false;
    ::close(it->second);
    held.erase(it);
  }
  DropPending(path);
  return true;
}

// Holds what now lies at path (hold) in place of what was held there.
void HoldInstead(const QString& path, int hold) {
  const std::lock_guard<std::mutex> lock(heldLock);
  auto& held = Held();
  if (const auto it = held.find(path); it != held.end()) ::close(it->second);
  held[path] = hold;
}

// A staging folder that got its real name (or went away) needs no hold.
void ReleaseFinished() {
  QStringList finished;
  {
    const std::lock_guard<std::mutex> lock(heldLock);
    auto& held = Held();
    for (auto it = held.begin(); it != held.end();) {
      struct stat st;
      if (::lstat(EncodePath(it->first).constData(), &st) == 0) {
        ++it;
        continue;
      }
      ::close(it->second);
      finished << it->first;
      it = held.erase(it);
    }
  }
  for (const QString& path : finished) DropPending(path);
}

// The old copy at path (held as hold, or -1) is about to lie at hiddenAt:
// noted so, to be removed or to go to the Trash under path as old says,
// before it moves. 0, or the error.
int NoteOldCopy(const QString& path, int hold, const QString& hiddenAt, OldCopy old) {
  EntryIdentity id;
  if (hold >= 0 ? !IdentityOf(hold, &id) : !IdentityAt(path, &id)) return errno;
  return AddPending(PendingEntry{PendingEntry::Kind::Old, id, hiddenAt, path, old});
}

// The old copy noted for hiddenAt did not go there after all (or came back).
void UnnoteOldCopy(const QString& hiddenAt) {
  UpdatePendingList([&](QList<PendingEntry>& entries) {
    return entries.removeIf([&](const PendingEntry& e) {
             return e.kind == PendingEntry::Kind::Old && e.path == hiddenAt;
           }) > 0;
  });
}

// An info file that a move to the Trash noted and did not finish: removed
// when it is the one this program wrote (it records the path noted, and no
// item of its name is in the Trash) and no running move holds it. False
// while one does.
bool SettleInfo(const PendingEntry& e) {
  const QByteArray info = EncodePath(e.path);
  const int fd = ::open(info.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // ".../info/<name>.trashinfo" belongs to ".../files/<name>".
  const qsizetype slash = info.lastIndexOf('/');
  const qsizetype infoSlash = slash > 0 ? info.lastIndexOf('/', slash - 1) : -1;
  const QByteArray suffix = ".trashinfo";
  QByteArray bytes;
  struct stat st, item;
  const bool placed = infoSlash < 0 || !info.endsWith(suffix) ||
                      ::lstat((info.left(infoSlash) + "/files/" +
                               info.mid(slash + 1, info.size() - slash - 1 - suffix.size()))
                                  .constData(),
                              &item) == 0;
  if (!placed && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWholeFile(e.path, &bytes) &&
      bytes.contains("\nPath=" + EncodePath(e.real).toPercentEncoding("/") + '\n'))
    ::unlink(info.constData());
  ::close(fd);
  return true;
}

}  // namespace

int RememberPending(const QString& path) {
  PendingEntry entry;
  if (!NoteEntry(PendingEntry::Kind::New, path, QString(), &entry)) return errno;
  return AddPending(entry);
}

int RememberOldCopy(const QString& path, const QString& hiddenAt, OldCopy old) {
  return NoteOldCopy(path, -1, hiddenAt, old);
}

void LetGo(const QString& path) {
  if (!Release(path)) DropPending(path);
}

void RemovePendingLeftovers() {
  // Read, then settled entry by entry without the list's lock: the Trash
  // notes its own info files in the list meanwhile. Two starts at once
  // cannot both take one folder: each takes only what it holds.
  const QList<PendingEntry> entries = ReadPendingList();
  QList<PendingEntry> settled;
  // Info files first, so that an old copy whose move to the Trash was
  // killed takes its own name there again.
  for (const PendingEntry& e : entries)
    if (e.kind == PendingEntry::Kind::Info && SettleInfo(e)) settled << e;
  QSet<QString> paths;
  for (const PendingEntry& e : entries) {
    if (e.kind == PendingEntry::Kind::Info || paths.contains(e.path)) continue;
    paths.insert(e.path);
    QList<PendingEntry> forPath;
    for (const PendingEntry& other : entries)
      if (other.kind != PendingEntry::Kind::Info && other.path == e.path) forPath << other;
    const QByteArray raw = EncodePath(e.path);
    struct stat st;
    if (::lstat(raw.constData(), &st) != 0) {
      // Gone; an error other than that leaves the entries for later.
      if (errno == ENOENT || errno == ENOTDIR) settled << forPath;
      continue;
    }
    // A link is never what a line noted, and cannot be held.
    if (S_ISLNK(st.st_mode)) {
      settled << forPath;
      continue;
    }
    // Only a folder under one of this program's hidden names is ever
    // deleted or trashed, whatever identity a line claims: a user's own
    // folder stays, also when a line names its very identity.
    if (!IsNewPathTemporaryName(e.path.mid(e.path.lastIndexOf(u'/') + 1))) {
      settled << forPath;
      continue;
    }
    // A running operation, here or in another process, holds its own; and
    // what is held here is the very entry that lies at the path now.
    const int hold = HoldTemporary(e.path);
    EntryIdentity now;
    if (hold < 0 || ::fstat(hold, &st) != 0 || !IdentityOf(hold, &now)) {
      if (hold >= 0) ::close(hold);
      continue;
    }
    // The noted identity tells what lies there: the old copy (the swap took
    // place, or it stepped aside) is removed or goes to the Trash under its
    // real name, as its line says; the new copy (a swap killed before it
    // took place, or a copy never placed) goes; anything else, a folder
    // made later at the name included, is no folder of this program's and
    // stays.
    const auto old = std::find_if(forPath.cbegin(), forPath.cend(), [&](const PendingEntry& p) {
      return p.kind == PendingEntry::Kind::Old && p.Names(now);
    });
    const bool isNew = std::any_of(forPath.cbegin(), forPath.cend(), [&](const PendingEntry& p) {
      return p.kind == PendingEntry::Kind::New && p.Names(now) && S_ISDIR(st.st_mode);
    });
    bool done = true;
    struct stat atReal;
    if (old != forPath.cend() && old->old != OldCopy::Moved &&
        ::lstat(EncodePath(old->real).constData(), &atReal) != 0 && errno == ENOENT) {
      // Its real name is empty: the copy that was to replace it never took
      // that name (killed between the two renames of a step-aside), so the
      // old copy is the widget, and it goes back under its name. Should that
      // fail, it stays where it is, whole.
      done = RenameNoReplace(e.path, old->real);
    } else if (old != forPath.cend() && old->old == OldCopy::Trash) {
      // One that no Trash takes stays where it is, never deleted.
      done = MoveToTrash(e.path, nullptr, old->real);
    } else if (old != forPath.cend() || isNew) {
      // An old copy to be removed held nothing its replacement lacks, and
      // may share files with it (hard links): the removal a kill stopped is
      // finished, never moved into the Trash half-done.
      std::error_code ec;
      fs::remove_all(ToPath(e.path), ec);
      done = !ec;
    }
    ::close(hold);
    if (done) settled << forPath;
  }
  // Lines of an older form prove nothing: this write drops them too.
  UpdatePendingList([&](QList<PendingEntry>& now) {
    return now.removeIf([&](const PendingEntry& e) { return settled.contains(e); }) > 0;
  });
}

QString CreateStagingFolder(const QString& parent, int* listError) {
  ReleaseFinished();
  // What a killed run left here is no widget.
  RemoveLeftovers(parent);
  if (listError) *listError = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = parent + u'/' + NewPathTemporaryName(false);
    // mkdir, not mkdtemp: the finished folder keeps the usual permissions.
    if (::mkdir(EncodePath(path).constData(), 0777) == 0) {
      const int hold = ::open(EncodePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (hold >= 0 && HoldCreatedTemporary(hold, path)) {
        const int error = Keep(path, hold);
        if (listError) *listError = error;
        return path;
      }
      // A clean-up beside it took it before it was held: another name.
      if (hold >= 0) ::close(hold);
      continue;
    }
    if (errno != EEXIST) return QString();
  }
  return QString();
}

QString SwapIntoPlace(const QString& staging, const QString& dest, OldCopy old, bool* swapped, int* listError) {
  const QByteArray from = EncodePath(staging), to = EncodePath(dest);
  *swapped = false;
  if (listError) *listError = 0;
  // The old copy is held from before it leaves its name (the lock goes with
  // the folder) until it goes, so that no clean-up, here or after a kill,
  // takes it meanwhile; and it is noted in the list, with its identity and
  // its fate, before it leaves its name: a start after a kill tells by what
  // lies at the hidden name whether the swap took place, and finishes what
  // was to become of the old copy. When the list cannot note it, nothing
  // moves.
  const auto noted = [&](int hold, const QString& hiddenAt) {
    const int error = NoteOldCopy(dest, hold, hiddenAt, old);
    if (error == 0) return true;
    if (hold >= 0) ::close(hold);
    if (listError) *listError = error;
    errno = error;
    return false;
  };
#ifdef RENAME_EXCHANGE
  {
    const int hold = HoldTemporary(dest);
    if (!noted(hold, staging)) return QString();
    Reach(Step::BeforeExchange);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
      *swapped = true;
      if (hold >= 0) HoldInstead(staging, hold);
      return staging;
    }
    const int e = errno;
    UnnoteOldCopy(staging);
    if (hold >= 0) ::close(hold);
    errno = e;
  }
  if (errno != EINVAL && errno != ENOSYS) return QString();
#endif
  // File systems that cannot swap: the old folder steps aside under a
  // hidden name, held, so that only this run may remove it, and comes back
  // when the new one cannot take its place.
  const int hold = HoldTemporary(dest);
  const QString aside = dest.left(dest.lastIndexOf(u'/') + 1) + NewPathTemporaryName(false);
  if (!noted(hold, aside)) return QString();
  if (!RenameNoReplace(dest, aside)) {
    const int e = errno;
    if (hold >= 0) ::close(hold);
    UnnoteOldCopy(aside);
    errno = e;
    return QString();
  }
  const bool placed = RenameNoReplace(staging, dest);
  const int e = errno;
  if (!placed) RenameNoReplace(aside, dest);
  if (hold >= 0) {
    if (placed) HoldInstead(aside, hold);
    else ::close(hold);
  }
  if (!placed) UnnoteOldCopy(aside);
  errno = e;
  return placed ? aside : QString();
}

bool SwapBack(const QString& staging, const QString& dest, const QString& oldAt, bool swapped) {
  if (swapped) {
#ifdef RENAME_EXCHANGE
    // The new copy back at oldAt is no old copy for the Trash.
    const bool back = ::renameat2(AT_FDCWD, EncodePath(oldAt).constData(), AT_FDCWD, EncodePath(dest).constData(),
                                  RENAME_EXCHANGE) == 0;
    if (back) UnnoteOldCopy(oldAt);
    return back;
#endif
  }
  const bool back = RenameNoReplace(dest, staging) && RenameNoReplace(oldAt, dest);
  if (back) LetGo(oldAt);
  return back;
}

namespace {

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when path still names the entry noted as was.
bool StillThere(const QString& path, const struct stat& was) {
  struct stat now;
  return ::lstat(EncodePath(path).constData(), &now) == 0 && SameEntry(now, was);
}

}  // namespace

FolderCopyResult CopyFolderWhole(const QString& source, const QString& dest, CopyControl* control, OldCopy old) {
  FolderCopyResult result;
  const QString parent = dest.left(dest.lastIndexOf(u'/'));
  // The source as it is now: should another program (another Pellora
  // saving or loading the same widget) put a new copy in its place or take
  // it away meanwhile, what this copy read may be part old, part new.
  struct stat sourceWas;
  const bool sourceNoted = ::lstat(EncodePath(source).constData(), &sourceWas) == 0;
  struct stat there;
  const bool exists = ::lstat(EncodePath(dest).constData(), &there) == 0;
  // A link in dest's place is never written through, nor replaced.
  if (exists && S_ISLNK(there.st_mode)) {
    result.refused = true;
    result.refusal = Refusal::DestinationIsLink;
    return result;
  }
  std::error_code ec;
  fs::create_directories(ToPath(parent.isEmpty() ? QStringLiteral("/") : parent), ec);
  // A file in dest's place is never replaced by the folder.
  const bool fileInPlace = exists && !S_ISDIR(there.st_mode);
  int listError = 0;
  const QString staging = fileInPlace ? QString() : CreateStagingFolder(parent, &listError);
  if (staging.isEmpty()) {
    result.failures << source;
    result.error = fileInPlace ? ENOTDIR : errno != 0 ? errno : EIO;
    return result;
  }
  // Whatever happens, also when the copy throws, the staging folder goes at
  // the end: it holds the old folder after an exchange, or a copy that failed.
  struct RemoveAtEnd {
    const QString& path;
    ~RemoveAtEnd() { RemoveFolderTree(path); }
  } removeAtEnd{staging};
  // A copy that would swap out an older one stops before it begins when the
  // list of folders under way cannot note what it does: after a kill, the
  // older copy could not be told from the new one. A new copy goes on; a
  // kill leaves only a hidden folder that a clean-up puts into the Trash.
  if (exists && listError != 0) {
    result.listError = listError;
    return result;
  }
  // The new entries first, into an empty folder; then whatever only the old
  // folder has, so that the result is the old folder with the new entries
  // copied over it.
  // Nobody else writes into the staging folder, and nobody sees it before
  // it is complete: its files need no temporary names of their own.
  result = CopyFolderContents(source, staging, CopyOptions{Existing::Replace, true, control});
  if (result.Ok() && exists) {
    // The old folder goes once the new one is in place, so what only it has
    // can take a second name instead of a copy; one that goes to the Trash
    // keeps bytes of its own.
    const FolderCopyResult kept =
        CopyFolderContents(dest, staging, CopyOptions{Existing::Keep, true, control, old == OldCopy::Remove});
    result.refused = kept.refused;
    // The old folder was there when the copy began: gone now, it was moved
    // or removed meanwhile (another window disabled it, say).
    result.refusal = kept.refusal == Refusal::NotAFolder ? Refusal::DestinationGone : kept.refusal;
    result.cancelled = kept.cancelled;
    result.failures << kept.failures;
    if (result.error == 0) {
      result.error = kept.error;
      result.errorInSource = kept.errorInSource;
    }
    result.filesCopied += kept.filesCopied;
    result.linksCopied += kept.linksCopied;
    result.foldersCreated += kept.foldersCreated;
  }
  // A cancel that came after the last entry still wins: nothing is placed.
  if (control && control->Cancelled()) result.cancelled = true;
  // Nothing read from a source or an old folder that changed meanwhile is
  // put in place; a copy that failed because its source went away says so.
  if (!result.refused && (!sourceNoted || !StillThere(source, sourceWas) || (exists && !StillThere(dest, there)))) {
    result.changedMeanwhile = true;
    return result;
  }
  if (result.Ok()) {
    // The folder's own mode: the old folder's, or the source's as a copy
    // into a new folder gives it.
    struct stat st;
    const mode_t mode = exists ? there.st_mode & 07777
                               : (::stat(EncodePath(source).constData(), &st) == 0 ? st.st_mode & 07777 : 0777) &
                                     ~Umask();
    bool placed = ::chmod(EncodePath(staging).constData(), mode) == 0;
    if (placed && !exists) placed = RenameNoReplace(staging, dest);
    if (placed && exists) {
      bool swapped = false;
      Mover& mover = CurrentMover();
      // The old folder shares files with the new one (hard links) unless it
      // goes to the Trash: only then may it be kept there.
      const QString oldAt = mover.SwapIntoPlace(staging, dest, old, &swapped, &listError);
      placed = !oldAt.isEmpty();
      if (listError != 0) {
        result.listError = listError;
        return result;
      }
      // Another copy put in place just before this one took its place:
      // that one stays.
      if (placed && !StillThere(oldAt, there)) {
        SwapBack(staging, dest, oldAt, swapped);
        result.changedMeanwhile = true;
        return result;
      }
      if (placed && old == OldCopy::Trash && !mover.MoveToTrash(oldAt, nullptr, dest)) {
        // Never deleted in place of the Trash: the old folder goes back.
        const int e = errno != 0 ? errno : EIO;
        result.trashRefused = true;
        SwapBack(staging, dest, oldAt, swapped);
        errno = e;
        placed = false;
      } else if (placed && old == OldCopy::Trash) {
        LetGo(oldAt);
      } else if (placed && oldAt != staging) {
        RemoveFolderTree(oldAt);
      }
    }
    if (!placed) {
      result.failures << dest;
      if (result.error == 0) result.error = errno != 0 ? errno : EIO;
    }
  }
  return result;
}

bool RemoveFolderTree(const QString& path) {
  // remove_all removes links inside as links and the tree by its bytes.
  // The folder stays noted (and held) until it is gone: a removal killed
  // half-way leaves what the list proves for the next start.
  std::error_code ec;
  fs::remove_all(ToPath(path), ec);
  struct stat st;
  const bool gone = ::lstat(EncodePath(path).constData(), &st) != 0 && errno == ENOENT;
  Release(path);
  return gone;
}

}  // namespace platform
