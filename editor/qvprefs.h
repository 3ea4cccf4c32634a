#pragma once
// Texts kept for the rest of the program's run; never stored on disk.
#include <QString>

namespace QVPrefs {

// The last search and replacement texts of the find window.
extern QString LastFindItem;
extern QString LastReplaceitem;

}  // namespace QVPrefs
