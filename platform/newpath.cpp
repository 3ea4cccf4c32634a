#include "platform/newpath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/foldercopy.h"
#include "platform/pendinglist.h"
#include "platform/stagingfolder.h"
#include "platform/steps.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

NewPathResult Fail(int error) { return NewPathResult{error != 0 ? error : EIO}; }
NewPathResult ListFailed(int error) { return NewPathResult{error != 0 ? error : EIO, true}; }

// A hidden sibling of target with a short random name.
fs::path TempBeside(const fs::path& target) { return target.parent_path() / ToPath(NewPathTemporaryName(true)); }

// True when dest is the folder source or lies below it, links resolved.
bool DestInsideFolder(const fs::path& source, const fs::path& dest) {
  std::error_code ec;
  const fs::path s = fs::canonical(source, ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(fs::absolute(dest, ec), ec);
  if (ec) return false;
  return Within(d, s);
}

void RemoveTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

fs::path ParentOf(const fs::path& p) {
  const fs::path parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Checks shared by copy and move: the source is there, the destination is
// free, and a folder is not put inside itself.
int Precheck(const fs::path& src, const fs::path& dst, struct stat& st) {
  if (::lstat(src.c_str(), &st) != 0) return errno;
  struct stat dt;
  if (::lstat(dst.c_str(), &dt) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (S_ISDIR(st.st_mode) && DestInsideFolder(src, dst)) return EINVAL;
  return 0;
}

// What a rename keeps and a copy must carry over: each entry's mode and
// times, taken before the copy reads anything (reading may touch the
// access times).
struct Kept {
  fs::path relative;  // empty for the top entry
  struct stat st;
};

// Walks source and notes what has to be kept; fails (with the reason) when
// the source could not be removed after its copy: its folder, and every
// folder inside it, must let entries be removed.
int CheckRemovable(const fs::path& src, std::vector<Kept>* kept) {
  const fs::path parent = ParentOf(src);
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return errno;
  struct stat top, folder;
  if (::lstat(src.c_str(), &top) != 0 || ::stat(parent.c_str(), &folder) != 0) return errno;
  // In a sticky folder only the owner of the entry or of the folder may
  // remove it.
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) && me != 0 && me != top.st_uid && me != folder.st_uid) return EPERM;
  kept->push_back({fs::path(), top});
  if (!S_ISDIR(top.st_mode)) return 0;

  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    const fs::path relative = pending.back();
    pending.pop_back();
    const fs::path dir = relative.empty() ? src : src / relative;
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return errno;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path rel = relative / it->path().filename();
      struct stat st;
      if (::lstat(it->path().c_str(), &st) != 0) return errno;
      kept->push_back({rel, st});
      if (S_ISDIR(st.st_mode)) pending.push_back(rel);
    }
    if (ec) return ec.value();
  }
  return 0;
}

// Gives each entry below root the mode and times noted for it.
int Restore(const fs::path& root, const std::vector<Kept>& kept, bool stopAtError) {
  int error = 0;
  for (const Kept& k : kept) {
    const fs::path p = k.relative.empty() ? root : root / k.relative;
    if (!S_ISLNK(k.st.st_mode) && ::chmod(p.c_str(), k.st.st_mode & 07777) != 0 && error == 0) error = errno;
    const struct timespec times[2] = {k.st.st_atim, k.st.st_mtim};
    if (::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 && error == 0) error = errno;
    if (error != 0 && stopAtError) return error;
  }
  return error;
}

// Copies source to a temporary name beside dest and gives it dest's name
// when complete; with kept, the copy also gets the source's modes and times.
NewPathResult CopyInPlace(const QString& source, const struct stat& st, const QString& dest, const fs::path& dst,
                          const std::vector<Kept>* kept, CopyControl* control) {
  // What a killed copy or move left beside dest goes first.
  RemoveLeftovers(FromPath(ParentOf(dst)));
  // The temporary copy goes whenever it does not get dest's name, also when
  // the copy throws; its hold lasts as long as it is there.
  struct Temporary {
    fs::path path;
    int hold = -1;
    bool placed = false;
    bool remembered = false;
    ~Temporary() {
      if (!placed && !path.empty()) RemoveTree(path);
      if (hold >= 0) ::close(hold);
      if (remembered) DropPending(FromPath(path));
    }
  } tmp;
  if (S_ISDIR(st.st_mode)) {
    for (int attempt = 0;; ++attempt) {
      const fs::path path = TempBeside(dst);
      if (::mkdir(path.c_str(), 0777) == 0) {
        // Held while it is built, so that no clean-up takes it away
        // meanwhile; one beside it may take it before the hold: another name.
        const int hold = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (hold >= 0 && HoldCreatedTemporary(hold, FromPath(path))) {
          tmp.path = path;
          tmp.hold = hold;
          break;
        }
        if (hold >= 0) ::close(hold);
        errno = EEXIST;
      }
      if (errno != EEXIST || attempt == 8) return Fail(errno);
    }
    // Beside a destination outside the libraries no start-up clean-up
    // looks: the list of folders under way tells it where a killed copy
    // lies. A copy goes on without it (a kill then leaves a hidden folder);
    // a move, whose source goes afterwards, does not.
    const int listError = RememberPending(FromPath(tmp.path));
    tmp.remembered = listError == 0;
    if (listError != 0 && kept) return ListFailed(listError);
    // Nobody sees the folder before its rename: its files need no
    // temporary names of their own.
    const FolderCopyResult copied =
        CopyFolderContents(source, FromPath(tmp.path), CopyOptions{Existing::Replace, true, control});
    // A special file left behind makes the copy incomplete: a move would
    // remove the source with it. The copy's own error (a full disk says
    // so); EIO for a skipped entry.
    if (!copied.Ok() || !copied.skipped.isEmpty())
      return Fail(copied.cancelled ? ECANCELED : copied.refused ? EINVAL : copied.error);
  } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    tmp.path = TempBeside(dst);
    errno = 0;
    if (!CopyEntry(source, FromPath(tmp.path), control)) return Fail(errno);
  } else {
    return Fail(EINVAL);  // sockets, FIFOs and devices are not copied
  }

  // A cancel that came after the last entry still wins: nothing is placed.
  if (control && control->Cancelled()) return Fail(ECANCELED);
  if (kept) {
    if (const int e = Restore(tmp.path, *kept, true)) return Fail(e);
  }
  const NewPathResult placed = RenameNoReplaceErr(FromPath(tmp.path), dest);
  tmp.placed = placed.Ok();
  return placed;
}

