#pragma once
// The two sides of the widget's main HTML page, cut out between their comment
// markers, and the names derived from the display name. Plain text work on
// QString only (no GUI, no files), so the fuzzer can build it alone.
#include <QString>

namespace wizard {

// The one line end that the wizard puts after every line it generates (the
// property lists, the line after each side marker written back). The
// starting texts themselves separate their lines by a carriage return alone.
inline const QString kEndOfLine = QStringLiteral("\n");

// The four markers, found wherever their exact text occurs (letter case
// heeded); the surrounding HTML is not parsed.
inline const QString kFrontStart = QStringLiteral("<!-- Front side (do not remove) -->");
inline const QString kFrontEnd = QStringLiteral("<!-- End Front side (do not remove) -->");
inline const QString kBackStart = QStringLiteral("<!-- Back side (do not remove) -->");
inline const QString kBackEnd = QStringLiteral("<!-- End Back side (do not remove) -->");

enum class Side { Front, Back };

// A side's section can be taken out and put back only when the page holds its
// start marker once and its end marker once, the start before the end, and
// the text between them holds no marker of the other side (overlapping
// sections). Anything else would repeat or drop text of the page.
bool SectionWellFormed(const QString& html, Side side);

// The text between the side's two markers, markers excluded, exactly as it
// stands. False (and *sideText untouched) when the markers are malformed.
bool GetSection(const QString& html, Side side, QString* sideText);

// The page with the side's section replaced: the text before the start
// marker, the start marker, kEndOfLine, sideText, the end marker, kEndOfLine,
// the text after the end marker. False (and *newHtml untouched) when the
// markers are malformed or sideText holds any of the four markers.
bool SetSection(const QString& html, Side side, const QString& sideText, QString* newHtml);

// True when text holds any of the four markers.
bool HoldsMarker(const QString& text);

// The display name with every blank (U+0020) removed: the stem of the three
// page names. Tabs, dots and letters of any script stay; case is kept.
QString PageStem(const QString& displayName);

// The five derived labels of the name page.
struct DerivedNames {
  QString bundleIdentifier;  // "com." + company + "." + display name, blanks removed
  QString bundleName;        // the display name as typed
  QString htmlPage;          // stem + ".html"
  QString cssPage;           // stem + ".css"
  QString jsPage;            // stem + ".js"
};
DerivedNames DeriveNames(const QString& displayName, const QString& company);

// Renames the page's links to its style sheet and script when the display
// name changes. Only oldStem + ".css" and oldStem + ".js" are replaced (letter
// case heeded), and only where they stand as a whole file name: after the
// start of the text, a quote, "/", "(", "=" or white space, and not followed
// by a letter, digit, "_", "-" or ".". So "genericButton.js" stays when the
// stem is "Button", and "W.json" stays when it is "W". The new stem is the
// display name without blanks; when it is empty (or oldStem is), the page
// and the stem stay as they are. Returns the stem now in use.
QString RenamePageStems(QString* html, const QString& oldStem, const QString& displayName);

}  // namespace wizard
