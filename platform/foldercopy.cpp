#include "platform/foldercopy.h"

#include "platform/files.h"
#include "platform/filewriter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {


bool IsTemporary(const fs::path& name) { return IsTemporaryName(FromPath(name)); }

// A copy, save or move that was killed leaves its temporaries behind; a
// later copy into the same folder takes them away.
void RemoveStaleTemporaries(const fs::path& folder) { RemoveLeftovers(FromPath(folder)); }

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Copies the bytes of in to out: the kernel's copy first (which may share
// extents), plain reads and writes where it is not available.
bool CopyBytes(int in, int out, off_t size) {
  bool kernel = true;
  off_t done = 0;
  while (kernel && done < size) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(size - done), 0);
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      break;  // the file got shorter meanwhile; finish with read()
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
               errno == EPERM || errno == ETXTBSY) {
      kernel = false;
    } else {
      return false;
    }
  }
  // Whatever is left (or everything, without the kernel copy), also bytes
  // appended while copying.
  std::vector<char> buffer(size_t(128 * 1024));
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, buffer.data(), n)) return false;
  }
}

// On failure errno holds the reason, and inSource (when given) whether it
// was reading the source that failed.
bool CopyFileInto(const fs::path& source, const fs::path& target, bool* inSource = nullptr) {
  if (inSource) *inSource = true;
  // Non-blocking, so that a FIFO put in place of a file cannot hang the copy.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  const bool statted = ::fstat(in, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    const int e = statted ? EINVAL : errno;
    ::close(in);
    errno = e;
    return false;
  }
  if (inSource) *inSource = false;
  // The source's mode less the umask, as cp gives it; no sync per file.
  FileWriter out(FromPath(target), FileWriter::Options{int(st.st_mode & 0777), false});
  if (out.Open() && !CopyBytes(in, out.Handle(), st.st_size)) out.Fail(errno);
  ::close(in);
  // rename() refuses to put a file over a folder, so a folder is never replaced.
  const bool ok = out.Commit();
  errno = out.Error();
  return ok;
}

bool CopyLinkInto(const fs::path& source, const fs::path& target, bool* inSource = nullptr) {
  std::error_code ec;
  const fs::path link = fs::read_symlink(source, ec);
  if (inSource) *inSource = bool(ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  // A link cannot be held against a clean-up: should one take the
  // temporary link away before its rename, the link is made again.
  for (int attempt = 0;; ++attempt) {
    const fs::path tmp(TemporaryBeside(QByteArray::fromStdString(target.native())).toStdString());
    if (::symlink(link.c_str(), tmp.c_str()) != 0) return false;
    if (::rename(tmp.c_str(), target.c_str()) == 0) return true;
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    if (e != ENOENT || attempt == 8) return false;
  }
}

// Notes a failed entry; the first failure's error is the one a message tells.
void Failed(FolderCopyResult& result, const QString& path, int error, bool inSource = false) {
  result.failures << path;
  if (result.error == 0) {
    result.error = error != 0 ? error : EIO;
    result.errorInSource = inSource;
  }
}
void Failed(FolderCopyResult& result, const fs::path& path, int error, bool inSource = false) {
  Failed(result, FromPath(path), error, inSource);
}

enum class Kind { Folder, File, Link, Other };

struct Entry {
  fs::path name;
  Kind kind;
};

}  // namespace

bool CopyEntry(const QString& source, const QString& target) {
  const fs::path src = ToPath(source), dst = ToPath(target);
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return CopyLinkInto(src, dst);
  if (S_ISREG(st.st_mode)) return CopyFileInto(src, dst);
  errno = EINVAL;
  return false;
}

