// The home folder when the environment gives none: every home path would
// otherwise lead to "/" (a sandbox at "/Library/Widgets_Sandbox"); the
// volumes a mount table gives.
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
  void volumesFromTheMountTable_data();
  void volumesFromTheMountTable();
};

void TestPlaces::volumesFromTheMountTable_data() {
  QTest::addColumn<QByteArray>("table");
  QTest::addColumn<QStringList>("volumes");
  // Even with no mounts, "/" is still listed.
  QTest::newRow("empty") << QByteArray() << QStringList{"/"};
  // Only pseudo file systems are given, and "/" appears just once although the overlay is mounted
  // there.
  QTest::newRow("pseudo mounts left out")
      << QByteArray("proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\ntmpfs /run tmpfs rw 0 0\n"
                    "overlay / overlay rw 0 0\ncgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n")
      << QStringList{"/"};
  // The expected list keeps table order, not sorted order: /media/b comes before /media/a.
  QTest::newRow("real file systems in table order")
      << QByteArray("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/b xfs rw 0 0\n/dev/sdc1 /media/a vfat rw 0 0\n")
      << QStringList{"/", "/media/b", "/media/a"};
  // The read-only repeat of /media/b is dropped. "/" still comes first although its line is last.
  QTest::newRow("duplicates keep their first place")
      << QByteArray("/dev/sdb1 /media/b ext4 rw 0 0\n/dev/sdc1 /media/a ext4 rw 0 0\n"
                    "/dev/sdb1 /media/b ext4 ro 0 0\n/dev/sda1 / ext4 rw 0 0\n")
      << QStringList{"/", "/media/b", "/media/a"};
  // The C++ escape leaves the four characters \040 in the data, the mount-table octal escape for a
  // blank. The short line and the empty line are skipped.
  QTest::newRow("blank in a mount point")
      << QByteArray("/dev/sdb1 /media/My\\040Disk ext4 rw 0 0\nshort line\n\n")
      << QStringList{"/", "/media/My Disk"};
  QByteArray many;
  QStringList manyVolumes{"/"};
  // 1200 lines in all: each of the 600 rounds adds one ext4 mount, which is kept, and one tmpfs
  // mount, which is dropped, for 601 expected volumes with "/".
  for (int i = 0; i < 600; ++i) {
    many += "/dev/sda1 /mnt/m" + QByteArray::number(i) + " ext4 rw 0 0\n";
    many += "none /mnt/t" + QByteArray::number(i) + " tmpfs rw 0 0\n";
    manyVolumes << QStringLiteral("/mnt/m%1").arg(i);
  }
  QTest::newRow("hundreds of mounts") << many << manyVolumes;
}

void TestPlaces::volumesFromTheMountTable() {
  QFETCH(QByteArray, table);
  QFETCH(QStringList, volumes);
  QCOMPARE(platform::VolumesFromMountTable(table), volumes);
}

void TestPlaces::homeComesFromThePasswordDatabaseWhenMissing_data() {
  QTest::addColumn<bool>("set");
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<bool>("kept");
  QTest::newRow("unset") << false << QByteArray() << false;
  // A HOME that is set but empty counts as missing, just as an unset one does.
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
  // HOME is restored before any check, because a failing QCOMPARE returns from the function and
  // would leave HOME changed for later rows.
  qputenv("HOME", saved);

  const struct passwd* entry = ::getpwuid(::getuid());
  QVERIFY(entry && entry->pw_dir);
  const QByteArray expected = kept ? value : QByteArray(entry->pw_dir);
  QCOMPARE(after, expected);
  QCOMPARE(QDir::cleanPath(home), QDir::cleanPath(QString::fromLocal8Bit(expected)));
  // The home resolves to "/" only when the password database itself gives "/".
  QVERIFY(home != QStringLiteral("/") || expected == "/");
}

// No GUI application is built, since this test reads no pictures.
QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"
