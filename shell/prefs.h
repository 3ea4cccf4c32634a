#pragma once
// Module-level helpers shared by the windows.
#include "platform/foldercopy.h"
#include "platform/folderitem.h"
#include "platform/stagingfolder.h"

namespace Prefs {

// Copies the entries of source into dest, to any depth, creating dest (and
// its parents) when missing. Nothing happens when source is nil or missing,
// or dest is nil. Aliases arrive as aliases, hidden entries are copied too,
// and entries that only dest has are kept. Anything that cannot be copied
// (or a dest inside source or a link in dest's place, which are refused
// before anything is written) shows "Error in CopyEntireFolder" once, and
// so do skipped sockets, FIFOs and devices, with what went wrong after it;
// the rest is still copied. True
// when the copy was made and nothing failed (skipped entries aside); a nil
// or missing source gives false, without a message.
bool CopyEntireFolder(const platform::FolderItem& source, const platform::FolderItem& dest);

// What failed in a copy, for the end of a message: the first entry that
// could not be copied, how many more, and why when the cause is one the
// user can act on (a full disk, a read-only folder); "" when none failed.
QString FailuresText(const platform::FolderCopyResult& result);

// What a copy left out for good reason, for the end of a message: the
// special files (sockets, FIFOs, devices) it skipped; "" when none.
QString SkippedText(const platform::FolderCopyResult& result);

// Why a copy of source was refused, for the end of a message; "" when it
// was not refused or the reason is not known.
QString RefusalText(const platform::FolderCopyResult& result, const QString& sourceName);

// The same copy without a message, for callers that say themselves what
// failed, and made whole (platform::CopyFolderWhole): the result is built
// under a hidden name beside dest and takes dest's place in one step, so
// that a copy that fails, is killed or finds its source changed meanwhile
// leaves dest as it was. Entries that only dest has are kept as well. A nil
// or missing source or a nil dest gives a refused result. With
// OldCopy::Trash the dest it replaced goes to the Trash whole.
platform::FolderCopyResult CopyEntireFolderQuietly(const platform::FolderItem& source,
                                                   const platform::FolderItem& dest,
                                                   platform::CopyControl* control = nullptr,
                                                   platform::OldCopy old = platform::OldCopy::Remove);

}  // namespace Prefs
