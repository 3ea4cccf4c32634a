#include "shell/libraries.h"

#include <initializer_list>
#include <utility>

#include "platform/files.h"
#include "platform/stagingfolder.h"

using platform::FolderItem;

namespace {

WidgetLibraries& Settled() {
  static WidgetLibraries libraries;
  return libraries;
}

// The folder at path on the first mounted volume that has it, in volume
// order (one reading of the mount table); nil when none has.
FolderItem FirstOnVolumes(std::initializer_list<const char*> path) {
  for (const FolderItem& volume : platform::MountedVolumes()) {
    FolderItem folder = volume;
    for (const char* name : path) folder = folder.Child(QString::fromLatin1(name));
    if (folder.Exists()) return folder;
  }
  return FolderItem();
}

}  // namespace

FolderItem SystemWidgetLibrary() { return FirstOnVolumes({"Library", "Widgets"}); }

const WidgetLibraries& SettleWidgetLibraries() {
  WidgetLibraries& found = Settled();
  found.system = SystemWidgetLibrary();
  const FolderItem library = platform::HomeFolder().Child(QStringLiteral("Library"));
  found.personal = library.Child(QStringLiteral("Widgets"));
  // Named before it is made: a sandbox that cannot be created still names
  // where the copies belong.
  found.sandbox = library.Child(QStringLiteral("Widgets_Sandbox"));
  if (!found.sandbox.Exists()) found.sandbox.CreateWithParents();
  found.examples = FirstOnVolumes({"Developer", "Examples", "Dashboard", "Sample Widgets"});
  // What killed saves, copies and wizard runs left goes before anything is
  // listed. First wherever a killed copy or move noted one of its hidden
  // folders (a copy saved to the desktop, say), as far as the list proves
  // it: an old copy a killed replace swapped out goes to the Trash from
  // this list, under its real name.
  platform::RemovePendingLeftovers();
  // Then at each library's top level, where bundles are built and copied,
  // and, in the two libraries the program writes bundles into, also inside
  // each bundle down to its first-level folders, where the editor saves
  // files. Deeper leftovers go when that bundle is loaded or copied into.
  for (const auto& [library, depth] :
       {std::pair{found.personal, 2}, {found.sandbox, 2}, {found.system, 0}, {found.examples, 0}})
    if (!library.IsNil()) platform::RemoveLeftovers(library.AbsolutePath(), depth);
  return found;
}

const WidgetLibraries& CurrentWidgetLibraries() { return Settled(); }
