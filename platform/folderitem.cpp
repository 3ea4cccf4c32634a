/*
 * FolderItem holds an absolute, cleaned path, or an empty one for nil. Most members raise on nil,
 * while the yes/no queries answer false. Its queries reach the file system through std::filesystem
 * or POSIX calls on the encoded path. Count reads the folder into a listing that Item then
 * indexes, so Item answers from the last Count until Count runs again. The free functions build
 * the home, desktop, trash and application folders and the volumes, and the volumes are read
 * afresh on every call.
 */
#include "platform/folderitem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/foldercopy.h"
#include "platform/opener.h"
#include "platform/override.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Through EncodePath: a name that is not UTF-8 keeps its own bytes.

QString Clean(const QString& path) {
  QString p = QDir::cleanPath(path);
  return p;
}

}  // namespace

FolderItem::FolderItem(const QString& path)
    : path_(path.isEmpty() ? QString() : Clean(QDir(path).isAbsolute() ? path : QDir::current().absoluteFilePath(path))) {}

void FolderItem::RequireNotNil() const {
  if (IsNil()) throw RuntimeError("nil object");
}

QString FolderItem::AbsolutePath() const {
  RequireNotNil();
  return path_;
}

QString FolderItem::Name() const {
  RequireNotNil();
  if (path_ == QLatin1String("/")) return path_;
  // After cleaning, only "/" ends in a slash, so the text after the last slash is the last
  // component: "/home/u/b" gives "b".
  return path_.mid(path_.lastIndexOf(u'/') + 1);
}

FolderItem FolderItem::Parent() const {
  RequireNotNil();
  if (path_ == QLatin1String("/")) return FolderItem();
  const qsizetype slash = path_.lastIndexOf(u'/');
  // A last slash at index 0, as in "/home", means the parent is the root.
  return FolderItem(slash <= 0 ? QStringLiteral("/") : path_.left(slash));
}

FolderItem FolderItem::Child(const QString& name) const {
  RequireNotNil();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(u'/') || name.contains(QChar(0)))
    return FolderItem();
  // The root already ends in a slash, so none is added: "/" with "etc" gives "/etc".
  return FolderItem(path_ == QLatin1String("/") ? path_ + name : path_ + u'/' + name);
}

bool FolderItem::Exists() const {
  if (IsNil()) return false;
  std::error_code ec;
  // The link itself is examined, not its target, so a link whose target is gone still counts. An
  // error gives a status that reads as not existing.
  return fs::exists(fs::symlink_status(ToPath(path_), ec));
}

bool FolderItem::Directory() const {
  if (IsNil()) return false;
  std::error_code ec;
  return fs::is_directory(ToPath(path_), ec);
}

bool FolderItem::IsAlias() const {
  if (IsNil()) return false;
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(ToPath(path_), ec));
}

bool FolderItem::IsWriteable() const {
  if (IsNil()) return false;
  return ::access(EncodePath(path_).constData(), W_OK) == 0;
}

QDateTime FolderItem::ModificationDate() const {
  RequireNotNil();
  struct stat st;
  if (::stat(EncodePath(path_).constData(), &st) != 0) return QDateTime();
  // Seconds and nanoseconds are joined at millisecond precision: a tv_nsec of 123456789 adds 123
  // ms. A failed stat gives an invalid date.
  return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
}

std::vector<FolderItem> FolderItem::Entries() const {
  RequireNotNil();
  std::vector<FolderItem> out;
  const QStringList names = ListFolderNames(path_);
  out.reserve(size_t(names.size()));
  for (const QString& n : names) out.push_back(Child(n));
  return out;
}

int FolderItem::Count() const {
  // Each call reads the folder again and replaces the listing that Item uses. listing_ is mutable,
  // which lets a const method do this.
  listing_ = std::make_shared<std::vector<FolderItem>>(Entries());
  return int(listing_->size());
}

FolderItem FolderItem::Item(int index) const {
  if (!listing_) Count();
  // With three entries, 1 to 3 are valid, while 0 and 4 raise.
  if (index < 1 || index > int(listing_->size())) throw RuntimeError("index out of range");
  return (*listing_)[size_t(index - 1)];
}

FolderItem FolderItem::TrueItem(int index) const { return Item(index); }

bool FolderItem::CreateAsFolder() const {
  RequireNotNil();
  // A failed mkdir still succeeds when a directory is already there, including one reached through
  // a link, because Directory follows links.
  return ::mkdir(EncodePath(path_).constData(), 0777) == 0 || Directory();
}

bool FolderItem::CreateWithParents() const {
  RequireNotNil();
  std::error_code ec;
  // Errors are ignored, and the result is judged only by whether a directory exists afterwards.
  fs::create_directories(ToPath(path_), ec);
  return Directory();
}

bool FolderItem::CopyFileTo(const FolderItem& folder) const {
  RequireNotNil();
  if (folder.IsNil()) throw RuntimeError("nil object");
  // For the root, Name gives "/", which Child rejects, so the target is nil and the copy returns
  // false.
  const FolderItem target = folder.Child(Name());
  if (target.IsNil()) return false;
  return CopyEntry(path_, target.AbsolutePath());
}

