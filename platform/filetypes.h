#pragma once
// The registry of named file types, matched by extension.
#include <QString>
#include <QStringList>

namespace platform {

struct FileType {
  QString name;
  QString extensions;  // entries separated by ";", as stored
  QString macType;
  QString macCreator;
};

void RegisterFileType(const FileType& type);
const FileType* FindFileType(const QString& name);
QList<FileType> RegisteredFileTypes();
void ClearFileTypes();

// Whether a path matches a registered type: "special/folder" matches folders,
// the others match by extension ignoring case ("*.*" matches any file).
bool MatchesFileType(const QString& path, const QString& typeName);
// Name filters for a file dialog, e.g. "*.png".
QStringList FileTypeNameFilters(const QString& typeName);

}  // namespace platform
