#pragma once
// A folder that is written in full under a hidden name and only then given
// its real name in one rename, so that nobody ever finds it half-written.
#include <QString>

namespace platform {

// Makes a new, empty, hidden folder inside parent (mode as for any new
// folder, umask applied) and returns its path; empty when it cannot be made.
QString CreateStagingFolder(const QString& parent);

// Deletes a folder and everything in it; symbolic links inside are removed
// as links, never followed. True when nothing is left at path.
bool RemoveFolderTree(const QString& path);

}  // namespace platform
