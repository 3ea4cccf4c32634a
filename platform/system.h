#pragma once
// Stand-ins for the system queries of the original desktop.

namespace platform {

// The menu-layout query: Linux desktops have the modern layout. Gives the
// selector's bit field, with the "modern menu layout" bit (2) set.
bool GestaltMenu(long* result);
// The media framework query: never installed here.
bool QuickTimePresent();

}  // namespace platform
