/*
 * Reads a folder's names through descriptors, and spots leftovers of a killed copy or save by
 * name.
 */
#include "platform/folderwalk.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace platform {

bool FolderNames(int dir, std::vector<std::string>* names, bool sorted) {
  // Reopening through "." leaves the caller's descriptor open. closedir later closes the new one.
  const int again = ::openat(dir, ".", kDirFlags);
  if (again < 0) return false;
  DIR* stream = ::fdopendir(again);
  if (!stream) {
    ::close(again);
    return false;
  }
  // readdir returns null both at the end and on error, so errno is cleared to tell them apart.
  errno = 0;
  while (const dirent* e = ::readdir(stream)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->emplace_back(e->d_name);
  }
  const bool ok = errno == 0;
  ::closedir(stream);
  // Names are sorted even after a failed read, which still returns false.
  if (sorted) std::sort(names->begin(), names->end());
  return ok;
}

bool IsLeftover(const std::string& name) {
  // sizeof kPrefix - 1 leaves out the terminating NUL.
  static const char kPrefix[] = ".pellora-";
  return name.compare(0, sizeof kPrefix - 1, kPrefix) == 0 &&
         IsTemporaryName(DecodePath(QByteArray::fromStdString(name)));
}

}  // namespace platform
