#include "shell/prefs.h"

#include "platform/messages.h"
#include "platform/stagingfolder.h"

namespace Prefs {

bool CopyEntireFolder(const platform::FolderItem& source, const platform::FolderItem& dest) {
  // A source that vanished is copied as nothing, silently; but nothing was
  // copied, which the caller must not take for a copy.
  if (source.IsNil() || !source.Exists() || dest.IsNil()) return false;
  const platform::FolderCopyResult result =
      platform::CopyFolderContents(source.AbsolutePath(), dest.AbsolutePath());
  if (!result.Ok() || !result.skipped.isEmpty()) platform::MsgBox(QStringLiteral("Error in CopyEntireFolder"));
  return result.Ok();
}

platform::FolderCopyResult CopyEntireFolderQuietly(const platform::FolderItem& source,
                                                   const platform::FolderItem& dest,
                                                   platform::CopyControl* control) {
  if (source.IsNil() || !source.Exists() || dest.IsNil()) {
    platform::FolderCopyResult refused;
    refused.refused = true;
    return refused;
  }
  return platform::CopyFolderWhole(source.AbsolutePath(), dest.AbsolutePath(), control);
}

}  // namespace Prefs
