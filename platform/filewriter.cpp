#include "platform/filewriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

namespace {

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArray(".");
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

QString WriteFailureCause(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("the disk is full");
    case ENAMETOOLONG:
      return QStringLiteral("the name is too long for the file system");
    case EACCES:
    case EPERM:
      return QStringLiteral("the folder is read-only");
    case EROFS:
      return QStringLiteral("the disk is read-only");
    case ENOENT:
      return QStringLiteral("the folder is gone");
    case ENOTDIR:
      return QStringLiteral("a file has the folder's name");
    case EISDIR:
      return QStringLiteral("a folder has that name");
    default:
      return QString();
  }
}

QString ReadFailureCause(int error) {
  switch (error) {
    case ELOOP:
      return QStringLiteral("it is a link that leads round in a loop");
    case EACCES:
    case EPERM:
      return QStringLiteral("it may not be read");
    default:
      return QString();
  }
}

QString WithCause(const QString& text, int error) { return WithCause(text, WriteFailureCause(error)); }

QString WithCause(const QString& text, const QString& cause) {
  return cause.isEmpty() ? text : text + QStringLiteral(": ") + cause;
}

QByteArray TemporaryBeside(const QByteArray& target) {
  // One generator per thread: copies also run on a worker thread.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char name[40];
  std::snprintf(name, sizeof name, ".pellora-%016llx.tmp", static_cast<unsigned long long>(rng()));
  const qsizetype slash = target.lastIndexOf('/');
  return (slash < 0 ? QByteArray() : target.left(slash + 1)) + name;
}

FileWriter::FileWriter(const QString& target, Options options) : target_(EncodePath(target)), options_(options) {}

FileWriter::~FileWriter() {
  if (!committed_) Cancel();
}

bool FileWriter::Failed(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

void FileWriter::Fail(int error) { Failed(error); }

bool FileWriter::Open() {
  if (target_.isEmpty()) return Failed(ENOENT);
  struct stat old;
  const bool exists = ::lstat(target_.constData(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Failed(EISDIR);
  mode_t mode = options_.mode >= 0 ? mode_t(options_.mode) & ~Umask() : 0666 & ~Umask();
  if (options_.mode < 0 && exists && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  for (int attempt = 0;; ++attempt) {
    temp_ = TemporaryBeside(target_);
    fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Held until it has its name, so that the clean-up of another run,
    // also in another process, leaves it alone.
    if (fd_ >= 0 && HoldCreatedTemporary(fd_, DecodePath(temp_))) break;
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      errno = EEXIST;  // a clean-up took that one: another name
    }
    if (errno != EEXIST || attempt == 8) {
      const int e = errno;
      temp_.clear();
      return Failed(e);
    }
  }
  // Set explicitly: the mode of a replaced file is kept whatever the umask.
  if (::fchmod(fd_, mode) != 0) return Failed(errno);
  return true;
}

bool FileWriter::Write(const char* data, qsizetype size) {
  if (fd_ < 0 || error_ != 0) return Failed(EBADF);
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    if (n == 0) return Failed(ENOSPC);
    data += n;
    size -= n;
  }
  return true;
}

bool FileWriter::Commit() {
  if (fd_ < 0 && error_ == 0) Failed(EBADF);
  if (error_ != 0) {
    Cancel();
    return false;
  }
  // The content reaches the disk before it takes the name: a crash then
  // leaves the old file or the new one, never an empty one.
  if (options_.sync && ::fsync(fd_) != 0) Failed(errno);
  // The hold lasts until the rename: a second descriptor keeps the lock
  // while the close reports any late write error.
  const int hold = ::dup(fd_);
  if (::close(fd_) != 0) Failed(errno);
  fd_ = -1;
  // rename() puts a file over a link without following it and refuses to
  // put one over a folder.
  if (error_ == 0 && ::rename(temp_.constData(), target_.constData()) != 0) Failed(errno);
  if (hold >= 0) ::close(hold);
  if (error_ != 0) {
    Cancel();
    return false;
  }
  temp_.clear();
  committed_ = true;
  if (options_.sync) {
    const int dir = ::open(FolderOf(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Failed(errno);
    // Some file systems cannot sync a folder (EINVAL); the rename stands.
    if (::fsync(dir) != 0 && errno != EINVAL) Failed(errno);
    ::close(dir);
  }
  return error_ == 0;
}

void FileWriter::Cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.isEmpty()) ::unlink(temp_.constData());
  temp_.clear();
}

WriteResult WriteFileWhole(const QString& path, const QByteArray& bytes, FileWriter::Options options) {
  FileWriter writer(path, options);
  if (writer.Open() && writer.Write(bytes)) writer.Commit();
  else writer.Cancel();
  return writer.Result();
}

}  // namespace platform
