// The starting texts form one working widget: the names the page uses exist
// in its style sheet and script, and the texts have the form the wizard's
// logic relies on.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "wizard/sections.h"
#include "wizard/startingtexts.h"
#include "wizardchecks.h"

using namespace wizard;

// Each slot reads the shared starting texts through const references and changes none of them, so
// the slots can run in any order.
class TestStartingTexts : public QObject {
  Q_OBJECT

 private slots:
  void noLineFeeds();
  void markersOnceInOrderOnTheirOwnLines();
  void baseNameTwiceInTheHead();
  void namesThePageUsesExist();
  void pageIsWellFormed();
  void endings();
  void plistHelpEntries();
};

// Every starting text must use a lone carriage return as its line end: at least one '\r' and no
// '\n', so LF or CRLF text fails.
void TestStartingTexts::noLineFeeds() {
  for (const QString* text : {&StartingHtml(), &StartingFront(), &StartingBack(), &StartingCss(), &StartingJs(),
                              &StartingPlistHelp()}) {
    QVERIFY(!text->contains(u'\n'));
    QVERIFY(text->contains(u'\r'));
  }
}

// Each of the four markers must occur exactly once, after the one before it, on its own line with
// one tab before and one tab after it.
void TestStartingTexts::markersOnceInOrderOnTheirOwnLines() {
  const QString& html = StartingHtml();
  // Starting at -1 lets a first marker found at index 0 still count as later.
  qsizetype last = -1;
  for (const QString& marker : {kFrontStart, kFrontEnd, kBackStart, kBackEnd}) {
    QCOMPARE(html.count(marker), 1);
    const qsizetype at = html.indexOf(marker);
    QVERIFY(at > last);
    last = at;
    // The tab before the '\r' is what makes a section read from the page begin with "\t\r".
    QVERIFY(html.contains("\r\t" + marker + "\t\r"));
  }
  const qsizetype front = html.indexOf("<div id=\"front\""), back = html.indexOf("<div id=\"back\"");
  QVERIFY(front < html.indexOf(kFrontStart) && html.indexOf(kFrontEnd) < back);
  QVERIFY(back < html.indexOf(kBackStart));
  // The fields, style sheet and script hold no marker, so writing any of them into the page keeps
  // each marker unique.
  for (const QString* text : {&StartingFront(), &StartingBack(), &StartingCss(), &StartingJs()})
    QVERIFY(!HoldsMarker(*text));
}

// Renaming replaces only the starting stem, so it must appear exactly twice: in the style sheet
// import and the script source, both before "</head>".
void TestStartingTexts::baseNameTwiceInTheHead() {
  const QString& html = StartingHtml();
  QCOMPARE(html.count(kStartingStem), 2);
  const qsizetype headEnd = html.indexOf("</head>");
  QVERIFY(html.indexOf("@import \"GoodbyeWorld.css\"") > 0);
  QVERIFY(html.indexOf("@import \"GoodbyeWorld.css\"") < headEnd);
  QVERIFY(html.indexOf("src=\"GoodbyeWorld.js\"") > 0);
  QVERIFY(html.indexOf("src=\"GoodbyeWorld.js\"") < headEnd);
  QVERIFY(html.indexOf("src=\"file:///System/Library/WidgetResources/button/genericButton.js\"") < headEnd);
  // The other texts never hold the stem, so renaming has to change the page alone.
  for (const QString* text : {&StartingCss(), &StartingJs(), &StartingPlistHelp()})
    QVERIFY(!text->contains(kStartingStem));
}

