#pragma once
// File operations beneath folder items.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace platform {

// File names are bytes. A name that is not valid UTF-8 still gets a text:
// each byte that does not decode becomes the lone surrogate U+DC80..U+DCFF,
// which EncodePath turns back into that byte, so every name round-trips.
// (QFile::encodeName would turn those bytes into U+FFFD and lose them.)
QString DecodePath(const QByteArray& bytes);
QByteArray EncodePath(const QString& path);
// The same bytes as a std::filesystem path, and back.
std::filesystem::path ToPath(const QString& path);
QString FromPath(const std::filesystem::path& path);

// Entry names of a folder, sorted by NameLess, hidden ones included, "." and
// ".." left out, and so are the temporary names above. Raises when the
// folder cannot be read.
QStringList ListFolderNames(const QString& folder);

// The name the folder copy and the file writer give a file while it is
// being written (".pellora-" sixteen hex digits ".tmp"). A copy or a save
// that was killed leaves one.
bool IsCopyTemporaryName(const QString& name);

// The names under which a copy to a new path (".pellora-new-" sixteen hex
// digits ".tmp") and a staging folder (the same without ".tmp") are built.
// An operation that was killed leaves one.
bool IsNewPathTemporaryName(const QString& name);

// A fresh name of that second kind, sixteen random hex digits, ending in
// ".tmp" when withSuffix (a copy's) and without it for a staging folder.
QString NewPathTemporaryName(bool withSuffix);

// Either kind: no part of any widget, never listed.
inline bool IsTemporaryName(const QString& name) { return IsCopyTemporaryName(name) || IsNewPathTemporaryName(name); }

// Marks a temporary (a file or folder being built under one of the names
// above) as in use for as long as the returned descriptor is open, also for
// other processes (flock); -1 when it cannot be opened or someone else
// holds it.
int HoldTemporary(const QString& path);

// The same for a temporary file just created as fd. False when a clean-up
// took it away meanwhile: the caller then makes another. On a file system
// without locks it stays unheld, and no clean-up removes it either.
bool HoldCreatedTemporary(int fd, const QString& path);

// Removes what killed operations left in folder, and with depth > 0 in the
// folders below it down to that many levels (links not followed), unless a
// running operation holds it (HoldTemporary): temporary files and links of
// both kinds, and a new-path temporary folder when the list of folders under
// way (platform/pendinglist.h) proves it a new copy this program was
// building. A folder that the list notes as an old copy is left for that
// list's clean-up, which trashes it; one that nothing accounts for goes to
// the Trash under its own name (removed only when empty), never deleted.
inline constexpr int kWholeTree = 1 << 20;
void RemoveLeftovers(const QString& folder, int depth = 0);

// True when path is a regular file; a symbolic link counts only when it
// leads to one.
bool IsRegularFile(const QString& path);

enum class ReadStatus { Ok, NotRegular, TooLarge, Failed };
// Reads a whole file, but only a regular file (a link is followed only to
// one): a FIFO or a device could block or never end. At most maxBytes.
// After Failed, errno holds the reason.
ReadStatus ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes);
// The same when only the bytes matter: empty on any failure.
QByteArray ReadRegularFile(const QString& path, qint64 maxBytes = 64LL * 1024 * 1024);

// Moves a file or folder (a link as the link) into the freedesktop Trash of
// its own file system: the user's Trash under the XDG data home when that
// lies on the same device, else $topdir/.Trash/$uid or $topdir/.Trash-$uid.
// False when no Trash could take it; then nothing has moved, and errno holds
// the error of the first Trash tried (0 when there was none to try).
// trashedAt, when given, receives where it lies in the Trash. recordAs,
// when given, is the path the Trash records and names it after instead of
// path: a folder in its own folder under a hidden name that stood at
// recordAs until a moment ago (a replaced copy of a widget) is restored
// there, not to the hidden name. It must lie in path's folder.
bool MoveToTrash(const QString& path, QString* trashedAt = nullptr, const QString& recordAs = QString());

// Whether a Trash that MoveToTrash would use for path can take new entries
// (it need not exist yet). Says nothing about path itself or its folder.
bool TrashCanTake(const QString& path);

// The Trash folder that MoveToTrash tries first for path (it need not exist
// yet); empty when path is gone or no Trash on its disk may be used.
QString TrashFolderFor(const QString& path);

// Puts an item that MoveToTrash moved to trashedAt back at original, never
// over anything that appeared there meanwhile, and drops its info file.
// False when it could not go back; then it stays in the Trash.
bool PutBackFromTrash(const QString& trashedAt, const QString& original);

// Renames without replacing an existing name; on failure errno tells why
// (EEXIST when to is taken, also by a dangling link; EXDEV across file
// systems).
bool RenameNoReplace(const QString& from, const QString& to);

// True when inner is outer or lies below it, both canonical.
bool Within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The whole content of a regular file (a FIFO would wait for a writer and a
// device may never end); false when path is no regular file or cannot be read.
bool ReadWholeFile(const QString& path, QByteArray* bytes);

}  // namespace platform
