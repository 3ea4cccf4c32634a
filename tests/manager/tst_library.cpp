// The manager's naming of enabled and disabled widgets, and its library folders.
#include <QtTest>

#include "manager/library.h"
#include "shell/commands.h"
#include "shell/libraries.h"
#include "support/fixture.h"

// Qt Test case that checks the name helpers against a table of rows, and checks the system library
// lookup against folders made on the fixture's volumes.
class TestLibrary : public QObject {
  Q_OBJECT

 private slots:
  void names_data();
  void names();
  void systemLibraryIsTheFirstVolumeThatHasOne();
};

void TestLibrary::names_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("disabled");  // "" when only enabling applies
  QTest::addColumn<QString>("enabled");   // "" when only disabling applies
  QTest::newRow("bundle") << "Clock.wdgt" << "Enabled" << "Clock.wdgt1" << "";
  QTest::newRow("disabled bundle") << "Clock.wdgt1" << "Disabled" << "" << "Clock.wdgt";
  QTest::newRow("dotted name keeps its name") << "Ski.Report.wdgt1" << "Disabled" << "" << "Ski.Report.wdgt";
  QTest::newRow("letter case of the field") << "Clock.WDGT" << "Enabled" << "Clock.WDGT1" << "";
  // A zip counts as disabled, yet disabling still appends "1" and enabling has nothing to undo, so
  // both states are reported for it.
  QTest::newRow("zip shown disabled, only disabling") << "Clock.wdgt.zip" << "Disabled" << "Clock.wdgt.zip1" << "";
  // Any other name ending in "1" counts as disabled, and enabling gives the bundle name, so
  // "Clock.wdgt.zip1" becomes "Clock.wdgt".
  QTest::newRow("other names ending in 1") << "Clock.wdgt.zip1" << "Disabled" << "" << "Clock.wdgt";
  QTest::newRow("no dot, ending in 1") << "Clock1" << "Disabled" << "" << "Clock1.wdgt";
  QTest::newRow("no dot") << "Clock" << "Disabled" << "Clock1" << "";
  QTest::newRow("the whole name is wdgt") << "wdgt" << "Enabled" << "wdgt1" << "";
  QTest::newRow("nothing before the dot") << ".wdgt" << "Enabled" << ".wdgt1" << "";
  // The last field is empty, so the name counts as disabled, and disabling appends "1" after the
  // trailing dot.
  QTest::newRow("empty last field") << "Clock.wdgt." << "Disabled" << "Clock.wdgt.1" << "";
  QTest::newRow("wdgt not last") << "wdgt.Clock" << "Disabled" << "wdgt.Clock1" << "";
  QTest::newRow("non-ASCII") << QString::fromUtf8("Übersicht ☃.wdgt") << "Enabled"
                             << QString::fromUtf8("Übersicht ☃.wdgt1") << "";
}

void TestLibrary::names() {
  QFETCH(QString, name);
  QFETCH(QString, state);
  QFETCH(QString, disabled);
  QFETCH(QString, enabled);
  QCOMPARE(manager::StateWord(name), state);
  QCOMPARE(manager::DisabledName(name), disabled);
  QCOMPARE(manager::EnabledName(name), enabled);
  // Only names that end in ".wdgt" must come back unchanged: "Clock" disables to "Clock1", which
  // enables to "Clock1.wdgt", not "Clock".
  if (!disabled.isEmpty() && name.endsWith(QLatin1String(".wdgt"), Qt::CaseInsensitive))
    QCOMPARE(manager::EnabledName(disabled), name);  // an exact round trip
}

void TestLibrary::systemLibraryIsTheFirstVolumeThatHasOne() {
  TestEnvironment env;
  // No volume has Library/Widgets yet, so the lookup finds nothing.
  QVERIFY(SystemWidgetLibrary().IsNil());
  env.makeFolder(env.volume(1) + "/Library/Widgets");
  QCOMPARE(SystemWidgetLibrary().AbsolutePath(), env.volume(1) + "/Library/Widgets");
  QCOMPARE(manager::LibraryFolder(manager::kSystemLibrary).AbsolutePath(), env.volume(1) + "/Library/Widgets");
  // A folder added later on volume 0 wins over volume 1, so the lookup scans the volumes in order
  // on each call.
  env.makeFolder(env.volume(0) + "/Library/Widgets");
  QCOMPARE(SystemWidgetLibrary().AbsolutePath(), env.volume(0) + "/Library/Widgets");
}

QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