FolderCopyResult CopyFolderContents(const QString& source, const QString& dest, Existing existing) {
  FolderCopyResult result;
  const fs::path src = ToPath(source), dst = ToPath(dest);
  std::error_code ec;
  // A link in the destination's place (put there by the user or another
  // program) would send every write to wherever it points.
  struct stat top;
  if (::lstat(dst.c_str(), &top) == 0 && S_ISLNK(top.st_mode)) {
    result.refused = true;
    return result;
  }
  if (!fs::is_directory(src, ec)) {
    result.refused = true;
    return result;
  }
  const fs::path srcCanonical = fs::canonical(src, ec);
  if (ec) {
    result.refused = true;
    return result;
  }
  const fs::path dstCanonical = fs::weakly_canonical(dst, ec);
  if (ec || Within(dstCanonical, srcCanonical)) {
    result.refused = true;
    return result;
  }

  // New folders get the source folder's mode as cp -r gives it (less the
  // umask), set once their contents are in, so that a read-only source
  // folder can still be filled.
  const mode_t umaskBits = Umask();
  std::vector<std::pair<fs::path, mode_t>> modes;
  auto folderMode = [](const fs::path& folder) -> mode_t {
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0755);
  };
  if (!fs::is_directory(dst, ec)) {
    if (!fs::create_directories(dst, ec) || ec) {
      Failed(result, source, ec.value());
      return result;
    }
    ++result.foldersCreated;
    modes.emplace_back(dst, folderMode(src) & ~umaskBits);
    if (::chmod(dst.c_str(), (folderMode(src) & ~umaskBits) | S_IRWXU) != 0) Failed(result, source, errno);
  }

  // Each folder is read whole before anything is written, so what the copy
  // writes can never be read back by it.
  std::vector<std::pair<fs::path, fs::path>> pending{{src, dst}};
  while (!pending.empty()) {
    const auto [from, to] = std::move(pending.back());
    pending.pop_back();

    std::vector<Entry> entries;
    fs::directory_iterator it(from, ec);
    if (ec) {
      Failed(result, from, ec.value(), true);
      continue;
    }
    // A folder that fails while being read counts as one failure; what was
    // read of it is still copied, and so is the rest of the tree.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& e = *it;
      std::error_code typeError;
      Kind kind = Kind::Other;
      if (e.is_symlink(typeError)) kind = Kind::Link;
      else if (e.is_directory(typeError)) kind = Kind::Folder;
      else if (e.is_regular_file(typeError)) kind = Kind::File;
      entries.push_back({e.path().filename(), kind});
    }
    if (ec) Failed(result, from, ec.value(), true);
    RemoveStaleTemporaries(to);

    for (const Entry& entry : entries) {
      // Left-overs of a killed copy are no part of the widget.
      if (IsTemporary(entry.name)) continue;
      const fs::path s = from / entry.name, d = to / entry.name;
      switch (entry.kind) {
        case Kind::Folder: {
          std::error_code mk;
          if (fs::create_directory(d, mk)) {
            ++result.foldersCreated;
            const mode_t mode = folderMode(s) & ~umaskBits;
            if (::chmod(d.c_str(), mode | S_IRWXU) != 0) Failed(result, s, errno);
            modes.emplace_back(d, mode);
          } else if (mk || !fs::is_directory(fs::symlink_status(d, mk))) {
            // A file or a link of that name is in the way; a link is never
            // followed, so nothing is written outside the destination.
            Failed(result, s, mk ? mk.value() : EEXIST);
            continue;
          }
          pending.emplace_back(s, d);
          break;
        }
        case Kind::File:
        case Kind::Link: {
          if (existing == Existing::Keep) {
            // What dest has stays; only a folder in the way of a file
            // fails, as it does when replacing.
            struct stat there;
            if (::lstat(d.c_str(), &there) == 0) {
              if (S_ISDIR(there.st_mode)) Failed(result, s, EEXIST);
              break;
            }
          }
          const bool file = entry.kind == Kind::File;
          bool inSource = false;
          if (!(file ? CopyFileInto(s, d, &inSource) : CopyLinkInto(s, d, &inSource))) Failed(result, s, errno, inSource);
          else ++(file ? result.filesCopied : result.linksCopied);
          break;
        }
        case Kind::Other:
          result.skipped << FromPath(s);
          break;
      }
    }
  }
  // Innermost first, so that a folder made read-only is already filled.
  for (auto it = modes.rbegin(); it != modes.rend(); ++it)
    if (::chmod(it->first.c_str(), it->second) != 0) Failed(result, it->first, errno);
  return result;
}

}  // namespace platform
