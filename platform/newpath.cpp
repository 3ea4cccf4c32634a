#include "platform/newpath.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foldercopy.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

NewPathResult Fail(int error) { return NewPathResult{error != 0 ? error : EIO}; }

fs::path ToPath(const QString& s) { return fs::path(QFile::encodeName(s).toStdString()); }

// A hidden sibling of target with a short random name.
fs::path TempBeside(const fs::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[48];
  std::snprintf(buf, sizeof buf, ".pellora-new-%016llx.tmp", static_cast<unsigned long long>(rng()));
  return target.parent_path() / buf;
}

bool Within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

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

}  // namespace

QString NewPathResult::Text() const { return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error)); }

NewPathResult RenameNoReplaceErr(const QString& from, const QString& to) {
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
  if (f.isEmpty() || t.isEmpty()) return Fail(ENOENT);
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
#endif
  // File systems without the flag: look first, then rename.
  struct stat sb;
  if (::lstat(t.constData(), &sb) == 0) return Fail(EEXIST);
  if (::rename(f.constData(), t.constData()) != 0) return Fail(errno);
  return {};
}

NewPathResult CopyToNewPath(const QString& source, const QString& dest) {
  const fs::path src = ToPath(source), dst = ToPath(dest);
  struct stat st;
  if (const int e = Precheck(src, dst, st)) return Fail(e);

  fs::path tmp;
  if (S_ISDIR(st.st_mode)) {
    for (int attempt = 0;; ++attempt) {
      tmp = TempBeside(dst);
      if (::mkdir(tmp.c_str(), 0777) == 0) break;
      if (errno != EEXIST || attempt == 8) return Fail(errno);
    }
    const FolderCopyResult copied = CopyFolderContents(source, QFile::decodeName(QByteArray::fromStdString(tmp.native())));
    // A special file left behind makes the copy incomplete: a move would
    // remove the source with it.
    if (!copied.Ok() || !copied.skipped.isEmpty()) {
      RemoveTree(tmp);
      return Fail(copied.refused ? EINVAL : EIO);
    }
  } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    tmp = TempBeside(dst);
    errno = 0;
    if (!CopyOneEntry(source, QFile::decodeName(QByteArray::fromStdString(tmp.native())))) {
      const int e = errno;
      RemoveTree(tmp);
      return Fail(e);
    }
  } else {
    return Fail(EINVAL);  // sockets, FIFOs and devices are not copied
  }

  const NewPathResult placed = RenameNoReplaceErr(QFile::decodeName(QByteArray::fromStdString(tmp.native())), dest);
  if (!placed.Ok()) RemoveTree(tmp);
  return placed;
}

NewPathResult MoveToNewPath(const QString& source, const QString& dest) {
  const fs::path src = ToPath(source), dst = ToPath(dest);
  struct stat st;
  if (const int e = Precheck(src, dst, st)) return Fail(e);
  const NewPathResult renamed = RenameNoReplaceErr(source, dest);
  if (renamed.error != EXDEV) return renamed;

  // Another file system: the source goes only once its copy is complete.
  const NewPathResult copied = CopyToNewPath(source, dest);
  if (!copied.Ok()) return copied;
  std::error_code ec;
  fs::remove_all(src, ec);
  if (ec) return Fail(ec.value());
  return {};
}

}  // namespace platform
