#include "platform/listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform {

std::vector<FolderEntry> ListFolderEntries(const QString& folder) {
  const QByteArray encoded = EncodePath(folder);
  const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError("cannot list folder: " + folder.toStdString());
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    throw RuntimeError("cannot list folder: " + folder.toStdString());
  }
  QString prefix = folder;
  if (!prefix.endsWith(u'/')) prefix += u'/';
  std::vector<FolderEntry> out;
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat st;
    // Relative to the open folder: one path lookup per entry, not one per level.
    const bool known = ::fstatat(fd, n, &st, 0) == 0 || ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0;
    FolderEntry entry;
    entry.name = DecodePath(QByteArray(n));
    // Left-overs of a copy, a save or a move that was killed are no widgets.
    if (IsTemporaryName(entry.name)) continue;
    entry.path = prefix + entry.name;
    struct tm local;
    if (known && ::localtime_r(&st.st_mtime, &local)) {
      // Formatted here: a date object per entry costs more than the stat.
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
      entry.modified = QString::fromLatin1(text);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
  return out;
}

}  // namespace platform
