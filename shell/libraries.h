#pragma once
// The widget library folders that the editor and the manager both look up.
#include "platform/folderitem.h"

// The system's widget library: "Library"/"Widgets" on the first mounted
// volume, in volume order, where that folder exists; nil when no volume has one.
platform::FolderItem SystemWidgetLibrary();
