#pragma once
// Answers to the system queries that Pellora asks at start-up.

namespace platform {

// The menu-layout query: Linux desktops have the modern layout. Gives the
// selector's bit field, with the "modern menu layout" bit (2) set.
bool GestaltMenu(long* result);
// The media player query: never installed here.
bool QuickTimePresent();

}  // namespace platform
