// The front and back sections of the main HTML, the derived names and the
// rename of the page's link stems.
#include <QtTest>

#include "platform/messages.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "wizard/sections.h"
#include "wizard/startingtexts.h"
#include "wizard/wizardmodel.h"

using namespace wizard;

namespace {

const QString FS = kFrontStart, FE = kFrontEnd, BS = kBackStart, BE = kBackEnd;
const QString NL = kEndOfLine;

}  // namespace

class TestSections : public QObject {
  Q_OBJECT

 private slots:
  void wellFormedRoundTrip();
  void malformedLeavesEverything_data();
  void malformedLeavesEverything();
  void eachSideLeavesTheOther();
  void startingFieldsAgreeWithThePage();
  void largePage();
  void derivedNames_data();
  void derivedNames();
  void renameStems_data();
  void renameStems();
  void renameTouchesOnlyTheMainHtml();
};

// Get yields exactly the text between the markers; Set writes the field back
// with one line end after each marker, and nothing else of the page changes.
void TestSections::wellFormedRoundTrip() {
  platform::RecordingMessageSink sink;
  platform::Override<platform::MessageSink> sinkInEffect(&sink);
  WizardModel m;
  m.fMainHTML = "P\r" + FS + "\tX\r\t" + FE + "\tY\r" + BS + "B" + BE + "Z";
  QVERIFY(GetFrontHtml(m));
  QCOMPARE(m.FrontHTMLField, QString("\tX\r\t"));
  QVERIFY(SetFrontHtml(m));
  QCOMPARE(m.fMainHTML, "P\r" + FS + NL + "\tX\r\t" + FE + NL + "\tY\r" + BS + "B" + BE + "Z");
  // Each further pair adds one line end after each marker, as the page flow relies on.
  QVERIFY(GetFrontHtml(m));
  QCOMPARE(m.FrontHTMLField, NL + "\tX\r\t");
  QVERIFY(SetFrontHtml(m));
  QCOMPARE(m.fMainHTML, "P\r" + FS + NL + NL + "\tX\r\t" + FE + NL + NL + "\tY\r" + BS + "B" + BE + "Z");

  m.BackHTMLField = "new back";
  QVERIFY(SetBackHtml(m));
  QVERIFY(m.fMainHTML.endsWith(BS + NL + "new back" + BE + NL + "Z"));
  QVERIFY(GetBackHtml(m));
  QCOMPARE(m.BackHTMLField, NL + "new back");
  // An empty side is a side like any other.
  m.FrontHTMLField.clear();
  QVERIFY(SetFrontHtml(m));
  QVERIFY(m.fMainHTML.startsWith("P\r" + FS + NL + FE + NL + NL + NL + "\tY\r"));
  QVERIFY(sink.messages.isEmpty());
}

// Markers that would make Get or Set repeat or drop text: the page and the
// side's field keep what they held, and the side's message is shown once.
void TestSections::malformedLeavesEverything_data() {
  QTest::addColumn<QString>("html");
  QTest::addColumn<QString>("side");  // the front field's text for Set
  QTest::addColumn<bool>("getFails");

  const QString tail = BS + "b" + BE;
  QTest::newRow("start missing") << "a" + FE + "b" + tail << "x" << true;
  QTest::newRow("end missing") << "a" + FS + "b" + tail << "x" << true;
  QTest::newRow("both missing") << "plain page" + tail << "x" << true;
  QTest::newRow("start twice") << "a" + FS + "b" + FS + "c" + FE + "d" + tail << "x" << true;
  QTest::newRow("end twice") << "a" + FS + "b" + FE + "c" + FE + "d" + tail << "x" << true;
  QTest::newRow("start after end") << "a" + FE + "b" + FS + "c" + tail << "x" << true;
  QTest::newRow("sides overlap") << "a" + FS + "b" + BS + "c" + FE + "d" + BE << "x" << true;
  QTest::newRow("side holds its start") << "a" + FS + "b" + FE + "c" + tail << "x" + FS << false;
  QTest::newRow("side holds its end") << "a" + FS + "b" + FE + "c" + tail << FE + "x" << false;
  QTest::newRow("side holds a back marker") << "a" + FS + "b" + FE + "c" + tail << "x" + BE << false;
}

