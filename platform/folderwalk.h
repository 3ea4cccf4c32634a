#pragma once
// What the walks over a widget's tree share (the folder comparison, the
// note of an installed copy): descriptors that close themselves, a folder's
// names read whole, and the names a killed copy or save leaves behind.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A folder below the one a walk began in is never reached through a link.
inline constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the folder dir has open ("." and ".." left out), read whole
// and the stream closed before anything below is opened, so a deep tree
// holds one descriptor a level; sorted by their bytes when sorted says so.
// False when the folder could not be read to its end.
bool FolderNames(int dir, std::vector<std::string>* names, bool sorted = false);

// What a killed copy or save left behind; the copy passes it over. Only
// names that begin like one are decoded.
bool IsLeftover(const std::string& name);

}  // namespace platform
