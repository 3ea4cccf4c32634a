#pragma once
// Module-level helpers shared by the windows.
#include "platform/folderitem.h"

namespace Prefs {

// Copies the entries of source into dest, to any depth, creating dest (and
// its parents) when missing. Nothing happens when source is nil or missing,
// or dest is nil. Aliases arrive as aliases, hidden entries are copied too,
// and entries that only dest has are kept. Anything that cannot be copied
// (or a dest inside source, which is refused before anything is written)
// shows "Error in CopyEntireFolder" once; the rest is still copied.
void CopyEntireFolder(const platform::FolderItem& source, const platform::FolderItem& dest);

}  // namespace Prefs