// Copies back into original whatever of it is missing and copy still has,
// after a removal that stopped half-way. False when something could not
// come back.
bool CopyBackMissing(const fs::path& copy, const fs::path& original) {
  struct stat st;
  if (::lstat(original.c_str(), &st) != 0) {
    if (::lstat(copy.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return CopyEntry(FromPath(copy), FromPath(original));
    return CopyFolderContents(FromPath(copy), FromPath(original)).Ok();
  }
  if (!S_ISDIR(st.st_mode)) return true;
  bool ok = true;
  std::error_code ec;
  for (fs::directory_iterator it(copy, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    ok = CopyBackMissing(it->path(), original / it->path().filename()) && ok;
  return ok && !ec;
}

}  // namespace

QString NewPathResult::Text() const {
  if (error == 0) return QString();
  if (!inList) return QString::fromLocal8Bit(std::strerror(error));
  QString text = PendingListProblem(error) + QStringLiteral(", so nothing was moved.");
  text[0] = text[0].toUpper();
  return text;
}

NewPathResult RenameNoReplaceErr(const QString& from, const QString& to) {
  if (!RenameNoReplace(from, to)) return Fail(errno);
  return {};
}

NewPathResult CopyToNewPath(const QString& source, const QString& dest, CopyControl* control) {
  const fs::path src = ToPath(source), dst = ToPath(dest);
  struct stat st;
  if (const int e = Precheck(src, dst, st)) return Fail(e);
  return CopyInPlace(source, st, dest, dst, nullptr, control);
}

NewPathResult MoveToNewPath(const QString& source, const QString& dest, CopyControl* control) {
  const fs::path src = ToPath(source), dst = ToPath(dest);
  struct stat st;
  if (const int e = Precheck(src, dst, st)) return Fail(e);
  const NewPathResult renamed = RenameNoReplaceErr(source, dest);
  if (renamed.error != EXDEV) return renamed;

  // Another file system: a copy, then the source goes. Whatever would keep
  // the source from going is found before anything is copied, so the move
  // happens whole or not at all; the copy keeps modes and times as a rename
  // does.
  std::vector<Kept> kept;
  if (const int e = CheckRemovable(src, &kept)) return Fail(e);
  const NewPathResult copied = CopyInPlace(source, st, dest, dst, &kept, control);
  if (!copied.Ok()) return copied;
  // The source first leaves its name for a hidden one, held, and only then
  // goes: a removal that is killed half-way leaves a hidden leftover for the
  // next start to take, never a half-removed widget under its name.
  const int hold = HoldTemporary(source);
  fs::path aside;
  for (int attempt = 0;; ++attempt) {
    aside = TempBeside(src);
    // Noted, with its identity, before it leaves its name: its copy is
    // complete at dest, so a start after a kill finishes its removal. When
    // the list cannot note it, the source keeps its name and the copy goes.
    const int listError = RememberOldCopy(source, FromPath(aside), OldCopy::Moved);
    if (listError != 0) {
      if (hold >= 0) ::close(hold);
      RemoveTree(dst);
      return ListFailed(listError);
    }
    if (RenameNoReplace(source, FromPath(aside))) break;
    const int e = errno;
    DropPending(FromPath(aside));
    if (e != EEXIST || attempt == 8) {
      // The source keeps its name and stays whole: the copy goes again.
      if (hold >= 0) ::close(hold);
      RemoveTree(dst);
      return Fail(e);
    }
  }
  Reach(Step::SourceAside);
  std::error_code ec;
  fs::remove_all(aside, ec);
  if (hold >= 0) ::close(hold);
  if (!ec) {
    DropPending(FromPath(aside));
    return {};
  }
  // The source could not go after all: what was removed of it comes back
  // from the copy, under its own name again, and the copy goes. Should that
  // fail too, both stay, so that nothing is lost.
  const int error = ec.value();
  if (CopyBackMissing(dst, aside)) {
    Restore(aside, kept, false);
    if (RenameNoReplace(FromPath(aside), source)) RemoveTree(dst);
  }
  DropPending(FromPath(aside));
  return Fail(error);
}

}  // namespace platform
