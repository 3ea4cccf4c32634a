#pragma once
// A small file system of its own (a tmpfs) for tests of a full disk, a
// read-only disk and moves across file systems. Mounting needs root and
// mount rights; a test skips when valid() is false.
#include <QByteArray>
#include <QString>

class SmallDisk {
 public:
  // Mounts a tmpfs of size (as mount takes it: "64k", "8m") at path, which
  // must be an existing folder. Without access times (noatime), reading
  // changes no time, so a test may look at times it did not set.
  SmallDisk(const QString& path, const QByteArray& size, bool noAccessTimes = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool valid() const { return mounted_; }
  QString path() const { return path_; }
  // Fills the disk with one file ("filler" in its root) until no byte more fits.
  void fill() const;
  // Makes the whole disk read-only (true) or writeable again.
  bool setReadOnly(bool readOnly) const;

 private:
  QString path_;
  QByteArray size_;
  unsigned long flags_ = 0;
  bool mounted_ = false;
};
