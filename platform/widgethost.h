#pragma once
// Linux has no host that runs widget bundles. Opening an installed bundle
// opens its main page in the default browser, and the host's on/off switch
// is a preference kept in a file under the XDG config home.
#include <QString>

#include "platform/folderitem.h"

namespace platform {

// The page the host shows for bundle: the "MainHTML" of its Info.plist when
// that names a file inside the bundle, else its first top-level page ending
// in ".html" or ".htm" in entry order. Nil when there is none.
FolderItem WidgetMainPage(const FolderItem& bundle);

// Opens bundle's main page through the platform opener. Raises when the
// bundle is missing or has no page, or the opener refuses it.
void OpenWidgetBundle(const FolderItem& bundle);

// The boolean "mcx-disabled" of the domain "com.apple.dashboard": true when
// the host is switched off. Missing or unreadable settings read as false.
bool WidgetHostDisabled();
// Writes the switch (whole file, through a temporary); true on success.
bool SetWidgetHostDisabled(bool disabled);
// Where the switch is kept.
QString WidgetHostPreferencesPath();

}  // namespace platform
