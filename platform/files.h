#pragma once
// File operations beneath folder items.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Entry names of a folder, sorted by NameLess, hidden ones included, "." and
// ".." left out. Raises when the folder cannot be read.
QStringList ListFolderNames(const QString& folder);

// Copies one entry (a file, or a symbolic link as a link) to target,
// replacing an existing file through a temporary name. Sockets, FIFOs and
// devices are not copied (false).
bool CopyEntry(const QString& source, const QString& target);

// Moves a file or folder into the user's freedesktop Trash; true only when it
// arrived inside a Trash folder.
bool MoveToTrash(const QString& path);

// Renames without replacing an existing name.
bool RenameNoReplace(const QString& from, const QString& to);

// The whole content of a regular file (a FIFO would wait for a writer and a
// device may never end); false when path is no regular file or cannot be read.
bool ReadWholeFile(const QString& path, QByteArray* bytes);

}  // namespace platform
