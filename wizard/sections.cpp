/*
 * Finds, reads and replaces the front and back sections of a widget page, each bounded by a pair
 * of marker strings, and derives the bundle's names and page file names from the display name.
 * Every section function goes through Locate. A section is used only when its start and end
 * markers each occur exactly once, in that order, with neither marker of the other side between
 * them. RenamePageStems rewrites references to the style sheet and script files when the page stem
 * changes.
 */
#include "wizard/sections.h"

namespace wizard {
namespace {

// Holds references to the four marker constants and copies no text.
struct Markers {
  const QString& start;
  const QString& end;
  const QString& otherStart;
  const QString& otherEnd;
};

Markers MarkersOf(Side side) {
  if (side == Side::Front) return {kFrontStart, kFrontEnd, kBackStart, kBackEnd};
  return {kBackStart, kBackEnd, kFrontStart, kFrontEnd};
}

// Where the section's text begins and ends, or false when it cannot be cut
// out without losing or repeating text.
bool Locate(const QString& html, Side side, qsizetype* from, qsizetype* to) {
  const Markers m = MarkersOf(side);
  const qsizetype start = html.indexOf(m.start);
  // A second start marker rejects the whole text, because it would be unclear which one bounds the
  // section.
  if (start < 0 || html.indexOf(m.start, start + 1) >= 0) return false;
  const qsizetype end = html.indexOf(m.end);
  if (end < 0 || html.indexOf(m.end, end + 1) >= 0) return false;
  const qsizetype begin = start + m.start.size();
  // Catches an end marker that comes before or overlaps the start marker. For example, an end at 3
  // with the start marker ending at 10 fails.
  if (end < begin) return false;
  const QStringView inside = QStringView(html).mid(begin, end - begin);
  // Keeps nested or interleaved sections from ever being cut.
  if (inside.contains(m.otherStart) || inside.contains(m.otherEnd)) return false;
  *from = begin;
  *to = end;
  return true;
}

bool StemBoundaryBefore(QChar c) {
  return c == u'"' || c == u'\'' || c == u'/' || c == u'(' || c == u'=' || c.isSpace();
}

bool NameCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'; }

// Replaces each whole-name occurrence of from by to.
void ReplaceFileName(QString* html, const QString& from, const QString& to) {
  QString out;
  qsizetype done = 0;
  qsizetype at = html->indexOf(from);
  while (at >= 0) {
    const qsizetype after = at + from.size();
    // A match counts only after a quote, slash, parenthesis, equals sign, white space or the start
    // of the text, and before a character that is not a letter, digit, "_", "-" or ".". So "a.css"
    // is replaced in href="a.css" but not in "data.css" or "a.cssx".
    const bool before = at == 0 || StemBoundaryBefore(html->at(at - 1));
    const bool behind = after >= html->size() || !NameCharacter(html->at(after));
    if (before && behind) {
      out += QStringView(*html).mid(done, at - done);
      out += to;
      done = after;
      // The search resumes after the replaced text, so a replacement that contains from is never
      // rewritten again.
      at = html->indexOf(from, after);
    } else {
      at = html->indexOf(from, at + 1);
    }
  }
  if (done == 0) return;  // nothing replaced: no copy
  out += QStringView(*html).mid(done);
  *html = out;
}

}  // namespace

bool SectionWellFormed(const QString& html, Side side) {
  qsizetype from = 0, to = 0;
  return Locate(html, side, &from, &to);
}

bool GetSection(const QString& html, Side side, QString* sideText) {
  qsizetype from = 0, to = 0;
  if (!Locate(html, side, &from, &to)) return false;
  *sideText = html.mid(from, to - from);
  return true;
}

bool SetSection(const QString& html, Side side, const QString& sideText, QString* newHtml) {
  qsizetype from = 0, to = 0;
  // Text holding any marker is refused, because after writing it Locate would find duplicate or
  // interleaved markers.
  if (HoldsMarker(sideText) || !Locate(html, side, &from, &to)) return false;
  const Markers m = MarkersOf(side);
  const qsizetype after = to + m.end.size();
  QString out;
  out.reserve(html.size() + sideText.size() + 2 * kEndOfLine.size());
  out += QStringView(html).left(from);  // everything up to and with the start marker
  // The section becomes a line break, the new text, the end marker and a line break. Text after
  // the old end marker follows unchanged.
  out += kEndOfLine;
  out += sideText;
  out += m.end;
  out += kEndOfLine;
  out += QStringView(html).mid(after);
  *newHtml = out;
  return true;
}

bool HoldsMarker(const QString& text) {
  return text.contains(kFrontStart) || text.contains(kFrontEnd) || text.contains(kBackStart) ||
         text.contains(kBackEnd);
}

QString PageStem(const QString& displayName) {
  QString stem = displayName;
  // Removes only ordinary spaces; tabs and other characters stay. For example, "My Widget" gives
  // "MyWidget".
  stem.remove(u' ');
  return stem;
}

DerivedNames DeriveNames(const QString& displayName, const QString& company) {
  DerivedNames names;
  // The spaces go out of the whole identifier. Company "A B" and name "C D" give "com.AB.CD".
  names.bundleIdentifier = PageStem(QStringLiteral("com.") + company + u'.' + displayName);
  names.bundleName = displayName;
  const QString stem = PageStem(displayName);
  names.htmlPage = stem + QStringLiteral(".html");
  names.cssPage = stem + QStringLiteral(".css");
  names.jsPage = stem + QStringLiteral(".js");
  return names;
}

QString RenamePageStems(QString* html, const QString& oldStem, const QString& displayName) {
  const QString stem = PageStem(displayName);
  // With either stem empty nothing is rewritten and the old stem is returned, so the caller keeps
  // the stem that the page still uses.
  if (stem.isEmpty() || oldStem.isEmpty()) return oldStem;
  if (stem == oldStem) return stem;
  // Only the .css and .js references are renamed; the .html page name is left alone here.
  ReplaceFileName(html, oldStem + QStringLiteral(".css"), stem + QStringLiteral(".css"));
  ReplaceFileName(html, oldStem + QStringLiteral(".js"), stem + QStringLiteral(".js"));
  return stem;
}

}  // namespace wizard
