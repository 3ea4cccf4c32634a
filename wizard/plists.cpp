// The two property lists of a widget bundle, built line by line.
#include <QStringList>

#include "wizard/sections.h"
#include "wizard/wizardmodel.h"

namespace wizard {
namespace {

// A field value as element content: markup characters become entities, so a
// name such as "x</string><key>AllowFullAccess</key>" stays one string, and
// characters that XML 1.0 cannot hold at all are left out.
QString Value(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'&') {
      out += QStringLiteral("&amp;");
    } else if (c == u'<') {
      out += QStringLiteral("&lt;");
    } else if (c == u'>') {
      out += QStringLiteral("&gt;");
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
    } else if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF ||
               (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

// A close-box inset: the digits as typed; anything else (empty, or text
// that did not come through the window's two-digit field) is 0, so the list
// always reads back.
QString Integer(const QString& text) {
  bool digits = !text.isEmpty();
  for (const QChar c : text)
    if (c < u'0' || c > u'9') digits = false;
  return digits ? text : QStringLiteral("0");
}

QString Lines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + kEndOfLine;
  return text;
}

QStringList Header() {
  return {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
          QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
          QStringLiteral("<plist version=\"1.0\">"), QStringLiteral("<dict>")};
}

QString String(const QString& value) { return QStringLiteral("<string>") + Value(value) + QStringLiteral("</string>"); }

}  // namespace

QString CreatepListText(const WizardModel& m) {
  QStringList lines = Header();
  lines << QStringLiteral("<key>CFBundleDisplayName</key>") << String(m.fDisplayName)
        << QStringLiteral("<key>CFBundleIdentifier</key>") << String(m.BundleIdentifiertext)
        << QStringLiteral("<key>CFBundleName</key>") << String(m.BundleNameText)
        << QStringLiteral("<key>CFBundleShortVersionString</key>") << QStringLiteral("<string>1.0</string>")
        << QStringLiteral("<key>CFBundleVersion</key>") << QStringLiteral("<string>1.0</string>")
        << QStringLiteral("<key>CloseBoxInsetX</key>")
        << QStringLiteral("<integer>") + Integer(m.fCloseAtX) + QStringLiteral("</integer>")
        << QStringLiteral("<key>CloseBoxInsetY</key>")
        << QStringLiteral("<integer>") + Integer(m.fCloseAtY) + QStringLiteral("</integer>")
        << QStringLiteral("<key>MainHTML</key>") << String(m.htmlpageNameText) << QStringLiteral("</dict>")
        << QStringLiteral("</plist>");
  return Lines(lines);
}

QString CreateVersionPlistText(const WizardModel& m) {
  QStringList lines = Header();
  lines << QStringLiteral("<key>BuildVersion</key>") << QStringLiteral("<string>21</string>")
        << QStringLiteral("<key>CFBundleShortVersionString</key>") << QStringLiteral("<string>1.0</string>")
        << QStringLiteral("<key>CFBundleVersion</key>") << QStringLiteral("<string>1.0</string>")
        << QStringLiteral("<key>ProjectName</key>") << String(m.fDisplayName)
        << QStringLiteral("<key>SourceVersion</key>") << QStringLiteral("<string>1</string>")
        << QStringLiteral("</dict>") << QStringLiteral("</plist>");
  return Lines(lines);
}

}  // namespace wizard
