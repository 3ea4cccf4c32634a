#include "platform/stagingfolder.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QSet>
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

namespace fs = std::filesystem;

namespace platform {
namespace {

// The list of hidden folders under way lies in the user's state folder
// (PendingFolder), where any process of the user finds them.
// Runs change on the list's lines (each path percent-encoded, so that any
// byte of a name fits on a line) with the list locked against every other
// process (a lock on its folder, which stays), and writes the list back
// when change says so; an empty list goes, so that nothing is left over
// once no operation is under way.
template <class Change>
void UpdatePending(Change change) {
  QByteArrayList lines;
  const int lock = LockPendingList(&lines, true);
  if (lock < 0) return;
  if (change(lines)) {
    // Only a clean-up reads it: a power cut that loses it leaves a hidden
    // folder behind, never a widget, so it is not synced to the disk.
    const QString list = PendingFolder() + QStringLiteral("/pending-folders");
    if (lines.isEmpty()) ::unlink(EncodePath(list).constData());
    else WriteFileWhole(list, lines.join('\n') + '\n', FileWriter::Options{0600, false});
  }
  ::close(lock);
}

// A hidden folder that holds an old copy meant for the Trash has a line of
// its own (TrashMarkOf): a start after a kill trashes it under the real
// path instead of deleting it. Every such line begins so:
const QByteArray kTrashMark = QByteArrayLiteral("trash ");

QByteArray TrashLine(const QString& path, const QString& recordAs) {
  return TrashMarkOf(PendingLine(path)) + PendingLine(recordAs);
}

// The hidden and the real path of a trash line; false for a plain line.
bool ReadTrashLine(const QByteArray& line, QString* path, QString* recordAs) {
  if (!line.startsWith(kTrashMark)) return false;
  const QByteArrayList parts = line.mid(kTrashMark.size()).split(' ');
  if (parts.size() != 2) return false;
  *path = DecodePath(QByteArray::fromPercentEncoding(parts[0]));
  *recordAs = DecodePath(QByteArray::fromPercentEncoding(parts[1]));
  return true;
}

bool IsTrashLineOf(const QByteArray& line, const QByteArray& encodedPath) {
  return line.startsWith(TrashMarkOf(encodedPath));
}

void MarkForTrash(const QString& path, const QString& recordAs) {
  const QByteArray line = TrashLine(path, recordAs);
  UpdatePending([&](QByteArrayList& lines) {
    if (lines.contains(line)) return false;
    lines << line;
    return true;
  });
}

void UnmarkForTrash(const QString& path) {
  const QByteArray encoded = PendingLine(path);
  UpdatePending([&](QByteArrayList& lines) {
    return lines.removeIf([&](const QByteArray& line) { return IsTrashLineOf(line, encoded); }) > 0;
  });
}

// The staging folders this process is filling, each held (HoldTemporary) so
// that the clean-up of another operation leaves it alone. A copy may run on
// a worker thread while the window's thread makes another one.
std::mutex heldLock;
std::map<QString, int>& Held() {
  static std::map<QString, int> held;
  return held;
}

// Holds path (already locked as hold) until Release, and notes it in the
// list of folders under way.
void Keep(const QString& path, int hold) {
  {
    const std::lock_guard<std::mutex> lock(heldLock);
    Held()[path] = hold;
  }
  RememberPending(path);
}

void Release(const QString& path) {
  {
    const std::lock_guard<std::mutex> lock(heldLock);
    auto& held = Held();
    const auto it = held.find(path);
    if (it == held.end()) return;
    ::close(it->second);
    held.erase(it);
  }
  ForgetPending(path);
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
  for (const QString& path : finished) ForgetPending(path);
}

}  // namespace

void RememberPending(const QString& path) {
  const QByteArray line = PendingLine(path);
  UpdatePending([&](QByteArrayList& lines) {
    if (lines.contains(line)) return false;
    lines << line;
    return true;
  });
}

void ForgetPending(const QString& path) {
  const QByteArray line = PendingLine(path);
  UpdatePending([&](QByteArrayList& lines) {
    return lines.removeIf([&](const QByteArray& l) { return l == line || IsTrashLineOf(l, line); }) > 0;
  });
}

void LetGo(const QString& path) {
  Release(path);
  ForgetPending(path);
}

void RemovePendingLeftovers() {
  UpdatePending([](QByteArrayList& lines) {
    const qsizetype before = lines.size();
    // Only a hidden folder of ours is ever taken, whatever the list says.
    const auto ours = [](const QString& path) {
      return path.startsWith(u'/') && IsNewPathTemporaryName(path.mid(path.lastIndexOf(u'/') + 1));
    };
    // Old copies meant for the Trash first; each one that stays (held by a
    // running operation, or no Trash takes it) keeps its plain line too, so
    // that it is never deleted in place of the Trash.
    QSet<QByteArray> stay;
    lines.removeIf([&](const QByteArray& line) {
      QString path, recordAs;
      if (!ReadTrashLine(line, &path, &recordAs)) return false;
      if (!ours(path) || !recordAs.startsWith(u'/')) return true;
      struct stat st;
      if (::lstat(EncodePath(path).constData(), &st) != 0) {
        if (errno == ENOENT) return true;
      } else if (S_ISDIR(st.st_mode)) {
        const int hold = HoldTemporary(path);
        if (hold >= 0) {
          const bool trashed = MoveToTrash(path, nullptr, recordAs);
          ::close(hold);
          if (trashed) return true;
        }
      } else {
        return true;
      }
      stay.insert(PendingLine(path));
      return false;
    });
    lines.removeIf([&](const QByteArray& line) {
      if (line.startsWith(kTrashMark)) return false;
      if (stay.contains(line)) return false;
      const QString path = DecodePath(QByteArray::fromPercentEncoding(line));
      if (!ours(path)) return true;
      struct stat st;
      if (::lstat(EncodePath(path).constData(), &st) != 0) return errno == ENOENT;
      if (!S_ISDIR(st.st_mode)) return true;
      // A running operation, here or in another process, holds its own.
      const int hold = HoldTemporary(path);
      if (hold < 0) return false;
      std::error_code ec;
      fs::remove_all(ToPath(path), ec);
      ::close(hold);
      return !ec;
    });
    return lines.size() != before;
  });
}

QString CreateStagingFolder(const QString& parent) {
  ReleaseFinished();
  // What a killed run left here is no widget.
  RemoveLeftovers(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = parent + u'/' + NewPathTemporaryName(false);
    // mkdir, not mkdtemp: the finished folder keeps the usual permissions.
    if (::mkdir(EncodePath(path).constData(), 0777) == 0) {
      const int hold = ::open(EncodePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (hold >= 0 && HoldCreatedTemporary(hold, path)) {
        Keep(path, hold);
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

QString SwapIntoPlace(const QString& staging, const QString& dest, bool* swapped, OldCopy old) {
  const QByteArray from = EncodePath(staging), to = EncodePath(dest);
  *swapped = false;
  const bool forTrash = old == OldCopy::Trash;
#ifdef RENAME_EXCHANGE
  {
    // An old copy meant for the Trash is noted so before it takes the hidden
    // name, and held from before the swap (the lock goes with the folder)
    // until LetGo, so that no clean-up, here or after a kill, deletes it.
    const int hold = forTrash ? HoldTemporary(dest) : -1;
    if (forTrash) MarkForTrash(staging, dest);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
      *swapped = true;
      if (hold >= 0) HoldInstead(staging, hold);
      return staging;
    }
    const int e = errno;
    if (forTrash) UnmarkForTrash(staging);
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
  if (forTrash) MarkForTrash(aside, dest);
  if (!RenameNoReplace(dest, aside)) {
    const int e = errno;
    if (hold >= 0) ::close(hold);
    if (forTrash) UnmarkForTrash(aside);
    errno = e;
    return QString();
  }
  const bool placed = RenameNoReplace(staging, dest);
  const int e = errno;
  if (!placed) RenameNoReplace(aside, dest);
  if (hold >= 0) {
    if (placed) Keep(aside, hold);
    else ::close(hold);
  }
  if (forTrash && !placed) UnmarkForTrash(aside);
  errno = e;
  return placed ? aside : QString();
}

bool SwapBack(const QString& staging, const QString& dest, const QString& oldAt, bool swapped) {
  if (swapped) {
#ifdef RENAME_EXCHANGE
    // The new copy back at oldAt is no old copy for the Trash.
    const bool back = ::renameat2(AT_FDCWD, EncodePath(oldAt).constData(), AT_FDCWD, EncodePath(dest).constData(),
                                  RENAME_EXCHANGE) == 0;
    if (back) UnmarkForTrash(oldAt);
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
  const QString staging = fileInPlace ? QString() : CreateStagingFolder(parent);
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
      const QString oldAt = mover.SwapIntoPlace(staging, dest, &swapped, old);
      placed = !oldAt.isEmpty();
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
  Release(path);
  // remove_all removes links inside as links and the tree by its bytes.
  std::error_code ec;
  fs::remove_all(ToPath(path), ec);
  struct stat st;
  return ::lstat(EncodePath(path).constData(), &st) != 0 && errno == ENOENT;
}

}  // namespace platform
