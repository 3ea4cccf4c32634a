#include "platform/pendinglist.h"

#include <QByteArrayList>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr char kListName[] = "pending-folders";

// A path as a word of a line: its bytes percent-encoded, so that any byte
// of a name, a space or a line end included, fits.
QByteArray Word(const QString& path) { return EncodePath(path).toPercentEncoding("/"); }

// A folder is named by its absolute path: a start runs in any folder. A
// path that the Trash records may be relative to the top of its disk.
bool ReadPath(const QByteArray& word, QString* path, bool absolute = true) {
  *path = DecodePath(QByteArray::fromPercentEncoding(word));
  return absolute ? path->startsWith(u'/') : !path->isEmpty();
}

bool ReadNumber(const QByteArray& word, qulonglong* value) {
  bool ok = false;
  *value = word.toULongLong(&ok);
  return ok;
}

bool ReadBirth(const QByteArray& word, EntryIdentity* id) {
  if (word == "-") return true;
  const QByteArrayList parts = word.split('.');
  bool secondsOk = false, nanosecondsOk = false;
  if (parts.size() != 2) return false;
  id->bornSeconds = parts[0].toLongLong(&secondsOk);
  const qulonglong nanoseconds = parts[1].toULongLong(&nanosecondsOk);
  if (!secondsOk || !nanosecondsOk || nanoseconds >= 1000000000ULL) return false;
  id->bornNanoseconds = quint32(nanoseconds);
  id->born = true;
  return true;
}

QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(u'/')); }

// "new <device> <inode> <birth> <path>",
// "old <device> <inode> <birth> <path> <real> remove|trash|moved" or
// "info <path> <real>".
QByteArray Line(const PendingEntry& e) {
  if (e.kind == PendingEntry::Kind::Info) return "info " + Word(e.path) + ' ' + Word(e.real);
  const QByteArray identity = IdentityText(e.identity) + ' ';
  if (e.kind == PendingEntry::Kind::New) return "new " + identity + Word(e.path);
  const char* fate = e.old == OldCopy::Remove ? " remove" : e.old == OldCopy::Moved ? " moved" : " trash";
  return "old " + identity + Word(e.path) + ' ' + Word(e.real) + fate;
}

// False for a line of an older form ("new" or "old" without a birth word
// or without what becomes of the old copy, a bare path, "trash <path>
// <real>"), which proves nothing.
bool ReadLine(const QByteArray& line, PendingEntry* e) {
  *e = PendingEntry();
  const QByteArrayList words = line.split(' ');
  if (words.first() == "info") {
    e->kind = PendingEntry::Kind::Info;
    return words.size() == 3 && ReadPath(words[1], &e->path) && ReadPath(words[2], &e->real, false);
  }
  const bool isNew = words.first() == "new";
  if (!isNew && words.first() != "old") return false;
  if (words.size() != (isNew ? 5 : 7)) return false;
  e->kind = isNew ? PendingEntry::Kind::New : PendingEntry::Kind::Old;
  qulonglong device = 0, inode = 0;
  if (!ReadNumber(words[1], &device) || !ReadNumber(words[2], &inode) || !ReadBirth(words[3], &e->identity) ||
      !ReadPath(words[4], &e->path))
    return false;
  e->identity.device = dev_t(device);
  e->identity.inode = ino_t(inode);
  if (isNew) return true;
  if (words[6] == "remove") e->old = OldCopy::Remove;
  else if (words[6] == "moved") e->old = OldCopy::Moved;
  else if (words[6] != "trash") return false;
  // An old copy steps aside within its own folder: a real path elsewhere
  // is no name it had.
  return ReadPath(words[5], &e->real) && e->real != e->path && FolderOf(e->real) == FolderOf(e->path);
}

// True when e's line reads back as e.
bool ReadsBack(const PendingEntry& e) {
  PendingEntry back;
  return ReadLine(Line(e), &back) && back == e;
}

QString ListPath() { return PendingFolder() + u'/' + QLatin1String(kListName); }

// path made absolute against the current folder, by its bytes.
QString Absolute(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'/')) return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  const QByteArray folder(cwd);
  return DecodePath(folder.endsWith('/') ? folder : folder + '/') + path;
}

// Reads the list's entries from the locked folder lock; how many lines it
// could not read goes to unread. The list is never read through a link
// (ELOOP), nor when it is anything but a regular file: *error says so.
QList<PendingEntry> ReadEntries(int lock, int* unread, int* error) {
  *unread = 0;
  *error = 0;
  const int fd = ::openat(lock, kListName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) *error = errno;
    return {};
  }
  struct stat st;
  QByteArray bytes;
  if (::fstat(fd, &st) != 0) *error = errno;
  else if (!S_ISREG(st.st_mode)) *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  char buffer[16 * 1024];
  while (*error == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) bytes.append(buffer, n);
    else if (errno != EINTR) *error = errno;
  }
  ::close(fd);
  if (*error != 0) return {};
  QList<PendingEntry> entries;
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.isEmpty()) continue;
    PendingEntry e;
    if (ReadLine(line, &e)) entries << e;
    else ++*unread;
  }
  return entries;
}