void TestSections::malformedLeavesEverything() {
  QFETCH(QString, html);
  QFETCH(QString, side);
  QFETCH(bool, getFails);
  platform::RecordingMessageSink sink;
  platform::Override<platform::MessageSink> sinkInEffect(&sink);
  WizardModel m;
  m.fMainHTML = html;
  m.FrontHTMLField = side;

  QCOMPARE(SetFrontHtml(m), false);
  QCOMPARE(m.fMainHTML, html);
  QCOMPARE(sink.messages, QStringList{"Error in setFrontHtml"});

  QCOMPARE(GetFrontHtml(m), !getFails);
  if (getFails) {
    QCOMPARE(m.FrontHTMLField, side);
    QCOMPARE(sink.messages.size(), 2);
  }
}

void TestSections::eachSideLeavesTheOther() {
  platform::RecordingMessageSink sink;
  platform::Override<platform::MessageSink> sinkInEffect(&sink);
  WizardModel m;
  // Back section first in the page: the order of the sides does not matter.
  const QString before = "h" + BS + "old back" + BE + "m" + FS + "old front" + FE + "t";
  m.fMainHTML = before;
  m.FrontHTMLField = "F";
  m.BackHTMLField = "B";
  QVERIFY(SetFrontHtml(m));
  QCOMPARE(m.fMainHTML, "h" + BS + "old back" + BE + "m" + FS + NL + "F" + FE + NL + "t");
  QVERIFY(SetBackHtml(m));
  QCOMPARE(m.fMainHTML, "h" + BS + NL + "B" + BE + NL + "m" + FS + NL + "F" + FE + NL + "t");
  // A broken front does not stop the back.
  m.fMainHTML = "x" + FS + FS + "y" + BS + "b" + BE + "z";
  QVERIFY(!GetFrontHtml(m));
  QVERIFY(GetBackHtml(m));
  QCOMPARE(m.BackHTMLField, QString("b"));
  QCOMPARE(sink.messages, QStringList{"Error in setFrontHtml"});
}

// With the starting texts, the front and back fields are the lines between
// the marker lines, and writing them back changes only blank space.
void TestSections::startingFieldsAgreeWithThePage() {
  WizardModel m;
  QString front, back;
  QVERIFY(GetSection(m.fMainHTML, Side::Front, &front));
  QVERIFY(GetSection(m.fMainHTML, Side::Back, &back));
  QVERIFY(front.startsWith("\t\r"));  // the rest of the start marker's line
  QVERIFY(front.endsWith("\r\t"));    // the end marker's indentation
  QCOMPARE(m.FrontHTMLField, front.mid(2, front.size() - 3));
  QCOMPARE(m.BackHTMLField, back.mid(2, back.size() - 3));
  QVERIFY(m.FrontHTMLField.endsWith('\r'));
  QVERIFY(m.BackHTMLField.endsWith('\r'));

  // Create Basic's step: the starting front field goes back into the page.
  QVERIFY(SetFrontHtml(m));
  QString after;
  QVERIFY(GetSection(m.fMainHTML, Side::Front, &after));
  QCOMPARE(after.trimmed(), front.trimmed());
  QString rest = m.fMainHTML;
  rest.remove(QRegularExpression("\\s"));
  QString original = StartingHtml();
  original.remove(QRegularExpression("\\s"));
  QCOMPARE(rest, original);
}

// A 5 MB page: the sections come out and go back whole.
void TestSections::largePage() {
  const QString filler = QString("<p>filler text, line after line</p>\r").repeated(5 * 1024 * 1024 / 36 / 2);
  const QString frontText = QString("front\r").repeated(1000);
  const QString html = filler + FS + frontText + FE + filler + BS + "b" + BE + "end";
  QVERIFY(html.size() * 2 > 5 * 1000 * 1000);
  QString got;
  QVERIFY(GetSection(html, Side::Front, &got));
  QCOMPARE(got, frontText);
  QString out;
  QVERIFY(SetSection(html, Side::Front, "new", &out));
  QCOMPARE(out, filler + FS + NL + "new" + FE + NL + filler + BS + "b" + BE + "end");
}

