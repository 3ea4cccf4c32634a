#pragma once
// One pass over a folder for lists that show every entry with its date:
// names, full paths and modification times without an item per entry.
#include <QString>
#include <vector>

namespace platform {

struct FolderEntry {
  QString name;
  QString path;        // the folder's path, "/", the name
  // Modification time as SQL date-time text, "YYYY-MM-DD HH:MM:SS" in local
  // time: of what a link points to, of the link itself when it dangles;
  // empty when the entry went away meanwhile.
  QString modified;
};

// Every entry of folder (hidden ones included, "." and ".." and the
// temporary names of platform/files.h left out) in the order of
// FolderItem::Entries. Raises when the folder cannot be read.
std::vector<FolderEntry> ListFolderEntries(const QString& folder);

}  // namespace platform
