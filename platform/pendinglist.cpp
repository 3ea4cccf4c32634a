#include "platform/pendinglist.h"

#include <QByteArrayList>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// A path as a word of a line: its bytes percent-encoded, so that any byte
// of a name, a space or a line end included, fits.
QByteArray Word(const QString& path) { return EncodePath(path).toPercentEncoding("/"); }

bool ReadPath(const QByteArray& word, QString* path) {
  *path = DecodePath(QByteArray::fromPercentEncoding(word));
  return path->startsWith(u'/');
}

bool ReadNumber(const QByteArray& word, qulonglong* value) {
  bool ok = false;
  *value = word.toULongLong(&ok);
  return ok;
}

// "new <device> <inode> <path>", "old <device> <inode> <path> <real>" or
// "info <path> <real>".
QByteArray Line(const PendingEntry& e) {
  if (e.kind == PendingEntry::Kind::Info) return "info " + Word(e.path) + ' ' + Word(e.real);
  const QByteArray identity =
      QByteArray::number(qulonglong(e.device)) + ' ' + QByteArray::number(qulonglong(e.inode)) + ' ';
  if (e.kind == PendingEntry::Kind::New) return "new " + identity + Word(e.path);
  return "old " + identity + Word(e.path) + ' ' + Word(e.real);
}

// False for a line of an older form (a bare path, "trash <path> <real>"),
// which notes no identity and so proves nothing.
bool ReadLine(const QByteArray& line, PendingEntry* e) {
  const QByteArrayList words = line.split(' ');
  if (words.first() == "info") {
    e->kind = PendingEntry::Kind::Info;
    return words.size() == 3 && ReadPath(words[1], &e->path) && ReadPath(words[2], &e->real);
  }
  const bool isNew = words.first() == "new";
  if (!isNew && words.first() != "old") return false;
  if (words.size() != (isNew ? 4 : 5)) return false;
  e->kind = isNew ? PendingEntry::Kind::New : PendingEntry::Kind::Old;
  qulonglong device = 0, inode = 0;
  if (!ReadNumber(words[1], &device) || !ReadNumber(words[2], &inode) || !ReadPath(words[3], &e->path)) return false;
  e->device = dev_t(device);
  e->inode = ino_t(inode);
  return isNew || ReadPath(words[4], &e->real);
}

QString ListPath() { return PendingFolder() + QStringLiteral("/pending-folders"); }

// Reads the list's entries; how many lines it could not read goes to unread.
QList<PendingEntry> ReadEntries(int* unread) {
  QByteArray bytes;
  ReadWholeFile(ListPath(), &bytes);
  QList<PendingEntry> entries;
  *unread = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.isEmpty()) continue;
    PendingEntry e;
    if (ReadLine(line, &e)) entries << e;
    else ++*unread;
  }
  return entries;
}

// Locks the list's folder (made first when create says so); -1 (errno set)
// when it cannot be had.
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
  const int lock = ::open(EncodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (lock < 0) return -1;
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  return lock;
}

}  // namespace

bool PendingEntry::Names(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }

bool NoteEntry(PendingEntry::Kind kind, const QString& path, const QString& real, PendingEntry* entry) {
  struct stat st;
  if (::lstat(EncodePath(path).constData(), &st) != 0) return false;
  *entry = PendingEntry{kind, st.st_dev, st.st_ino, path, real};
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
  int unread = 0;
  QList<PendingEntry> entries = ReadEntries(&unread);
  ::close(lock);
  return entries;
}

int UpdatePendingList(const std::function<bool(QList<PendingEntry>&)>& change) {
  const int lock = Lock(true);
  if (lock < 0) return errno != 0 ? errno : EIO;
  int unread = 0;
  QList<PendingEntry> entries = ReadEntries(&unread);
  int error = 0;
  // Lines that prove nothing go with the next write.
  if (change(entries) || unread > 0) {
    if (entries.isEmpty()) {
      if (::unlink(EncodePath(ListPath()).constData()) != 0 && errno != ENOENT) error = errno;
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
  return UpdatePendingList([&](QList<PendingEntry>& entries) {
    if (entries.contains(entry)) return false;
    entries << entry;
    return true;
  });
}

void DropPending(const QString& path) {
  UpdatePendingList([&](QList<PendingEntry>& entries) {
    return entries.removeIf([&](const PendingEntry& e) { return e.path == path; }) > 0;
  });
}

QString PendingListProblem(int error) {
  QString cause = WriteFailureCause(error);
  if (cause.isEmpty()) cause = QString::fromLocal8Bit(std::strerror(error));
  return QStringLiteral("the state folder \"") + PendingFolder() + QStringLiteral("\" cannot be written (") + cause +
         u')';
}

}  // namespace platform