void TestSections::derivedNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("company");
  QTest::addColumn<QStringList>("labels");  // identifier, bundle name, html, css, js
  QTest::newRow("starting") << "My Widget" << "my Company"
                            << QStringList{"com.myCompany.MyWidget", "My Widget", "MyWidget.html", "MyWidget.css",
                                           "MyWidget.js"};
  QTest::newRow("blanks at the ends") << "  Our  Widget " << "Acme"
                                      << QStringList{"com.Acme.OurWidget", "  Our  Widget ", "OurWidget.html",
                                                     "OurWidget.css", "OurWidget.js"};
  QTest::newRow("empty company") << "W" << "" << QStringList{"com..W", "W", "W.html", "W.css", "W.js"};
  QTest::newRow("empty name") << "" << "c" << QStringList{"com.c.", "", ".html", ".css", ".js"};
  QTest::newRow("tab kept") << "a\tb" << "c"
                            << QStringList{"com.c.a\tb", "a\tb", "a\tb.html", "a\tb.css", "a\tb.js"};
  QTest::newRow("non-ASCII") << "Grüße Welt" << "Bäcker"
                             << QStringList{"com.Bäcker.GrüßeWelt", "Grüße Welt", "GrüßeWelt.html",
                                            "GrüßeWelt.css", "GrüßeWelt.js"};
}

void TestSections::derivedNames() {
  QFETCH(QString, name);
  QFETCH(QString, company);
  QFETCH(QStringList, labels);
  WizardModel m;
  m.fDisplayName = name;
  m.CompanyText = company;
  UpdateWindow(m);
  QCOMPARE((QStringList{m.BundleIdentifiertext, m.BundleNameText, m.htmlpageNameText, m.CSSpageNameText,
                        m.JSpageNameText}),
           labels);
}

// Successive renames from the starting page: only the two link stems change.
void TestSections::renameStems_data() {
  QTest::addColumn<QStringList>("names");   // display names typed one after the other
  QTest::addColumn<QString>("finalStem");   // the links' stem at the end
  QTest::newRow("starting name") << QStringList{"My Widget"} << "MyWidget";
  QTest::newRow("changed twice") << QStringList{"My Widget", "Our Widget"} << "OurWidget";
  QTest::newRow("one letter") << QStringList{"W", "My Widget"} << "MyWidget";
  QTest::newRow("Front") << QStringList{"Front", "X"} << "X";
  QTest::newRow("back") << QStringList{"back", "Y"} << "Y";
  QTest::newRow("Done") << QStringList{"Done", "Z"} << "Z";
  QTest::newRow("Button") << QStringList{"Button", "Q"} << "Q";
  QTest::newRow("flip") << QStringList{"flip", "Q"} << "Q";
  QTest::newRow("empty keeps") << QStringList{"Mine", "", "   "} << "Mine";
  QTest::newRow("case heeded") << QStringList{"world", "A"} << "A";
  QTest::newRow("unchanged") << QStringList{"My Widget", "MyWidget", "My Widget"} << "MyWidget";
}

void TestSections::renameStems() {
  QFETCH(QStringList, names);
  QFETCH(QString, finalStem);
  WizardModel m;
  OpenModel(m);
  for (const QString& name : names) {
    m.fDisplayName = name;
    RenameBaseName(m);
  }
  QCOMPARE(m.WidgetName, finalStem);
  QString expected = StartingHtml();
  expected.replace("GoodbyeWorld.css", finalStem + ".css");
  expected.replace("GoodbyeWorld.js", finalStem + ".js");
  QCOMPARE(m.fMainHTML, expected);
}

void TestSections::renameTouchesOnlyTheMainHtml() {
  WizardModel m;
  OpenModel(m);
  m.FrontHTMLField = "GoodbyeWorld.css";
  m.fMainHTML = "<a href=\"GoodbyeWorld.css\">GoodbyeWorld.css.bak xGoodbyeWorld.js GoodbyeWorld.json "
                "(GoodbyeWorld.js) goodbyeworld.js";
  m.fDisplayName = "New Name";
  RenameBaseName(m);
  QCOMPARE(m.fMainHTML, QString("<a href=\"NewName.css\">GoodbyeWorld.css.bak xGoodbyeWorld.js GoodbyeWorld.json "
                                "(NewName.js) goodbyeworld.js"));
  QCOMPARE(m.FrontHTMLField, QString("GoodbyeWorld.css"));
}

QTEST_GUILESS_MAIN(TestSections)
#include "tst_sections.moc"
