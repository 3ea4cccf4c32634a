#pragma once
// A folder item is a value over a path; it may name something that does not
// exist. A default-constructed item is "nil".
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform {

class FolderItem {
 public:
  FolderItem() = default;  // nil
  explicit FolderItem(const QString& path);

  bool IsNil() const { return path_.isEmpty(); }
  explicit operator bool() const { return !IsNil(); }
  bool operator==(const FolderItem& other) const { return path_ == other.path_; }

  QString AbsolutePath() const;  // raises on nil
  QString Name() const;
  FolderItem Parent() const;  // nil for the root
  // The entry of that name inside this folder, existing or not. Names that
  // would leave the folder ("", ".", "..", "/" or NUL inside) give nil.
  FolderItem Child(const QString& name) const;

  bool Exists() const;           // a dangling link exists as an entry
  bool Directory() const;        // follows links
  bool IsAlias() const;          // a symbolic link
  bool IsWriteable() const;
  QDateTime ModificationDate() const;

  // Entries sorted by name (ignoring case, then bytes), hidden ones included,
  // links as entries of their own. Count lists anew; Item/TrueItem are 1-based.
  std::vector<FolderItem> Entries() const;
  int Count() const;
  FolderItem Item(int index) const;
  FolderItem TrueItem(int index) const;

  // Creates this folder; its parent must exist. True when it exists after.
  bool CreateAsFolder() const;
  // Creates this folder with its missing parents; true when it exists after.
  bool CreateWithParents() const;
  // Copies this file (or link, as a link) into folder under its own name,
  // replacing a file of that name through a temporary name.
  bool CopyFileTo(const FolderItem& folder) const;
  // Moves into the Trash when folder is TrashFolder(); otherwise renames
  // into folder without replacing an existing name. On failure errno holds
  // the reason when one is known.
  bool MoveFileTo(const FolderItem& folder) const;
  // Opens with the default application through the platform opener.
  bool Launch() const;

  // The canonical path (links resolved), or the absolute path when missing.
  QString CanonicalPath() const;
  // True when this item is other or lies anywhere below it, compared canonically.
  bool IsInside(const FolderItem& other) const;

 private:
  void RequireNotNil() const;
  QString path_;
  mutable std::shared_ptr<std::vector<FolderItem>> listing_;
};

// Places.
// Without HOME (or with it empty) every home path would lead to "/"; this
// sets HOME to the user's home from the password database. Called first
// thing at start-up.
void EnsureHomeVariable();
FolderItem HomeFolder();
FolderItem DesktopFolder();  // home/"Desktop"; its Parent is home
FolderItem TrashFolder();    // the user's freedesktop Trash ("files" below it)
int VolumeCount();
// The volumes in order, from one reading of the mount table: callers that go
// through them all take this once instead of Volume(i) in a loop.
QList<FolderItem> MountedVolumes();
// The volumes a mount table (as in /proc/self/mounts) gives: "/" first, then
// each real file system's mount point once, in table order.
QStringList VolumesFromMountTable(const QByteArray& table);
FolderItem Volume(int index);  // raises when out of range
FolderItem ApplicationFolder();
// "" gives the application's folder; otherwise the item for that path.
FolderItem GetFolderItem(const QString& path);

// Another place for the application's folder than the executable's, put in
// effect with Override<ApplicationFolderPlace> (platform/override.h); tests
// use a writeable temporary folder.
struct ApplicationFolderPlace {
  QString path;
};

}  // namespace platform
