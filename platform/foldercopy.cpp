#include "platform/foldercopy.h"

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/override.h"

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

bool Stopped(const CopyControl* control) {
  if (!control || !control->Cancelled()) return false;
  errno = ECANCELED;
  return true;
}

// Counts the entry a controlled copy comes to and tells the observer of it;
// false (errno ECANCELED) once the copy is to stop.
bool Arrive(CopyControl* control) {
  if (!control) return true;
  control->entries.fetch_add(1, std::memory_order_relaxed);
  if (CopyObserver* observer = Override<CopyObserver>::Current()) observer->AtEntry(*control);
  return !Stopped(control);
}

// Copies the bytes of in to out: the kernel's copy first (which may share
// extents), plain reads and writes where it is not available. A controlled
// copy goes in pieces, so that a cancel is seen within a big file.
bool CopyBytes(int in, int out, off_t size, const CopyControl* control) {
  const off_t piece = control ? off_t(16) << 20 : size;
  bool kernel = true;
  off_t done = 0;
  while (kernel && done < size) {
    if (Stopped(control)) return false;
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(piece, size - done)), 0);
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
  std::vector<char> buffer;
  char probe[1];
  for (;;) {
    if (Stopped(control)) return false;
    // Mostly all is copied already: a one-byte read finds the end without
    // a buffer.
    const bool small = buffer.empty();
    const ssize_t n = small ? ::read(in, probe, 1) : ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, small ? probe : buffer.data(), n)) return false;
    if (small) buffer.resize(size_t(128 * 1024));
  }
}

// Opens a regular file to copy; -1 (errno set) for anything else.
int OpenSource(const fs::path& source, struct stat* st) {
  // Non-blocking, so that a FIFO put in place of a file cannot hang the copy.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return -1;
  const bool statted = ::fstat(in, st) == 0;
  if (!statted || !S_ISREG(st->st_mode)) {
    const int e = statted ? EINVAL : errno;
    ::close(in);
    errno = e;
    return -1;
  }
  return in;
}

// The copy keeps the source's modification time; a file system that cannot
// take it still has the bytes, which is what matters.
void KeepModificationTime(int fd, const struct stat& st) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ::futimens(fd, times);
}

// On failure errno holds the reason, and inSource (when given) whether it
// was reading the source that failed.
bool CopyFileInto(const fs::path& source, const fs::path& target, bool* inSource = nullptr,
                  const CopyControl* control = nullptr) {
  if (inSource) *inSource = true;
  struct stat st;
  const int in = OpenSource(source, &st);
  if (in < 0) return false;
  if (inSource) *inSource = false;
  // The source's mode less the umask, as cp gives it; no sync per file.
  FileWriter out(FromPath(target), FileWriter::Options{int(st.st_mode & 0777), false});
  if (out.Open()) {
    if (CopyBytes(in, out.Handle(), st.st_size, control)) KeepModificationTime(out.Handle(), st);
    else out.Fail(errno);
  }
  ::close(in);
  // rename() refuses to put a file over a folder, so a folder is never replaced.
  const bool ok = out.Commit();
  errno = out.Error();
  return ok;
}

// The copy of a file into a staging folder: made under its own name, which
// must be free, and filled there. Every step is checked, the close too (it
// reports late write errors); a failed file is removed.
bool CopyFileFresh(const fs::path& source, const fs::path& target, bool* inSource, const CopyControl* control) {
  *inSource = true;
  struct stat st;
  const int in = OpenSource(source, &st);
  if (in < 0) return false;
  *inSource = false;
  // The source's mode; open() takes the umask off, as cp gives it.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  bool ok = CopyBytes(in, out, st.st_size, control);
  int e = errno;
  if (ok) KeepModificationTime(out, st);
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  ::close(in);
  if (!ok) ::unlink(target.c_str());
  errno = e;
  return ok;
}

bool CopyLinkInto(const fs::path& source, const fs::path& target, bool* inSource = nullptr, bool fresh = false) {
  std::error_code ec;
  const fs::path link = fs::read_symlink(source, ec);
  if (inSource) *inSource = bool(ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  // In a staging folder the name is free and nobody else looks.
  if (fresh) return ::symlink(link.c_str(), target.c_str()) == 0;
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

bool CopyEntry(const QString& source, const QString& target, CopyControl* control) {
  if (!Arrive(control)) return false;
  const fs::path src = ToPath(source), dst = ToPath(target);
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return CopyLinkInto(src, dst);
  if (S_ISREG(st.st_mode)) return CopyFileInto(src, dst, nullptr, control);
  errno = EINVAL;
  return false;
}

FolderCopyResult CopyFolderContents(const QString& source, const QString& dest, const CopyOptions& options) {
  FolderCopyResult result;
  CopyControl* const control = options.control;
  const fs::path src = ToPath(source), dst = ToPath(dest);
  std::error_code ec;
  // A link in the destination's place (put there by the user or another
  // program) would send every write to wherever it points.
  struct stat top;
  const auto refuse = [&result](Refusal why) {
    result.refused = true;
    result.refusal = why;
    return result;
  };
  if (::lstat(dst.c_str(), &top) == 0 && S_ISLNK(top.st_mode)) return refuse(Refusal::DestinationIsLink);
  if (!fs::is_directory(src, ec)) return refuse(Refusal::NotAFolder);
  const fs::path srcCanonical = fs::canonical(src, ec);
  if (ec) return refuse(Refusal::NotAFolder);
  const fs::path dstCanonical = fs::weakly_canonical(dst, ec);
  // A destination whose path cannot be resolved is refused without a named cause.
  if (ec) return refuse(Refusal::None);
  if (Within(dstCanonical, srcCanonical)) return refuse(Refusal::IntoItself);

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
  while (!pending.empty() && !result.cancelled) {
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
    // A staging folder holds only what this copy put there.
    if (!options.staging) RemoveStaleTemporaries(to);

    for (const Entry& entry : entries) {
      if (!Arrive(control)) {
        result.cancelled = true;
        break;
      }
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
          if (options.existing == Existing::Keep) {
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
          // A second name costs no bytes; across file systems, or past the
          // file system's count of names, the bytes are copied after all.
          const bool linked = file && options.link && options.staging && ::link(s.c_str(), d.c_str()) == 0;
          const bool copied = linked || (file ? (options.staging ? CopyFileFresh(s, d, &inSource, control)
                                                                 : CopyFileInto(s, d, &inSource, control))
                                              : CopyLinkInto(s, d, &inSource, options.staging));
          if (copied) ++(file ? result.filesCopied : result.linksCopied);
          else if (errno == ECANCELED && Stopped(control)) result.cancelled = true;
          else Failed(result, s, errno, inSource);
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
