#include "platform/installnote.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/folderwalk.h"
#include "platform/pendinglist.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

qint64 Nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// One record per entry: kind, size, time, place, link target. A place and a
// target hold no NUL, so the NULs after them keep records apart.
bool Walk(int dir, const std::string& place, QCryptographicHash* hash) {
  std::vector<std::string> names;
  if (!FolderNames(dir, &names, true)) return false;
  for (const std::string& name : names) {
    if (IsLeftover(name)) continue;
    struct stat st;
    // An entry that went while the walk ran makes it a tree in change.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const std::string at = place + name;
    QByteArray record;
    if (S_ISDIR(st.st_mode)) {
      // A folder's own time changes with any entry made and removed in it
      // (a saving editor's temporary file); its entries are what count.
      record = "d ";
    } else if (S_ISREG(st.st_mode)) {
      record = "f " + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(Nanoseconds(st.st_mtim)) + ' ';
    } else if (S_ISLNK(st.st_mode)) {
      std::string target(size_t(st.st_size) + 1, '\0');
      const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
      if (n < 0 || size_t(n) >= target.size()) return false;
      target.resize(size_t(n));
      record = "l " + QByteArray::fromStdString(target) + '\0';
    } else {
      record = "o " + QByteArray::number(quint32(st.st_mode & S_IFMT)) + ' ';
    }
    hash->addData(record);
    hash->addData(QByteArrayView(at.data(), qsizetype(at.size() + 1)));  // with its NUL
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(dir, name.c_str(), kDirFlags));
      if (sub.fd < 0 || !Walk(sub.fd, at + '/', hash)) return false;
    }
  }
  return true;
}

// What tells one sandbox copy from another folder put at its name later,
// as the list of folders under way tells its folders: device, inode and
// birth time (an inode number is given out again once a folder has gone).
// Empty when no folder is there.
QByteArray SandboxIdentity(const QString& path) {
  EntryIdentity id;
  mode_t mode = 0;
  if (!IdentityAt(path, &id, &mode) || !S_ISDIR(mode)) return QByteArray();
  return IdentityText(id);
}

// The installed path the note is kept for, its folder spelt canonically, so
// that another spelling of the user's widget folder finds the same note.
QString KeyOf(const QString& installed) {
  QString path = installed;
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return path;
  const QByteArray folder = EncodePath(slash == 0 ? QStringLiteral("/") : path.left(slash));
  char real[PATH_MAX];
  if (!::realpath(folder.constData(), real)) return path;
  QString key = DecodePath(QByteArray(real));
  if (!key.endsWith(u'/')) key += u'/';
  return key + path.mid(slash + 1);
}

QString NoteFolder() { return PendingFolder() + QStringLiteral("/installed"); }

QString NotePath(const QString& key) {
  const QByteArray digest = QCryptographicHash::hash(EncodePath(key), QCryptographicHash::Sha256).toHex();
  return NoteFolder() + u'/' + QString::fromLatin1(digest.left(32));
}

QByteArray Word(const QString& path) { return EncodePath(path).toPercentEncoding("/"); }

struct Note {
  QByteArray sandbox, fingerprint;
};

// False for a note that is missing, of another form or for another path
// (two paths whose digests begin alike).
bool ReadNote(const QString& key, Note* note) {
  QByteArray bytes;
  if (!ReadWholeFile(NotePath(key), &bytes)) return false;
  const QByteArrayList lines = bytes.split('\n');
  if (lines.size() < 3 || !lines[0].startsWith("installed ") || !lines[1].startsWith("sandbox ") ||
      !lines[2].startsWith("fingerprint "))
    return false;
  if (lines[0].mid(10) != Word(key)) return false;
  note->sandbox = lines[1].mid(8);
  note->fingerprint = QByteArray::fromHex(lines[2].mid(12));
  return !note->sandbox.isEmpty() && !note->fingerprint.isEmpty();
}

}  // namespace

QByteArray FolderFingerprint(const QString& path) {
  Fd root(::open(EncodePath(path).constData(), kDirFlags));
  if (root.fd < 0) return QByteArray();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!Walk(root.fd, std::string(), &hash)) return QByteArray();
  return hash.result();
}

int NoteInstalledCopy(const QString& installed, const QByteArray& fingerprint, const QString& sandboxCopy) {
  const QString key = KeyOf(installed);
  const QByteArray sandbox = SandboxIdentity(sandboxCopy);
  if (fingerprint.isEmpty() || sandbox.isEmpty()) {
    ForgetInstalledCopy(installed);
    return ENOENT;
  }
  std::error_code ec;
  fs::create_directories(ToPath(NoteFolder()), ec);
  if (ec) {
    // An older note must not outlive the copy it described.
    ForgetInstalledCopy(installed);
    return ec.value();
  }
  const QByteArray text = "installed " + Word(key) + "\nsandbox " + sandbox + "\nfingerprint " + fingerprint.toHex() +
                          '\n';
  // Not synced: a note lost to a power cut, or an older one left in its
  // place, no longer matches the installed copy, and a mismatch only asks.
  const WriteResult written = WriteFileWhole(NotePath(key), text, FileWriter::Options{0600, false});
  if (!written.Ok()) ForgetInstalledCopy(installed);
  return written.error;
}

int NoteInstalledCopy(const QString& installed, const QString& sandboxCopy) {
  return NoteInstalledCopy(installed, FolderFingerprint(installed), sandboxCopy);
}

void ForgetInstalledCopy(const QString& installed) {
  ::unlink(EncodePath(NotePath(KeyOf(installed))).constData());
}

InstalledCopyState CheckInstalledCopy(const QString& installed, const QString& sandboxCopy) {
  const QString key = KeyOf(installed);
  Note note;
  if (!ReadNote(key, &note)) return InstalledCopyState::NoNote;
  const QByteArray sandbox = SandboxIdentity(sandboxCopy);
  if (sandbox.isEmpty() || sandbox != note.sandbox) return InstalledCopyState::NoNote;
  const QByteArray now = FolderFingerprint(installed);
  return !now.isEmpty() && now == note.fingerprint ? InstalledCopyState::Matches : InstalledCopyState::Differs;
}

}  // namespace platform
