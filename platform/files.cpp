#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/pendinglist.h"
#include "platform/steps.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

QString DecodePath(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out += QChar(char16_t(b));
      ++i;
      continue;
    }
    // One well-formed UTF-8 sequence (no overlong forms, no surrogates,
    // nothing beyond U+10FFFF), or the byte on its own.
    int length = 0;
    char32_t code = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) length = 2, code = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) length = 3, code = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) length = 4, code = b & 0x07, least = 0x10000;
    bool ok = length > 0 && i + length <= n;
    for (int k = 1; ok && k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else code = (code << 6) | (p[i + k] & 0x3F);
    }
    if (ok && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
    if (!ok) {
      out += QChar(char16_t(0xDC00 + b));
      ++i;
      continue;
    }
    out += QString::fromUcs4(&code, 1);
    i += length;
  }
  return out;
}

QByteArray EncodePath(const QString& path) {
  QByteArray out;
  out.reserve(path.size());
  qsizetype start = 0;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t c = path.at(i).unicode();
    const bool pairedLow = i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode());
    if (c >= 0xDC80 && c <= 0xDCFF && !pairedLow) {
      out += QStringView(path).mid(start, i - start).toUtf8();
      out += char(c - 0xDC00);
      start = i + 1;
    }
  }
  out += QStringView(path).mid(start).toUtf8();
  return out;
}

fs::path ToPath(const QString& path) { return fs::path(EncodePath(path).toStdString()); }
QString FromPath(const fs::path& path) { return DecodePath(QByteArray::fromStdString(path.native())); }

