#include "shell/libraries.h"

platform::FolderItem SystemWidgetLibrary() {
  // One reading of the mount table for the whole walk.
  for (const platform::FolderItem& volume : platform::MountedVolumes()) {
    const platform::FolderItem widgets = volume.Child(QStringLiteral("Library")).Child(QStringLiteral("Widgets"));
    if (widgets.Exists()) return widgets;
  }
  return platform::FolderItem();
}
