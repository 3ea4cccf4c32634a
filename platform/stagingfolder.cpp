#include "platform/stagingfolder.h"

#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"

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

void Release(const QString& path) {
  const std::lock_guard<std::mutex> lock(heldLock);
  auto& held = Held();
  const auto it = held.find(path);
  if (it == held.end()) return;
  ::close(it->second);
  held.erase(it);
}

// A staging folder that got its real name (or went away) needs no hold.
void ReleaseFinished() {
  const std::lock_guard<std::mutex> lock(heldLock);
  auto& held = Held();
  for (auto it = held.begin(); it != held.end();) {
    struct stat st;
    if (::lstat(EncodePath(it->first).constData(), &st) == 0) {
      ++it;
      continue;
    }
    ::close(it->second);
    it = held.erase(it);
  }
}

}  // namespace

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
        const std::lock_guard<std::mutex> lock(heldLock);
        Held()[path] = hold;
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

namespace {

// Puts the finished staging folder in place of dest, an existing folder, in
// one step; the old folder then goes (or is left under a temporary name for
// a clean-up). False (errno set) when that could not happen; both are then
// as they were.
bool ExchangeFolders(const QString& staging, const QString& dest) {
  const QByteArray from = EncodePath(staging), to = EncodePath(dest);
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems that cannot swap: the old folder steps aside under a
  // hidden name, held, so that only this run may remove it, and comes back
  // when the new one cannot take its place.
  const int hold = HoldTemporary(dest);
  const QString aside = dest.left(dest.lastIndexOf(u'/') + 1) + NewPathTemporaryName(false);
  if (!RenameNoReplace(dest, aside)) {
    const int e = errno;
    if (hold >= 0) ::close(hold);
    errno = e;
    return false;
  }
  const bool placed = RenameNoReplace(staging, dest);
  const int e = errno;
  if (placed) RemoveFolderTree(aside);
  else RenameNoReplace(aside, dest);
  if (hold >= 0) ::close(hold);
  errno = e;
  return placed;
}

}  // namespace

FolderCopyResult CopyFolderWhole(const QString& source, const QString& dest, CopyControl* control) {
  FolderCopyResult result;
  const QString parent = dest.left(dest.lastIndexOf(u'/'));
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
    const FolderCopyResult kept = CopyFolderContents(dest, staging, CopyOptions{Existing::Keep, true, control});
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
  if (result.Ok()) {
    // The folder's own mode: the old folder's, or the source's as a copy
    // into a new folder gives it.
    struct stat st;
    const mode_t mode = exists ? there.st_mode & 07777
                               : (::stat(EncodePath(source).constData(), &st) == 0 ? st.st_mode & 07777 : 0777) &
                                     ~Umask();
    const bool placed = ::chmod(EncodePath(staging).constData(), mode) == 0 &&
                        (exists ? ExchangeFolders(staging, dest) : RenameNoReplace(staging, dest));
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
