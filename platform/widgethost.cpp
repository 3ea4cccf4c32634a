/*
 * Finds the page that stands for a widget bundle and opens it. The page is either the MainHTML
 * string of the bundle's XML Info.plist, read by a small depth-tracking scan, or the bundle's
 * first top-level .html or .htm file. An on/off switch for the host is kept as a single key=value
 * line in a file under the generic config location. Reading it takes the first matching key, and
 * writing it replaces the whole file.
 */
#include "platform/widgethost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/opener.h"
#include "platform/text.h"

namespace platform {
namespace {

const QString kMcxKey = QStringLiteral("mcx-disabled");

// The string value of key in the top-level dictionary of an XML property
// list; empty when absent or when the file is not an XML property list.
QString PlistString(const QString& path, const QString& key) {
  // A bundle's Info.plist may be anything, a link to a FIFO too: only a
  // regular file is read.
  const QByteArray bytes = ReadRegularFile(path, 16LL * 1024 * 1024);
  // Nothing is parsed when no bytes came back, so an unreadable plist gives the same empty result
  // as a missing key.
  if (bytes.isEmpty()) return QString();
  QXmlStreamReader xml(bytes);
  int depth = 0;
  bool wanted = false;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Depth 1 is plist and 2 is its dict. Only the dict's direct children at depth 3 are looked
      // at, and deeper elements just move the count.
      ++depth;
      // plist > dict > key/value
      if (depth != 3) continue;
      const QStringView name = xml.name();
      if (name == QLatin1String("key")) {
        // readElementText consumes the key's end element, so no EndElement token comes for it and
        // the depth is lowered here by hand.
        wanted = xml.readElementText() == key;
        --depth;
      } else if (wanted) {
        // The element after the wanted key is its value, and only a string counts. For
        // <key>MainHTML</key><string>main.html</string> this returns "main.html", while <true/> in
        // that place gives an empty string.
        return name == QLatin1String("string") ? xml.readElementText() : QString();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  return QString();
}

bool IsPageName(const QString& name) {
  const QString ext = Extension(name);
  // The dot test keeps a bare name such as "html" from counting, whatever Extension gives for it.
  return name.contains(u'.') && (TextEquals(ext, QStringLiteral("html")) || TextEquals(ext, QStringLiteral("htm")));
}

}  // namespace

FolderItem WidgetMainPage(const FolderItem& bundle) {
  if (bundle.IsNil() || !bundle.Directory()) return FolderItem();
  const QString main = PlistString(bundle.Child(QStringLiteral("Info.plist")).AbsolutePath(), QStringLiteral("MainHTML"));
  // An absolute MainHTML is never followed.
  if (!main.isEmpty() && !main.startsWith(u'/')) {
    const FolderItem page(bundle.AbsolutePath() + u'/' + main);
    // The page must lie inside the bundle, also after resolving links.
    if (page.IsInside(bundle) && page.CanonicalPath() != bundle.CanonicalPath() &&
        IsRegularFile(page.AbsolutePath()))
      return page;
  }
  // The fallback takes the first matching file in the order Entries returns them.
  for (const FolderItem& entry : bundle.Entries())
    if (!entry.Directory() && IsPageName(entry.Name())) return entry;
  return FolderItem();
}

void OpenWidgetBundle(const FolderItem& bundle) {
  if (bundle.IsNil() || !bundle.Directory()) throw RuntimeError("no such bundle");
  const FolderItem page = WidgetMainPage(bundle);
  if (page.IsNil()) throw RuntimeError("the bundle has no page");
  if (!LaunchPath(page.AbsolutePath())) throw RuntimeError("cannot open the page");
}

QString WidgetHostPreferencesPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/pellora/com.apple.dashboard.conf");
}

bool WidgetHostDisabled() {
  // The file is read whole, up to 1 MiB, and split into lines.
  const QList<QByteArray> lines = ReadRegularFile(WidgetHostPreferencesPath(), 1024 * 1024).split('\n');
  for (const QByteArray& line : lines) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    // Only the first line whose trimmed key is mcx-disabled decides the answer, so "mcx-disabled =
    // YES" reads as disabled. Any later duplicate is ignored.
    if (QString::fromUtf8(line.left(eq)).trimmed() != kMcxKey) continue;
    const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
    return TextEquals(value, QStringLiteral("YES")) || TextEquals(value, QStringLiteral("true")) ||
           value == QLatin1String("1");
  }
  return false;
}

bool SetWidgetHostDisabled(bool disabled) {
  const QString path = WidgetHostPreferencesPath();
  // The config folder is created first, so the first write also works on a fresh system.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // The switch is written as the only line, so any other content of the file is lost.
  return WriteFileWhole(path, (kMcxKey + (disabled ? QStringLiteral("=YES\n") : QStringLiteral("=NO\n"))).toUtf8())
      .Ok();
}

}  // namespace platform
