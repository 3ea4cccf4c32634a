#pragma once
// The widget manager's libraries and its naming of disabled widgets: plain
// functions with no window, so tests and benchmarks call them directly.
#include <QString>
#include <vector>

#include "platform/folderitem.h"

namespace manager {

constexpr int kPersonalLibrary = 0;
constexpr int kSandboxLibrary = 1;
constexpr int kSystemLibrary = 2;
constexpr int kLibraryCount = 3;

// The pop-up's caption of each library, in index order.
QString LibraryCaption(int index);

// The folder of a library: the user's widget folder, the editor's sandbox,
// or the system's widget library. Nil when the system has none.
platform::FolderItem LibraryFolder(int index);

// "Enabled" when the last "."-separated field of name is "wdgt", else "Disabled".
QString StateWord(const QString& name);

// The name a widget gets when disabled: "1" appended. Empty when the name
// already ends in "1" (only the enabling rename applies then).
QString DisabledName(const QString& name);
// The name a widget gets when enabled; empty unless the name ends in "1".
// "<name>.wdgt1" gives "<name>.wdgt", so disabling and enabling is an exact
// round trip also for names holding dots; any other name ending in "1"
// becomes the text before its first "." followed by ".wdgt".
QString EnabledName(const QString& name);

// A widget bundle: a folder whose name ends in ".wdgt" (or ".wdgt1", the same
// bundle disabled), or any folder holding an "Info.plist", which is what a
// copy saved under another name still is.
bool IsBundle(const platform::FolderItem& item);

// The outermost bundle that item lies in (item itself not counted), looking
// through links in its folders; nil when it lies in none. Nothing may be
// copied or moved to such a place: one bundle never goes inside another.
platform::FolderItem EnclosingBundle(const platform::FolderItem& item);

struct LibraryRow {
  QString name;
  QString modified;  // yyyy-MM-dd HH:mm:ss, local time (a dangling link: its own)
  QString state;     // StateWord(name)
  QString path;      // the entry's absolute path
};

// Every entry of folder, files and folders alike, in the platform's listing
// order, except hidden ones (names starting with "."). A folder that does not exist gives no rows; one that cannot be
// read raises.
std::vector<LibraryRow> ListLibrary(const platform::FolderItem& folder);

}  // namespace manager
