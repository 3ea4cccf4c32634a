#include "manager/library.h"

#include "platform/errors.h"
#include "platform/listing.h"
#include "platform/text.h"
#include "shell/commands.h"
#include "shell/libraries.h"

namespace manager {

QString LibraryCaption(int index) {
  switch (index) {
    case kPersonalLibrary: return QStringLiteral("Personal Widget Library (your widgets and 3rd party widgets)");
    case kSandboxLibrary: return QStringLiteral("Personal Sandbox (your widgets and 3rd party widgets)");
    case kSystemLibrary: return QStringLiteral("Apple Widget Library (Apple widgets)");
    default: return QString();
  }
}

platform::FolderItem LibraryFolder(int index) {
  switch (index) {
    case kPersonalLibrary: return Commands().ThirdPartyWidgets();
    // The editor's sandbox is the one sandbox, whatever the letter case of its name.
    case kSandboxLibrary: return Commands().SandBoxFolder();
    case kSystemLibrary: return SystemWidgetLibrary();
    default: throw platform::RuntimeError("no such library");
  }
}

QString StateWord(const QString& name) {
  // The last "."-separated field is what follows the last dot, or the whole
  // name; looked at in place, as every listed entry asks.
  const QStringView last = QStringView(name).mid(name.lastIndexOf(u'.') + 1);
  return last.compare(QLatin1String("wdgt"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Enabled")
                                                                        : QStringLiteral("Disabled");
}

QString DisabledName(const QString& name) {
  if (name.endsWith(u'1')) return QString();
  return name + u'1';
}

QString EnabledName(const QString& name) {
  if (!name.endsWith(u'1')) return QString();
  if (name.endsWith(QLatin1String(".wdgt1"), Qt::CaseInsensitive)) return name.chopped(1);
  return platform::NthField(name, QStringLiteral("."), 1) + QStringLiteral(".wdgt");
}

bool IsBundle(const platform::FolderItem& item) {
  if (item.IsNil() || !item.Directory()) return false;
  const QString name = item.Name();
  if (name.endsWith(QLatin1String(".wdgt"), Qt::CaseInsensitive) ||
      name.endsWith(QLatin1String(".wdgt1"), Qt::CaseInsensitive))
    return true;
  const platform::FolderItem plist = item.Child(QStringLiteral("Info.plist"));
  return !plist.IsNil() && plist.Exists();
}

platform::FolderItem EnclosingBundle(const platform::FolderItem& item) {
  if (item.IsNil()) return {};
  const platform::FolderItem parent = item.Parent();
  if (parent.IsNil()) return {};
  platform::FolderItem outer;
  // As written, then with the links in its folders resolved.
  for (const platform::FolderItem& start : {parent, platform::FolderItem(parent.CanonicalPath())}) {
    for (platform::FolderItem f = start; !f.IsNil(); f = f.Parent())
      if (IsBundle(f)) outer = f;
    if (!outer.IsNil()) break;
  }
  return outer;
}

std::vector<LibraryRow> ListLibrary(const platform::FolderItem& folder) {
  if (folder.IsNil()) throw platform::RuntimeError("no library folder");
  std::vector<LibraryRow> rows;
  if (!folder.Exists()) return rows;
  std::vector<platform::FolderEntry> entries = platform::ListFolderEntries(folder.AbsolutePath());
  rows.reserve(entries.size());
  for (platform::FolderEntry& entry : entries) {
    // Hidden entries are no widgets (a disk's own Trash, a copy still being
    // built under a hidden name): nothing to enable, copy or rename.
    if (entry.name.startsWith(u'.')) continue;
    QString state = StateWord(entry.name);
    rows.push_back({std::move(entry.name), std::move(entry.modified), std::move(state), std::move(entry.path)});
  }
  return rows;
}

}  // namespace manager
