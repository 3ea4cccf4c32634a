#include "shell/libraries.h"

using platform::FolderItem;

namespace {

WidgetLibraries& Settled() {
  static WidgetLibraries libraries;
  return libraries;
}

FolderItem DeveloperExamples() {
  for (const FolderItem& volume : platform::MountedVolumes()) {
    const FolderItem developer = volume.Child(QStringLiteral("Developer"));
    if (!developer.Exists()) continue;
    const FolderItem samples = developer.Child(QStringLiteral("Examples"))
                                   .Child(QStringLiteral("Dashboard"))
                                   .Child(QStringLiteral("Sample Widgets"));
    if (samples.Exists()) return samples;
  }
  return FolderItem();
}

}  // namespace

FolderItem SystemWidgetLibrary() {
  // One reading of the mount table for the whole walk.
  for (const FolderItem& volume : platform::MountedVolumes()) {
    const FolderItem widgets = volume.Child(QStringLiteral("Library")).Child(QStringLiteral("Widgets"));
    if (widgets.Exists()) return widgets;
  }
  return FolderItem();
}

const WidgetLibraries& SettleWidgetLibraries() {
  WidgetLibraries found;
  found.system = SystemWidgetLibrary();
  const FolderItem library = platform::HomeFolder().Child(QStringLiteral("Library"));
  found.personal = library.Child(QStringLiteral("Widgets"));
  found.sandbox = library.Child(QStringLiteral("Widgets_Sandbox"));
  // Published before the sandbox is made: a folder that cannot be created
  // still names where the copies belong, as before.
  Settled() = found;
  if (!found.sandbox.Exists()) found.sandbox.CreateWithParents();
  Settled().examples = DeveloperExamples();
  return Settled();
}

const WidgetLibraries& CurrentWidgetLibraries() { return Settled(); }
