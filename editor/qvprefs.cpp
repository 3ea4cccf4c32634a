/*
 * Defines the find window's remembered search and replacement texts; both start empty.
 */
#include "editor/qvprefs.h"

namespace QVPrefs {

QString LastFindItem;
QString LastReplaceitem;

}  // namespace QVPrefs
