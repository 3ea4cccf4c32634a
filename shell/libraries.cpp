#include "shell/libraries.h"

platform::FolderItem SystemWidgetLibrary() {
  for (int index = 0; index < platform::VolumeCount(); ++index) {
    const platform::FolderItem widgets =
        platform::Volume(index).Child(QStringLiteral("Library")).Child(QStringLiteral("Widgets"));
    if (widgets.Exists()) return widgets;
  }
  return platform::FolderItem();
}
