// The settings store tells its caller when a change could not be written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/files.h"
#include "platform/settings.h"

class SettingsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void writesAndTellsWhenItCannot_data();
  void writesAndTellsWhenItCannot();

 private:
  QTemporaryDir config_;
};

void SettingsTest::initTestCase() {
  // Before the first use of the store, which fixes where its file lies.
  QVERIFY(config_.isValid());
  qputenv("XDG_CONFIG_HOME", platform::EncodePath(config_.path()));
}

void SettingsTest::writesAndTellsWhenItCannot_data() {
  QTest::addColumn<bool>("blocked");
  QTest::newRow("writeable") << false;
  QTest::newRow("a file where its folder belongs") << true;
}

void SettingsTest::writesAndTellsWhenItCannot() {
  QFETCH(bool, blocked);
  const QString folder = config_.path() + "/Brenvik Design";
  QDir(folder).removeRecursively();
  QFile::remove(folder);
  if (blocked) {
    QFile f(folder);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QCOMPARE(platform::SetSetting("test/key", 42), !blocked);
  QCOMPARE(QFile::exists(folder + "/Pellora.conf"), !blocked);
  // Removing a key that never reached the file changes nothing on disk.
  QVERIFY(platform::RemoveSetting("test/key"));
  QCOMPARE(platform::Setting("test/key", 7).toInt(), 7);
}

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
