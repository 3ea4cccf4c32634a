#include "platform/foldercompare.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folderwalk.h"

namespace platform {

namespace {

bool SameBytes(int fromDir, int toDir, const char* name) {
  // Non-blocking and checked again: the entry may have become a FIFO since.
  Fd a(::openat(fromDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  Fd b(::openat(toDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat sa, sb;
  if (a.fd < 0 || b.fd < 0 || ::fstat(a.fd, &sa) != 0 || ::fstat(b.fd, &sb) != 0 || !S_ISREG(sa.st_mode) ||
      !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
    return false;
  constexpr size_t kChunk = 256 * 1024;
  const std::unique_ptr<char[]> bufA(new char[kChunk]), bufB(new char[kChunk]);
  for (;;) {
    const ssize_t n = ::read(a.fd, bufA.get(), kChunk);
    if (n < 0) return false;
    // Read as much from the other, which may come in smaller pieces.
    ssize_t got = 0;
    while (got < n) {
      const ssize_t m = ::read(b.fd, bufB.get() + got, size_t(n - got));
      if (m <= 0) return false;
      got += m;
    }
    if (n == 0) {
      char extra;
      return ::read(b.fd, &extra, 1) == 0;
    }
    if (std::memcmp(bufA.get(), bufB.get(), size_t(n)) != 0) return false;
  }
}

bool SameLink(int fromDir, int toDir, const char* name, const struct stat& sa, const struct stat& sb) {
  if (sa.st_size != sb.st_size) return false;
  std::string a(size_t(sa.st_size) + 1, '\0'), b(size_t(sb.st_size) + 1, '\0');
  const ssize_t na = ::readlinkat(fromDir, name, a.data(), a.size());
  const ssize_t nb = ::readlinkat(toDir, name, b.data(), b.size());
  return na >= 0 && na == nb && std::memcmp(a.data(), b.data(), size_t(na)) == 0;
}

// True as soon as one entry both folders have would change.
bool Overwrites(int fromDir, int toDir) {
  std::vector<std::string> names;
  // A folder of the source that cannot be read is not copied either.
  if (!FolderNames(fromDir, &names)) return false;
  for (const std::string& n : names) {
    if (IsLeftover(n)) continue;
    const char* name = n.c_str();
    struct stat sa, sb;
    if (::fstatat(fromDir, name, &sa, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const mode_t kind = sa.st_mode & S_IFMT;
    // Sockets, FIFOs and devices are not copied.
    if (kind != S_IFREG && kind != S_IFDIR && kind != S_IFLNK) continue;
    if (::fstatat(toDir, name, &sb, AT_SYMLINK_NOFOLLOW) != 0) {
      // Missing there: added, nothing replaced. Anything else unknown is
      // taken as a difference, so the question is asked.
      if (errno == ENOENT) continue;
      return true;
    }
    // A folder where the other has a file or a link is never overwritten:
    // the copy fails on it, says so and leaves dest as it was.
    if ((kind == S_IFDIR) != S_ISDIR(sb.st_mode)) continue;
    if ((sb.st_mode & S_IFMT) != kind) return true;
    if (kind == S_IFDIR) {
      Fd from(::openat(fromDir, name, kDirFlags));
      if (from.fd < 0) continue;
      Fd to(::openat(toDir, name, kDirFlags));
      if (to.fd < 0 || Overwrites(from.fd, to.fd)) return true;
    } else if (kind == S_IFLNK) {
      if (!SameLink(fromDir, toDir, name, sa, sb)) return true;
    } else {
      if (sa.st_size != sb.st_size) return true;
      if (sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec) continue;
      if (!SameBytes(fromDir, toDir, name)) return true;
    }
  }
  return false;
}

}  // namespace

bool CopyWouldOverwrite(const QString& source, const QString& dest) {
  Fd from(::open(EncodePath(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.fd < 0) return false;
  // A link in dest's place is refused by the copy, which says so.
  Fd to(::open(EncodePath(dest).constData(), kDirFlags));
  if (to.fd < 0) return false;
  struct stat sa, sb;
  // The same folder reached twice holds nothing the copy could change.
  if (::fstat(from.fd, &sa) != 0 || ::fstat(to.fd, &sb) != 0 || (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino))
    return false;
  return Overwrites(from.fd, to.fd);
}

}  // namespace platform