// Locks the list's folder (made first when create says so); -1 (errno set)
// when it cannot be had, ELOOP when the folder is a link.
int Lock(bool create) {
  const QString folder = PendingFolder();
  if (create) {
    std::error_code ec;
    fs::create_directories(ToPath(folder), ec);
    if (ec) {
      errno = ec.value();
      return -1;
    }
  }
  const QByteArray raw = EncodePath(folder);
  const int lock = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (lock < 0) {
    // A link in the folder's place fails as "no folder": said as a link.
    struct stat st;
    if (errno == ENOTDIR && ::lstat(raw.constData(), &st) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
    return -1;
  }
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  return lock;
}

bool Identify(int at, const char* path, int flags, EntryIdentity* id, mode_t* mode) {
  *id = EntryIdentity();
  struct statx sx;
  if (::statx(at, path, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &sx) == 0) {
    id->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id->inode = ino_t(sx.stx_ino);
    // Where the file system records no birth time (some network and older
    // ones), device and inode alone tell: a folder made again at a noted
    // name may then pass for the one noted, as it did before birth times.
    if (sx.stx_mask & STATX_BTIME) {
      id->born = true;
      id->bornSeconds = sx.stx_btime.tv_sec;
      id->bornNanoseconds = sx.stx_btime.tv_nsec;
    }
    if (mode) *mode = sx.stx_mode;
    return true;
  }
  if (errno != ENOSYS) return false;
  struct stat st;
  if (::fstatat(at, path, &st, flags) != 0) return false;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  if (mode) *mode = st.st_mode;
  return true;
}

}  // namespace

QByteArray IdentityText(const EntryIdentity& id) {
  const QByteArray birth =
      id.born ? QByteArray::number(id.bornSeconds) + '.' + QByteArray::number(id.bornNanoseconds) : QByteArray("-");
  return QByteArray::number(qulonglong(id.device)) + ' ' + QByteArray::number(qulonglong(id.inode)) + ' ' + birth;
}

bool IdentityOf(int fd, EntryIdentity* id) { return Identify(fd, "", AT_EMPTY_PATH, id, nullptr); }

bool IdentityAt(const QString& path, EntryIdentity* id, mode_t* mode) {
  return Identify(AT_FDCWD, EncodePath(path).constData(), AT_SYMLINK_NOFOLLOW, id, mode);
}

bool NoteEntry(PendingEntry::Kind kind, const QString& path, const QString& real, PendingEntry* entry) {
  EntryIdentity id;
  if (!IdentityAt(path, &id)) return false;
  *entry = PendingEntry{kind, id, path, real};
  return true;
}

QString PendingFolder() {
  const QString state = qEnvironmentVariable("XDG_STATE_HOME");
  return (state.startsWith(u'/') ? state : QDir::homePath() + QStringLiteral("/.local/state")) +
         QStringLiteral("/pellora");
}

QList<PendingEntry> ReadPendingList() {
  const int lock = Lock(false);
  if (lock < 0) return {};
  int unread = 0, error = 0;
  QList<PendingEntry> entries = ReadEntries(lock, &unread, &error);
  ::close(lock);
  return entries;
}

int UpdatePendingList(const std::function<bool(QList<PendingEntry>&)>& change) {
  const int lock = Lock(true);
  if (lock < 0) return errno != 0 ? errno : EIO;
  int unread = 0, error = 0;
  QList<PendingEntry> entries = ReadEntries(lock, &unread, &error);
  // Lines that prove nothing go with the next write; a line that would not
  // read back is never written.
  if (error == 0 && (change(entries) || unread > 0)) {
    if (!std::all_of(entries.cbegin(), entries.cend(), ReadsBack)) {
      error = EINVAL;
    } else if (entries.isEmpty()) {
      if (::unlinkat(lock, kListName, 0) != 0 && errno != ENOENT) error = errno;
    } else {
      QByteArray bytes;
      for (const PendingEntry& e : entries) bytes += Line(e) + '\n';
      // Only a clean-up reads it: a power cut that loses it leaves a hidden
      // folder behind, which a library's clean-up puts into the Trash, so it
      // is not synced to the disk.
      error = WriteFileWhole(ListPath(), bytes, FileWriter::Options{0600, false}).error;
    }
  }
  ::close(lock);
  return error;
}

int AddPending(const PendingEntry& entry) {
  PendingEntry e = entry;
  e.path = Absolute(e.path);
  if (e.kind == PendingEntry::Kind::Old) e.real = Absolute(e.real);
  return UpdatePendingList([&](QList<PendingEntry>& entries) {
    if (entries.contains(e)) return false;
    entries << e;
    return true;
  });
}

void DropPending(const QString& path) {
  const QString at = Absolute(path);
  UpdatePendingList([&](QList<PendingEntry>& entries) {
    return entries.removeIf([&](const PendingEntry& e) { return e.path == at; }) > 0;
  });
}

QString PendingListProblem(int error) {
  QString cause = error == ELOOP ? QStringLiteral("it, or the list in it, is a symbolic link") : WriteFailureCause(error);
  if (cause.isEmpty()) cause = QString::fromLocal8Bit(std::strerror(error));
  return QStringLiteral("the state folder \"") + PendingFolder() + QStringLiteral("\" cannot be written (") + cause +
         u')';
}

}  // namespace platform
