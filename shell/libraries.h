#pragma once
// The widget library folders that the editor, the wizard and the manager
// all work with, looked up in one place.
#include "platform/folderitem.h"

struct WidgetLibraries {
  // "Library"/"Widgets" in the home folder: the user's installed widgets.
  platform::FolderItem personal;
  // "Library"/"Widgets_Sandbox" in the home folder: the copies being edited.
  platform::FolderItem sandbox;
  // SystemWidgetLibrary(); nil when no volume has one.
  platform::FolderItem system;
  // "Developer"/"Examples"/"Dashboard"/"Sample Widgets" on the first mounted
  // volume that has it; nil when none has.
  platform::FolderItem examples;
};

// The system's widget library: "Library"/"Widgets" on the first mounted
// volume, in volume order, where that folder exists; nil when no volume has one.
platform::FolderItem SystemWidgetLibrary();

// Looks the folders up in the home folder and on the mounted volumes as they
// are now, creating the sandbox (with its parents) when it is missing, and
// settles what killed operations left: first what the list of hidden folders
// under way proves (RemovePendingLeftovers: new copies go, old copies to the
// Trash), then what is left in the libraries (RemoveLeftovers: a hidden
// folder nothing accounts for goes to the Trash), unless a running one
// still holds it. The result becomes the one
// CurrentWidgetLibraries() gives.
const WidgetLibraries& SettleWidgetLibraries();

// The folders last settled; all nil before the editor window has opened.
const WidgetLibraries& CurrentWidgetLibraries();
