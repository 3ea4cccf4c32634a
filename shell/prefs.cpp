#include "shell/prefs.h"

#include "platform/foldercopy.h"
#include "platform/messages.h"

namespace Prefs {

void CopyEntireFolder(const platform::FolderItem& source, const platform::FolderItem& dest) {
  // A source that vanished is copied as nothing, silently.
  if (source.IsNil() || !source.Exists() || dest.IsNil()) return;
  const platform::FolderCopyResult result =
      platform::CopyFolderContents(source.AbsolutePath(), dest.AbsolutePath());
  if (!result.Ok()) platform::MsgBox(QStringLiteral("Error in CopyEntireFolder"));
}

}  // namespace Prefs