bool IsCopyTemporaryName(const QString& name) {
  // ".pellora-" + 16 hex digits + ".tmp"
  if (name.size() != 9 + 16 + 4 || !name.startsWith(QLatin1String(".pellora-")) ||
      !name.endsWith(QLatin1String(".tmp")))
    return false;
  for (qsizetype i = 9; i < 25; ++i) {
    const char16_t c = name.at(i).unicode();
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

namespace {

bool IsHexRun(const QString& text, qsizetype from, qsizetype length) {
  for (qsizetype i = from; i < from + length; ++i) {
    const char16_t c = text.at(i).unicode();
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool IsNewPathTemporaryName(const QString& name) {
  // ".pellora-new-" + 16 hex digits, with or without ".tmp"
  const QLatin1String prefix(".pellora-new-");
  if (!name.startsWith(prefix)) return false;
  if (name.size() == prefix.size() + 16) return IsHexRun(name, prefix.size(), 16);
  return name.size() == prefix.size() + 16 + 4 && name.endsWith(QLatin1String(".tmp")) &&
         IsHexRun(name, prefix.size(), 16);
}

QString NewPathTemporaryName(bool withSuffix) {
  // One generator per thread: copies also run on a worker thread.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char name[48];
  std::snprintf(name, sizeof name, withSuffix ? ".pellora-new-%016llx.tmp" : ".pellora-new-%016llx",
                static_cast<unsigned long long>(rng()));
  return QLatin1String(name);
}

namespace {

// Locks the entry open as fd and checks that path still names it: a
// clean-up may have taken it away between the open and the lock. 0 when
// held; EWOULDBLOCK when someone else holds it; ESTALE when it has gone;
// another errno when the file system has no such locks.
int LockEntry(int fd, const QByteArray& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EINTR ? EWOULDBLOCK : errno;
  struct stat locked, named;
  if (::fstat(fd, &locked) != 0 || ::lstat(path.constData(), &named) != 0 || locked.st_ino != named.st_ino ||
      locked.st_dev != named.st_dev)
    return ESTALE;
  return 0;
}

}  // namespace

int HoldTemporary(const QString& path) {
  const QByteArray raw = EncodePath(path);
  const int fd = ::open(raw.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (LockEntry(fd, raw) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool HoldCreatedTemporary(int fd, const QString& path) {
  const int error = LockEntry(fd, EncodePath(path));
  // Without locks nobody can hold it, and no clean-up removes it either.
  return error != EWOULDBLOCK && error != ESTALE;
}

void RemoveLeftovers(const QString& folder, int depth) {
  // The list of folders under way, read once a temporary is met: most
  // folders have none.
  bool listRead = false;
  QList<PendingEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(ToPath(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    const QString name = FromPath(path.filename());
    const bool copyTemporary = IsCopyTemporaryName(name);
    const bool temporary = copyTemporary || IsNewPathTemporaryName(name);
    // Only a temporary, or a folder to look into, needs its kind.
    if (!temporary && depth <= 0) continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (temporary) {
      // A link cannot be held; one under such a name lives only as long as
      // the rename that follows its making.
      if (S_ISLNK(st.st_mode)) {
        ::unlink(path.c_str());
        continue;
      }
      // A folder under a copy's name is nobody's temporary.
      if (copyTemporary && S_ISDIR(st.st_mode)) continue;
      // Held while it is being written, by this process or another one.
      const QString at = FromPath(path);
      const int held = HoldTemporary(at);
      if (held < 0) continue;
      EntryIdentity id;
      if (::fstat(held, &st) != 0 || !IdentityOf(held, &id)) {
        ::close(held);
        continue;
      }
      if (!listRead) {
        entries = ReadPendingList();
        listRead = true;
      }
      const auto noted = [&](PendingEntry::Kind kind) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&](const PendingEntry& e) { return e.kind == kind && e.path == at && e.Names(id); });
      };
      std::error_code removeError;
      if (noted(PendingEntry::Kind::Old)) {
        // An old copy that a killed replace swapped out is removed or goes to
        // the Trash under its real name, as its line says, at the next start
        // (RemovePendingLeftovers); never taken here.
      } else if (!S_ISDIR(st.st_mode) || noted(PendingEntry::Kind::New)) {
        // A file half-written under a temporary name, or a new copy that the
        // list proves this program was building: nobody's work.
        fs::remove_all(path, removeError);
      } else if (::rmdir(path.c_str()) != 0) {
        // A folder that nothing accounts for may hold anyone's files: the
        // Trash takes it, under its own name, where it can be had back.
        MoveToTrash(at);
      }
      ::close(held);
    } else if (S_ISDIR(st.st_mode)) {
      RemoveLeftovers(FromPath(path), depth - 1);
    }
  }
}

QStringList ListFolderNames(const QString& folder) {
  std::error_code ec;
  fs::directory_iterator it(ToPath(folder), ec);
  if (ec) throw RuntimeError("cannot list folder: " + folder.toStdString());
  QStringList names;
  for (const auto& entry : it) {
    const QString name = FromPath(entry.path().filename());
    // A copy that was killed half-way leaves its temporary file behind; it
    // is no part of the widget.
    if (IsTemporaryName(name)) continue;
    names << name;
  }
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

bool IsRegularFile(const QString& path) {
  struct stat st;
  return ::stat(EncodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

ReadStatus ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes) {
  bytes->clear();
  // Non-blocking, so that opening a FIFO put in place of the file returns at
  // once; fstat then tells what was opened.
  const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (::stat(EncodePath(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) return ReadStatus::NotRegular;
    errno = error;
    return ReadStatus::Failed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadStatus::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadStatus::NotRegular;
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    return ReadStatus::TooLarge;
  }
  QByteArray out;
  out.reserve(qsizetype(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadStatus::Failed;
    }
    if (out.size() + n > maxBytes) {
      ::close(fd);
      return ReadStatus::TooLarge;
    }
    out.append(buffer, n);
  }
  ::close(fd);
  *bytes = std::move(out);
  return ReadStatus::Ok;
}

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes) {
  QByteArray bytes;
  ReadRegularFile(path, maxBytes, &bytes);
  return bytes;
}

namespace {

// Puts path into the Trash folder trash (its "files" and "info" made when
// missing), recording originalPath in the info file. The info file claims
// the name first, as the Trash's rules ask. 0, or the error that stopped it.
int MoveIntoTrash(const QByteArray& trash, const QByteArray& path, const QByteArray& originalPath,
                  QByteArray* placed) {
  for (const char* sub : {"", "/files", "/info"}) {
    const QByteArray dir = trash + sub;
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (::stat(dir.constData(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  }
  // Named after what is recorded, which may be another name than its own.
  const QByteArray name = originalPath.mid(originalPath.lastIndexOf('/') + 1);
  // The path's own bytes, percent-encoded, also when they are not UTF-8.
  const QByteArray info = "[Trash Info]\nPath=" + originalPath.toPercentEncoding("/") +
                          "\nDeletionDate=" +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + "\n";
  for (int i = 1; i < 10000; ++i) {
    const QByteArray unique = i == 1 ? name : name + '.' + QByteArray::number(i);
    const QByteArray infoPath = trash + "/info/" + unique + ".trashinfo";
    // Noted before it is written, and held (locked) until the item follows:
    // a start after a kill removes the info file of a move that never
    // finished, and only one this program wrote. A list that cannot note it
    // keeps no move from the Trash.
    const PendingEntry noted{PendingEntry::Kind::Info, {}, DecodePath(infoPath), DecodePath(originalPath)};
    const bool listed = AddPending(noted) == 0;
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int e = errno;
      if (listed) DropPending(noted.path);
      if (e == EEXIST) continue;
      return e;
    }
    // Locked through a descriptor of its own, which outlives the writing
    // one: its close reports a late write error.
    const int lock = ::open(infoPath.constData(), O_RDONLY | O_CLOEXEC);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    const ssize_t n = ::write(fd, info.constData(), size_t(info.size()));
    int err = n == info.size() ? 0 : n < 0 ? errno : ENOSPC;
    // A full disk may show only when the file is closed.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
      const QByteArray target = trash + "/files/" + unique;
      Reach(Step::TrashInfoNoted);
      if (RenameNoReplace(DecodePath(path), DecodePath(target))) {
        if (lock >= 0) ::close(lock);
        if (listed) DropPending(noted.path);
        *placed = target;
        return 0;
      }
      err = errno;
    }
    ::unlink(infoPath.constData());
    if (lock >= 0) ::close(lock);
    if (listed) DropPending(noted.path);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// The mount point of the file system that holds dir (a canonical folder).
QByteArray TopDir(QByteArray dir, dev_t device) {
  while (dir != "/") {
    const qsizetype slash = dir.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : dir.left(slash);
    struct stat st;
    if (::stat(parent.constData(), &st) != 0 || st.st_dev != device) break;
    dir = parent;
  }
  return dir;
}

// path as an absolute, clean path: what a Trash's info file records.
QByteArray AbsoluteBytes(const QString& path) {
  return EncodePath(QDir::cleanPath(QDir(path).isAbsolute() ? path : QDir::current().absoluteFilePath(path)));
}

// A Trash folder that may take an item, and the path its info file records.
struct TrashPlace {
  QByteArray trash;
  QByteArray recorded;
};

// The Trash folders that may take raw (lstat gave item), in the order they
// are tried.
std::vector<TrashPlace> TrashPlaces(const QByteArray& raw, const struct stat& item) {
  // The user's Trash under the XDG data home, made when missing; only for
  // items on its own file system, since moving there would copy across.
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!dataHome.isEmpty() && QDir().mkpath(dataHome)) {
    struct stat home;
    if (::stat(EncodePath(dataHome).constData(), &home) == 0 && home.st_dev == item.st_dev)
      return {{EncodePath(dataHome + QStringLiteral("/Trash")), raw}};
  }

  // The Trash of the item's own file system, at its top folder.
  std::vector<TrashPlace> places;
  std::error_code ec;
  const qsizetype slash = raw.lastIndexOf('/');
  const fs::path parent = fs::canonical(fs::path(slash <= 0 ? std::string("/") : raw.left(slash).toStdString()), ec);
  if (ec) return places;
  const QByteArray top = TopDir(QByteArray::fromStdString(parent.native()), item.st_dev);
  const QByteArray topSlash = top == "/" ? top : top + '/';
  const QByteArray uid = QByteArray::number(::getuid());
  // Inside the top folder the original path is kept relative to it.
  const QByteArray canonicalItem = QByteArray::fromStdString(parent.native()) + raw.mid(slash);
  const QByteArray relative = canonicalItem.mid(topSlash.size());

  // $topdir/.Trash/$uid: only in a shared .Trash that is a real folder with
  // the sticky bit.
  struct stat shared;
  const QByteArray sharedDir = topSlash + ".Trash";
  if (::lstat(sharedDir.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
    const QByteArray mine = sharedDir + '/' + uid;
    struct stat st;
    const bool exists = ::lstat(mine.constData(), &st) == 0;
    if (!exists || (S_ISDIR(st.st_mode) && st.st_uid == ::getuid())) places.push_back({mine, relative});
  }
  // $topdir/.Trash-$uid, a folder of this user's own.
  const QByteArray own = topSlash + ".Trash-" + uid;
  struct stat st;
  if (::lstat(own.constData(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())) return places;
  places.push_back({own, relative});
  return places;
}

// True when a folder at path exists and takes new entries, or when the
// nearest folder above it that exists does (it would be made there).
bool CanMakeEntriesIn(QByteArray path) {
  for (;;) {
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
      return S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    const qsizetype slash = path.lastIndexOf('/');
    if (errno != ENOENT || slash <= 0) return false;
    path.truncate(slash);
  }
}

}  // namespace

bool MoveToTrash(const QString& path, QString* trashedAt, const QString& recordAs) {
  const QByteArray raw = AbsoluteBytes(path);
  struct stat item;
  if (::lstat(raw.constData(), &item) != 0) return false;
  const QByteArray recorded = recordAs.isEmpty() ? raw : AbsoluteBytes(recordAs);
  // The first Trash's error is the one told: the one the user would look at.
  int first = 0;
  for (const TrashPlace& place : TrashPlaces(recorded, item)) {
    QByteArray placed;
    const int error = MoveIntoTrash(place.trash, raw, place.recorded, &placed);
    if (error == 0) {
      if (trashedAt) *trashedAt = DecodePath(placed);
      return true;
    }
    if (first == 0) first = error;
  }
  errno = first;
  return false;
}

bool TrashCanTake(const QString& path) {
  const QByteArray raw = AbsoluteBytes(path);
  struct stat item;
  if (::lstat(raw.constData(), &item) != 0) return false;
  for (const TrashPlace& place : TrashPlaces(raw, item))
    if (CanMakeEntriesIn(place.trash + "/files") && CanMakeEntriesIn(place.trash + "/info")) return true;
  return false;
}

QString TrashFolderFor(const QString& path) {
  const QByteArray raw = AbsoluteBytes(path);
  struct stat item;
  if (::lstat(raw.constData(), &item) != 0) return QString();
  const std::vector<TrashPlace> places = TrashPlaces(raw, item);
  return places.empty() ? QString() : DecodePath(places.front().trash);
}

bool PutBackFromTrash(const QString& trashedAt, const QString& original) {
  if (!RenameNoReplace(trashedAt, original)) return false;
  // The info file lies in "info" beside "files", named after the entry.
  const QByteArray at = EncodePath(trashedAt);
  const qsizetype slash = at.lastIndexOf('/');
  const qsizetype filesSlash = slash > 0 ? at.lastIndexOf('/', slash - 1) : -1;
  if (filesSlash >= 0) ::unlink((at.left(filesSlash) + "/info/" + at.mid(slash + 1) + ".trashinfo").constData());
  return true;
}

bool RenameNoReplace(const QString& from, const QString& to) {
  // link()+unlink() would not work for folders; renameat2 with NOREPLACE does.
  const QByteArray f = EncodePath(from), t = EncodePath(to);
  if (f.isEmpty() || t.isEmpty()) {
    errno = ENOENT;
    return false;
  }
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems without the flag: look first, then rename.
  struct stat sb;
  if (::lstat(t.constData(), &sb) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(f.constData(), t.constData()) == 0;
}

bool Within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

bool ReadWholeFile(const QString& path, QByteArray* bytes) {
  return ReadRegularFile(path, std::numeric_limits<qint64>::max(), bytes) == ReadStatus::Ok;
}

}  // namespace platform
