/*
 * Keeps one process-wide list of file types in registration order; registering a name already
 * present replaces that entry in place. Lookups compare names with TextEquals. Matching a path and
 * building dialog filters both go through Patterns, which turns the stored ";" list into bare
 * extensions or "*".
 */
#include "platform/filetypes.h"

#include <QFileInfo>

#include "platform/text.h"

namespace platform {
namespace {
// A function-local static, so the list exists from its first use.
QList<FileType>& Registry() {
  static QList<FileType> r;
  return r;
}

// Each entry loses a leading "*", then a leading ".": "*.png; .JPG" gives "png" and "JPG", and
// "*.*" gives "*".
QStringList Patterns(const FileType& t) {
  QStringList out;
  for (QString e : t.extensions.split(u';', Qt::SkipEmptyParts)) {
    e = e.trimmed();
    if (e.startsWith(u'*')) e = e.mid(1);
    if (e == QLatin1String(".*")) out << QStringLiteral("*");
    else if (!e.isEmpty()) out << (e.startsWith(u'.') ? e.mid(1) : e);
  }
  return out;
}
}  // namespace

void RegisterFileType(const FileType& type) {
  for (FileType& t : Registry())
    if (TextEquals(t.name, type.name)) { t = type; return; }
  Registry().append(type);
}

// The pointer points into the list, so a later ClearFileTypes or a RegisterFileType of a new name
// may leave it dangling.
const FileType* FindFileType(const QString& name) {
  for (const FileType& t : Registry())
    if (TextEquals(t.name, name)) return &t;
  return nullptr;
}

QList<FileType> RegisteredFileTypes() { return Registry(); }
void ClearFileTypes() { Registry().clear(); }

bool MatchesFileType(const QString& path, const QString& typeName) {
  const FileType* t = FindFileType(typeName);
  if (!t) return false;
  const QFileInfo info(path);
  if (TextEquals(t->name, QStringLiteral("special/folder"))) return info.isDir();
  if (info.isDir()) return false;
  const QString name = info.fileName();
  // Only the text after the last dot counts: "a.tar.gz" matches "gz", and a name without a dot
  // matches only "*".
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
  for (const QString& p : Patterns(*t)) {
    if (p == QLatin1String("*")) return true;
    if (dot >= 0 && TextEquals(p, ext)) return true;
  }
  return false;
}

QStringList FileTypeNameFilters(const QString& typeName) {
  QStringList out;
  if (const FileType* t = FindFileType(typeName))
    for (const QString& p : Patterns(*t)) out << (p == QLatin1String("*") ? p : QStringLiteral("*.") + p);
  return out;
}

}  // namespace platform
