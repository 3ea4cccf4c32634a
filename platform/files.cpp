#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

QStringList ListFolderNames(const QString& folder) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.toStdString()), ec);
  if (ec) throw RuntimeError("cannot list folder: " + folder.toStdString());
  QStringList names;
  for (const auto& entry : it) {
    names << QString::fromStdString(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

namespace {

std::string TempNameBeside(const fs::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[32];
  std::snprintf(buf, sizeof buf, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return (target.parent_path() / (target.filename().string() + buf)).string();
}

}  // namespace

bool CopyEntry(const QString& source, const QString& target) {
  const fs::path src(source.toStdString());
  const fs::path dst(target.toStdString());
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(src, ec);
  if (ec) return false;
  const std::string tmp = TempNameBeside(dst);
  if (fs::is_symlink(st)) {
    const fs::path link = fs::read_symlink(src, ec);
    if (ec) return false;
    fs::create_symlink(link, tmp, ec);
  } else if (fs::is_regular_file(st)) {
    fs::copy_file(src, tmp, fs::copy_options::none, ec);
  } else {
    return false;
  }
  if (ec) { fs::remove(tmp, ec); return false; }
  // A folder of the target's name is not replaced by a file.
  if (fs::is_directory(fs::symlink_status(dst, ec))) { fs::remove(tmp, ec); return false; }
  fs::rename(tmp, dst, ec);
  if (ec) { std::error_code ignore; fs::remove(tmp, ignore); return false; }
  return true;
}

bool MoveToTrash(const QString& path) {
  // Qt puts the Trash under the XDG data home; make sure it exists, so the
  // file never lands in some other folder.
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) return false;
  QString inTrash;
  if (!QFile::moveToTrash(path, &inTrash)) return false;
  return inTrash.contains(QLatin1String("/Trash/files/")) ||
         inTrash.contains(QLatin1String("/.Trash-"));
}

bool RenameNoReplace(const QString& from, const QString& to) {
  // link()+unlink() would not work for folders; renameat2 with NOREPLACE does.
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  struct stat sb;
  if (::lstat(t.constData(), &sb) == 0) return false;
  return ::rename(f.constData(), t.constData()) == 0;
}

}  // namespace platform
