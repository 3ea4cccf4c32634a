// The home folder when the environment gives none: every home path would
// otherwise lead to "/" (a sandbox at "/Library/Widgets_Sandbox").
#include <QDir>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

#include "platform/folderitem.h"

class TestPlaces : public QObject {
  Q_OBJECT

 private slots:
  void homeComesFromThePasswordDatabaseWhenMissing_data();
  void homeComesFromThePasswordDatabaseWhenMissing();
};

void TestPlaces::homeComesFromThePasswordDatabaseWhenMissing_data() {
  QTest::addColumn<bool>("set");
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<bool>("kept");
  QTest::newRow("unset") << false << QByteArray() << false;
  QTest::newRow("empty") << true << QByteArray() << false;
  QTest::newRow("set") << true << QByteArray("/tmp/somewhere else") << true;
}

void TestPlaces::homeComesFromThePasswordDatabaseWhenMissing() {
  QFETCH(bool, set);
  QFETCH(QByteArray, value);
  QFETCH(bool, kept);
  const QByteArray saved = qgetenv("HOME");
  if (set) qputenv("HOME", value);
  else qunsetenv("HOME");
  platform::EnsureHomeVariable();
  const QString home = platform::HomeFolder().AbsolutePath();
  const QByteArray after = qgetenv("HOME");
  qputenv("HOME", saved);

  const struct passwd* entry = ::getpwuid(::getuid());
  QVERIFY(entry && entry->pw_dir);
  const QByteArray expected = kept ? value : QByteArray(entry->pw_dir);
  QCOMPARE(after, expected);
  QCOMPARE(QDir::cleanPath(home), QDir::cleanPath(QString::fromLocal8Bit(expected)));
  QVERIFY(home != QStringLiteral("/") || expected == "/");
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"
