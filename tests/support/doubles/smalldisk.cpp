/*
 * Mounts a sized tmpfs at a folder for disk-full and read-only tests. If mounting fails, valid()
 * is false and the destructor unmounts nothing.
 */
#include "support/doubles/smalldisk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/files.h"

SmallDisk::SmallDisk(const QString& path, const QByteArray& size, bool noAccessTimes)
    : path_(path), size_(size), flags_(noAccessTimes ? MS_NOATIME : 0) {
  mounted_ =
      ::mount("tmpfs", platform::EncodePath(path).constData(), "tmpfs", flags_, ("size=" + size).constData()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files on the disk are still open.
  if (mounted_) ::umount2(platform::EncodePath(path_).constData(), MNT_DETACH);
}

void SmallDisk::fill() const {
  const int fd = ::open(platform::EncodePath(path_ + QStringLiteral("/filler")).constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const QByteArray block(4096, 'f');
  // Whole blocks first, then single bytes into what is left of the last one.
  while (::write(fd, block.constData(), size_t(block.size())) > 0) {
  }
  // Single bytes take up the space left over when a whole 4096-byte block no longer fits.
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
}

bool SmallDisk::setReadOnly(bool readOnly) const {
  // A remount must repeat flags_ and the size, so that noatime and the size chosen at construction
  // survive a change to read-only or back.
  return ::mount("tmpfs", platform::EncodePath(path_).constData(), "tmpfs",
                 MS_REMOUNT | flags_ | (readOnly ? MS_RDONLY : 0), ("size=" + size_).constData()) == 0;
}