bool FolderItem::MoveFileTo(const FolderItem& folder) const {
  RequireNotNil();
  if (folder.IsNil()) throw RuntimeError("nil object");
  if (!Exists()) throw RuntimeError("no such item");
  // Equality compares the path text, so only the exact TrashFolder path takes the trash route.
  if (folder == TrashFolder()) return MoveToTrash(path_);
  const FolderItem target = folder.Child(Name());
  if (target.IsNil() || target.Exists()) {
    // errno is set by hand because no system call failed here: EINVAL for an unusable name, EEXIST
    // for a taken one.
    errno = target.IsNil() ? EINVAL : EEXIST;
    return false;
  }
  return RenameNoReplace(path_, target.AbsolutePath());
}

bool FolderItem::Launch() const {
  RequireNotNil();
  if (!Exists()) throw RuntimeError("no such item");
  return LaunchPath(path_);
}

QString FolderItem::CanonicalPath() const {
  RequireNotNil();
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(ToPath(path_), ec);
  // weakly_canonical resolves the part of the path that exists and keeps the rest as written. On
  // error the stored path is returned.
  return ec ? path_ : Clean(DecodePath(QByteArray::fromStdString(p.native())));
}

bool FolderItem::IsInside(const FolderItem& other) const {
  if (IsNil() || other.IsNil()) return false;
  const QString me = CanonicalPath();
  QString them = other.CanonicalPath();
  if (me == them) return true;
  // The added slash stops a sibling from matching: "/a/bc" does not start with "/a/b/". The root
  // already ends in one.
  if (!them.endsWith(u'/')) them += u'/';
  return me.startsWith(them);
}

void EnsureHomeVariable() {
  if (!qEnvironmentVariableIsEmpty("HOME")) return;
  const struct passwd* entry = ::getpwuid(::getuid());
  // HOME is changed only when the password entry gives a non-empty home directory.
  if (entry && entry->pw_dir && *entry->pw_dir) qputenv("HOME", QByteArray(entry->pw_dir));
}

FolderItem HomeFolder() { return FolderItem(QDir::homePath()); }

FolderItem DesktopFolder() { return HomeFolder().Child(QStringLiteral("Desktop")); }

FolderItem TrashFolder() {
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return FolderItem(dataHome + QStringLiteral("/Trash"));
}

namespace {

QStringList Volumes() {
  // A colon-separated list here replaces the mount table entirely. Empty parts are skipped, and
  // "/" is not added.
  const QByteArray env = qgetenv("PELLORA_VOLUMES");
  if (!env.isEmpty()) {
    QStringList out;
    for (const QString& v : QString::fromLocal8Bit(env).split(u':', Qt::SkipEmptyParts)) out << v;
    return out;
  }
  QFile mounts(QStringLiteral("/proc/self/mounts"));
  // An unreadable mount table counts as empty, which leaves only "/".
  return VolumesFromMountTable(mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray());
}

}  // namespace

QStringList VolumesFromMountTable(const QByteArray& table) {
  QStringList out{QStringLiteral("/")};
  static const QSet<QByteArray> pseudo = {
      "proc", "sysfs", "cgroup", "cgroup2", "tmpfs", "devtmpfs", "devpts", "mqueue",
      "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl",
      "hugetlbfs", "autofs", "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "ramfs",
      "fuse.gvfsd-fuse", "fuse.portal", "squashfs", "overlay", "nfsd", "selinuxfs"};
  // A set keeps the first place of each mount point: hundreds of mounts cost
  // one pass over the table, not one search of the list per line.
  QSet<QString> seen{out.first()};
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    // Fewer than three blank-separated fields, as on the empty line after the last newline, means
    // no mount point and type. Pseudo file systems are skipped by type.
    if (f.size() < 3 || pseudo.contains(f[2])) continue;
    // The second field is the mount point, and a blank in it is written as \040.
    QString where = QString::fromLocal8Bit(f[1]);
    where.replace(QLatin1String("\\040"), QLatin1String(" "));
    // "/" is seeded and duplicates are checked after unescaping, so a root line in the table adds
    // nothing.
    if (seen.contains(where)) continue;
    seen.insert(where);
    out << where;
  }
  return out;
}

int VolumeCount() { return int(Volumes().size()); }

QList<FolderItem> MountedVolumes() {
  QList<FolderItem> out;
  for (const QString& v : Volumes()) out << FolderItem(v);
  return out;
}

FolderItem Volume(int index) {
  const QStringList v = Volumes();
  // Unlike Item, this index counts from 0. VolumeCount reads the volumes separately, so a mount
  // change in between can shift the indices.
  if (index < 0 || index >= v.size()) throw RuntimeError("volume index out of range");
  return FolderItem(v.at(index));
}

FolderItem ApplicationFolder() {
  // An override in effect takes precedence over the executable's folder.
  if (const ApplicationFolderPlace* place = Override<ApplicationFolderPlace>::Current())
    return FolderItem(place->path);
  const QString dir = QCoreApplication::applicationDirPath();
  if (dir.isEmpty()) throw RuntimeError("no application folder");
  return FolderItem(dir);
}

FolderItem GetFolderItem(const QString& path) {
  // Unlike the constructor, an empty path gives the application folder rather than nil.
  if (path.isEmpty()) return ApplicationFolder();
  return FolderItem(path);
}

}  // namespace platform
