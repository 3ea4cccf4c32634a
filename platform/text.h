#pragma once
// Text helpers as Pellora's windows use them: 1-based positions, and one
// comparison (ignoring letter case) for every text test in the program.
#include <QString>

namespace platform {

// The one text comparison: names, extensions, menu item names, keywords,
// key letters and version fields all go through it.
bool TextEquals(const QString& a, const QString& b);
int TextCompare(const QString& a, const QString& b);  // <0, 0, >0, ignoring case

int Len(const QString& s);
// 1-based start; a length below 0 means "to the end".
QString Mid(const QString& s, int start, int length = -1);
QString Left(const QString& s, int count);
QString Right(const QString& s, int count);
// 1-based position of find at or after start, 0 when absent. An empty find is
// never found.
int InStr(int start, const QString& s, const QString& find);
int InStr(const QString& s, const QString& find);
// Fields are counted from 1; a field past the last is empty.
QString NthField(const QString& s, const QString& separator, int n);
int CountFields(const QString& s, const QString& separator);
QString Trim(const QString& s);
int Asc(const QString& s);  // 0 for ""
QString Chr(int code);
QString Str(long long n);
double Val(const QString& s);
QString Replace(const QString& s, const QString& find, const QString& with);
QString ReplaceAll(const QString& s, const QString& find, const QString& with);

// Extension of a file name: the text after its last "."; a name without any "."
// is its own extension; a name ending in "." has the empty extension.
QString Extension(const QString& name);

// Sort order for folder listings: ignoring letter case, then by bytes.
bool NameLess(const QString& a, const QString& b);

}  // namespace platform
