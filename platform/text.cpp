/*
 * Wraps QString with 1-based positions: each position helper converts with start - 1 going in and
 * + 1 coming out, raises a start below 1 to 1, and answers empty or 0 past the end instead of
 * failing. Searches, splits and replaces ignore letter case, as TextEquals does.
 */
#include "platform/text.h"

#include <QLocale>

namespace platform {

bool TextEquals(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

int TextCompare(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive);
}

int Len(const QString& s) { return int(s.size()); }

QString Mid(const QString& s, int start, int length) {
  if (start < 1) start = 1;
  // Mid("abc", 3) gives "c", while a start of 4 is past the end and gives empty.
  if (start > s.size()) return QString();
  return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString Left(const QString& s, int count) { return count <= 0 ? QString() : s.left(count); }
QString Right(const QString& s, int count) { return count <= 0 ? QString() : s.right(count); }

int InStr(int start, const QString& s, const QString& find) {
  if (find.isEmpty()) return 0;
  if (start < 1) start = 1;
  if (start > s.size()) return 0;
  // InStr(2, "abcabc", "C") searches from index 1, finds index 2 and returns 3.
  const qsizetype at = s.indexOf(find, start - 1, Qt::CaseInsensitive);
  return at < 0 ? 0 : int(at) + 1;
}

int InStr(const QString& s, const QString& find) { return InStr(1, s, find); }

QString NthField(const QString& s, const QString& separator, int n) {
  if (n < 1) return QString();
  if (separator.isEmpty()) return n == 1 ? s : QString();
  // Empty fields are kept, so "a,,b" has three fields with an empty middle one.
  const QStringList fields = s.split(separator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
  return n <= fields.size() ? fields.at(n - 1) : QString();
}

int CountFields(const QString& s, const QString& separator) {
  // Without a separator, empty text has no fields and any other text has one.
  if (separator.isEmpty()) return s.isEmpty() ? 0 : 1;
  return int(s.split(separator, Qt::KeepEmptyParts, Qt::CaseInsensitive).size());
}

QString Trim(const QString& s) { return s.trimmed(); }

// Character codes are code points: a character beyond 16 bits is one
// character, not two halves.
int Asc(const QString& s) {
  if (s.isEmpty()) return 0;
  // A surrogate pair counts as one character, so its full code point is returned.
  if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
    return int(QChar::surrogateToUcs4(s.at(0), s.at(1)));
  return int(s.at(0).unicode());
}

QString Chr(int code) {
  // Codes outside the Unicode range give empty text.
  if (code < 0 || code > 0x10FFFF) return QString();
  const char32_t c = char32_t(code);
  return QString::fromUcs4(&c, 1);
}

QString Str(long long n) { return QString::number(n); }

double Val(const QString& s) {
  // Leading number only: "12abc" is 12, "abc" is 0.
  const QString t = s.trimmed();
  qsizetype end = 0;
  bool seenDigit = false, seenDot = false;
  // At most one leading sign and one dot are taken: "-3.5.2x" reads as "-3.5".
  if (end < t.size() && (t[end] == u'-' || t[end] == u'+')) ++end;
  while (end < t.size()) {
    if (t[end].isDigit()) { seenDigit = true; ++end; }
    else if (t[end] == u'.' && !seenDot) { seenDot = true; ++end; }
    else break;
  }
  // A sign or dot with no digit is 0; the C locale keeps "." as the decimal point whatever the
  // user's locale.
  if (!seenDigit) return 0.0;
  return QLocale::c().toDouble(t.left(end));
}

QString Replace(const QString& s, const QString& find, const QString& with) {
  // Only the first match is replaced: Replace("aXbx", "x", "-") gives "a-bx".
  const int at = InStr(1, s, find);
  if (at == 0) return s;
  QString out = s;
  out.replace(at - 1, find.size(), with);
  return out;
}

QString ReplaceAll(const QString& s, const QString& find, const QString& with) {
  if (find.isEmpty()) return s;
  QString out = s;
  out.replace(find, with, Qt::CaseInsensitive);
  return out;
}

QString Extension(const QString& name) {
  // "archive.tar.gz" gives "gz".
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.mid(dot + 1);
}

bool NameLess(const QString& a, const QString& b) {
  const int c = a.compare(b, Qt::CaseInsensitive);
  if (c != 0) return c < 0;
  // Names equal but for case get a fixed order: "A" (byte 0x41) comes before "a" (0x61).
  return a.toUtf8() < b.toUtf8();
}

}  // namespace platform