void TestStartingTexts::namesThePageUsesExist() {
  const QString& html = StartingHtml();
  const QString& css = StartingCss();
  const QString& js = StartingJs();

  QStringList ids;
  // Collects each id attribute's value in page order. The \b keeps a longer attribute such as
  // "xid=" from matching.
  for (const auto& match : QRegularExpression(R"re(\bid="([^"]+)")re").globalMatch(html)) ids << match.captured(1);
  // The exact list and order: an added or removed id fails until it is listed here.
  QCOMPARE(ids, (QStringList{"front", "worldText", "fliprollie", "flip", "back", "worldPopup", "done"}));
  for (const QString& id : ids) {
    // An id passes if a rule "#id {" (blanks allowed before the brace) styles it, or if the script
    // or page looks it up with getElementById.
    const bool styled = css.contains(QRegularExpression("#" + id + "\\s*\\{"));
    const bool scripted = js.contains("getElementById(\"" + id + "\")") || html.contains("getElementById(\"" + id + "\")");
    QVERIFY2(styled || scripted, qPrintable(id));
  }
  for (const char* id : {"worldText", "worldPopup", "flip", "fliprollie", "back", "done"})
    QVERIFY2(css.contains(QRegularExpression(QString("#") + id + "\\s*\\{")), id);

  // The class value is taken whole and needs a rule written with one space before the brace.
  for (const auto& match : QRegularExpression(R"re(\bclass="([^"]+)")re").globalMatch(html))
    QVERIFY2(css.contains("." + match.captured(1) + " {"), qPrintable(match.captured(1)));

  QStringList functions;
  // Takes the function an inline handler calls, e.g. onclick="showPrefs(event)" gives "showPrefs".
  for (const auto& match : QRegularExpression(R"re(\bon\w+="(\w+)\()re").globalMatch(html))
    functions << match.captured(1);
  functions << "hidePrefs";  // the Done button's action
  QCOMPARE(functions, (QStringList{"setup", "mousemove", "mouseexit", "showPrefs", "enterflip", "exitflip",
                                   "changeWorld", "hidePrefs"}));
  QVERIFY(html.contains("createGenericButton(document.getElementById(\"done\"), \"Done\", hidePrefs"));
  // Each handler, plus three helpers, must be defined in the script as "function name(".
  for (const QString& name : functions + QStringList{"animate", "limit_3", "computeNextFloat"})
    QVERIFY2(js.contains("function " + name + "("), qPrintable(name));
  for (const char* call : {"preferenceForKey(\"worldString\")", "preferenceForKey(\"leftOffset\")",
                              "setPreferenceForKey(text, \"worldString\")", "prepareForTransition(\"ToBack\")",
                              "prepareForTransition(\"ToFront\")", "performTransition()"})
    QVERIFY2(js.contains(call), call);
  for (const char* picture : {"src=\"Default.png\"", "src=\"Default_reverse.png\""}) QVERIFY(html.contains(picture));
  QVERIFY(css.contains("/System/Library/WidgetResources/ibutton/white_i.png"));
  QVERIFY(css.contains("/System/Library/WidgetResources/ibutton/white_rollie.png"));
}

// The page is XHTML: an XML parser takes it whole.
void TestStartingTexts::pageIsWellFormed() {
  // The temporary directory and its file are deleted when the test ends; the checker reads the
  // page from this path.
  QTemporaryDir dir;
  QFile f(dir.filePath("page.html"));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(StartingHtml().toUtf8());
  f.close();
  QString error;
  QVERIFY2(wizardchecks::XmlWellFormed(f.fileName(), &error), qPrintable(error));
}

void TestStartingTexts::endings() {
  QVERIFY(StartingHtml().startsWith("<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\""));
  // The closing tag is followed on the next line by a comment, and the page ends with that
  // comment's close and a line end.
  const qsizetype close = StartingHtml().indexOf("</html>\r<!--");
  QVERIFY(close > 0);
  QVERIFY(StartingHtml().endsWith("-->\r"));
  QVERIFY(StartingCss().startsWith("body {"));
  // The style sheet and the script both end in a comment close with no line end after it.
  QVERIFY(StartingCss().endsWith("*/"));
  QVERIFY(StartingJs().endsWith("*/"));
  // The script's three sections, in their order.
  const QString& js = StartingJs();
  const qsizetype a = js.indexOf("Saving and retrieving the preferences");
  const qsizetype b = js.indexOf("Hiding and showing the preferences");
  const qsizetype c = js.indexOf("The animation of the preference button");
  QVERIFY(a >= 0 && a < b && b < c);
  // Dashboard's object is used only after testing that it is there: each
  // use lies in the block or on the line that such a test guards.
  int guardIndent = -1;
  // guardIndent holds the indentation of an open "if (window.widget) {" block, or -1 if none is
  // open. A guard without a brace covers only the next line.
  bool nextLineGuarded = false;
  for (const QString& line : js.split('\r')) {
    // Counts leading tabs. For example, "\t\tif (...)" gives 6 - 4 = 2.
    const int indent = int(line.size() - QString(line).remove(QRegularExpression("^\t+")).size());
    // This is computed before the state changes, so a one-line guard covers exactly the line that
    // follows it.
    const bool guardedHere = nextLineGuarded || guardIndent >= 0;
    nextLineGuarded = false;
    if (line.contains("if (window.widget)")) {
      if (line.endsWith('{')) guardIndent = indent;
      else nextLineGuarded = true;
      continue;
    }
    // Only a closing brace at the guard's own indentation ends the block. Braces of deeper nested
    // blocks leave it open.
    if (guardIndent >= 0 && indent == guardIndent && line.trimmed().startsWith('}')) {
      guardIndent = -1;
      continue;
    }
    if (line.contains(QRegularExpression("\\bwidget\\.")) && !line.trimmed().startsWith("//"))
      QVERIFY2(guardedHere, qPrintable(line));
  }
  // The style sheet's rules, in their order.
  qsizetype last = -1;
  // Each rule must start a line, in this order. "body {" has no '\r' before it, so indexOf gives
  // -1. That is not above -1, so it passes only by starting the sheet.
  for (const char* selector :
       {"body {", "#worldText {", "#worldPopup {", ".backgroundImage {", ".flip {", "#flip {", "#fliprollie {",
        "#back {", "#done {"}) {
    const qsizetype at = StartingCss().indexOf("\r" + QString(selector));
    QVERIFY2(at > last || (QLatin1String(selector) == QLatin1String("body {") && StartingCss().startsWith(QLatin1String(selector))),
             selector);
    // Taking the maximum stops last from falling back to -1 after the body rule.
    last = std::max(last, at);
  }
}

void TestStartingTexts::plistHelpEntries() {
  // Blocks are separated by an empty line.
  const QStringList blocks = StartingPlistHelp().split("\r\r");
  QCOMPARE(blocks.size(), 9);  // the introduction, seven entries, the closing line
  QVERIFY(blocks.first().contains("\r<key>AllowNetworkAccess</key>\r<true/>\r"));
  const QStringList keys{"AllowFileAccessOutsideOfWidget", "AllowFullAccess", "AllowInternetPlugins", "AllowJava",
                         "AllowNetworkAccess", "AllowSystem", "Plugin"};
  // Entry i is block i + 1: four lines, Key, Type, Define and Example. The type is String only for
  // Plugin.
  for (int i = 0; i < keys.size(); ++i) {
    const QStringList lines = blocks.at(i + 1).split('\r');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), "Key\t- " + keys.at(i));
    QCOMPARE(lines.at(1), QString("Type\t- ") + (keys.at(i) == "Plugin" ? "String" : "Boolean"));
    QVERIFY(lines.at(2).startsWith("Define\t- "));
    QVERIFY(lines.at(3).startsWith("Example\t- "));
  }
  // Block 2 is the AllowFullAccess entry.
  QVERIFY(blocks.at(2).endsWith("Example\t- N/A"));
  // The closing block is a single line, so the help text ends without a line end.
  QVERIFY(!blocks.last().contains('\r'));
}

QTEST_GUILESS_MAIN(TestStartingTexts)
#include "tst_startingtexts.moc"
