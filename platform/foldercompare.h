#pragma once
// Whether a folder copy would overwrite something in its destination that
// differs from what the copy brings: the question before a copy that merges
// into an existing folder (entries only the destination has are kept, so
// only what both have can be lost).
#include <QString>

namespace platform {

// True when copying the entries of the folder source into dest (as
// CopyFolderContents and CopyFolderWhole do) would change an entry dest
// already has: a file whose bytes differ, a link that points elsewhere, or
// a file where the other has a link. Entries that only one side has, what
// the copy passes over (sockets, FIFOs, temporaries of killed operations),
// a folder where the other has a file or a link (the copy fails on it and
// leaves dest as it was) and a dest that is missing or no folder count as
// nothing. Links are never followed.
//
// Cheap on purpose: each entry is looked at once on each side; two files of
// the same size and the same modification time (a copy keeps it) are taken
// as the same without being read, and only files whose times differ are
// compared byte by byte. A file that cannot be read counts as differing.
bool CopyWouldOverwrite(const QString& source, const QString& dest);

}  // namespace platform
