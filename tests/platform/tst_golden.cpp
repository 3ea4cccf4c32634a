// The golden-file helper of the test support: equal bytes pass, a difference
// fails, and a refresh on purpose writes the file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/doubles/golden.h"

class TestGolden : public QObject {
  Q_OBJECT

 private:
  // Temporary folder that PELLORA_TEST_DATA points at during each test, so every golden file
  // written or read here lives inside it and goes away with the test object.
  QTemporaryDir data_;
  // The variable's value before init, put back by cleanup so later tests in the process see it
  // unchanged.
  QByteArray oldData_;

  void Write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(GoldenPath(name)).absolutePath());
    QFile f(GoldenPath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray Read(const QString& name) {
    QFile f(GoldenPath(name));
    // Gives "<missing>" when the file cannot be opened, so a missing file compares unequal to any
    // expected bytes, an empty expectation included.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

 private slots:
  void init() {
    oldData_ = qgetenv("PELLORA_TEST_DATA");
    qputenv("PELLORA_TEST_DATA", QFile::encodeName(data_.path()));
    qunsetenv("PELLORA_REFRESH_GOLDEN");
  }
  void cleanup() {
    qputenv("PELLORA_TEST_DATA", oldData_);
    qunsetenv("PELLORA_REFRESH_GOLDEN");
  }

  void compares() {
    Write("out/a.txt", "one\ntwo\n");
    QCOMPARE(GoldenPath("out/a.txt"), data_.path() + "/out/a.txt");
    QVERIFY(CompareWithGolden("out/a.txt", "one\ntwo\n"));
    QVERIFY(!CompareWithGolden("out/a.txt", "one\nthree\n"));
    // Only the final newline is missing, and it still fails: the comparison is byte for byte.
    QVERIFY(!CompareWithGolden("out/a.txt", "one\ntwo"));
    QVERIFY(!CompareWithGolden("out/missing.txt", "one\n"));
  }

  void refreshWritesOnPurpose() {
    Write("out/a.txt", "old\n");
    qputenv("PELLORA_REFRESH_GOLDEN", "1");
    QVERIFY(CompareWithGolden("out/a.txt", "new\n"));
    QVERIFY(CompareWithGolden("new/b.bin", QByteArray("\0\1", 2)));
    // Cleared before reading back, so the last check compares against the written file instead of
    // refreshing it again.
    qunsetenv("PELLORA_REFRESH_GOLDEN");
    QCOMPARE(Read("out/a.txt"), QByteArray("new\n"));
    QCOMPARE(Read("new/b.bin"), QByteArray("\0\1", 2));
    QVERIFY(CompareWithGolden("out/a.txt", "new\n"));
  }
};

QTEST_MAIN(TestGolden)
#include "tst_golden.moc"
