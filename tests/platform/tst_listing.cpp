// One pass over a folder: the same entries and order as a folder item's
// listing, with dates as SQL date-time text, also for a dangling link.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folderitem.h"
#include "platform/listing.h"

class TestListing : public QObject {
  Q_OBJECT

 private slots:
  void entriesNamesAndDates();
  void largeFolderInOrderWithEachDate();
  void missingFolderRaises();
};

void TestListing::entriesNamesAndDates() {
  QTemporaryDir dir;
  const QString root = dir.path();
  for (const QString& name : QStringList{"b.wdgt", "A.wdgt", ".hidden", "a.wdgt", QString::fromUtf8("Ü.wdgt")})
    QVERIFY(QDir().mkpath(root + u'/' + name));
  QFile f(root + "/notes.txt");
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  QVERIFY(QFile::link(root + "/nothing", root + "/dangling"));
  // A known date for the file, and one for the dangling link itself.
  const QDateTime when(QDate(2024, 2, 29), QTime(23, 5, 9));
  const struct utimbuf times{time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
  QVERIFY(::utime(QFile::encodeName(root + "/notes.txt").constData(), &times) == 0);
  const struct timespec linkTimes[2] = {{time_t(when.toSecsSinceEpoch()) - 60, 0},
                                        {time_t(when.toSecsSinceEpoch()) - 60, 0}};
  QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(root + "/dangling").constData(), linkTimes,
                      AT_SYMLINK_NOFOLLOW) == 0);

  const std::vector<platform::FolderEntry> entries = platform::ListFolderEntries(root);
  const std::vector<platform::FolderItem> items = platform::FolderItem(root).Entries();
  QCOMPARE(entries.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    QCOMPARE(entries[i].name, items[i].Name());
    QCOMPARE(entries[i].path, items[i].AbsolutePath());
    QVERIFY(!entries[i].modified.isEmpty());
    if (entries[i].name == "notes.txt") QCOMPARE(entries[i].modified, QStringLiteral("2024-02-29 23:05:09"));
    if (entries[i].name == "dangling") QCOMPARE(entries[i].modified, QStringLiteral("2024-02-29 23:04:09"));
  }
}

// Enough entries for the stats to be shared out, with names that sort on
// their folded letters, on bytes between the cases, on case alone, and as
// text beyond ASCII; each entry has a date of its own.
void TestListing::largeFolderInOrderWithEachDate() {
  QTemporaryDir dir;
  const QByteArray root = QFile::encodeName(dir.path());
  const QList<QByteArray> stems{"a", "A", "b", "B", "Z", "_", "[", "`", "{", "~", "-", " ", "0", "9", ".", "a.b",
                                "ab", "aB", "Ab", "\xc3\x9c", "\xc3\xbc", "\xc3\x9f", "\xf0\x9f\x98\x80",
                                "\xff", "\xe2\x84\xaa"};
  const qint64 base = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch();
  QHash<QString, QString> expectedDates;
  int made = 0;
  for (int i = 0; made < 2600; ++i) {
    for (const QByteArray& stem : stems) {
      // Each stem before and after a counter, so neighbours share long prefixes.
      for (const QByteArray& name : {stem + QByteArray::number(i), QByteArray::number(i % 7) + stem + "x"}) {
        const QByteArray path = root + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;  // made already
        ::close(fd);
        const qint64 when = base + 61 * made++;
        const struct timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
        expectedDates.insert(platform::DecodePath(name),
                             QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      }
    }
  }

  const std::vector<platform::FolderEntry> entries = platform::ListFolderEntries(dir.path());
  const std::vector<platform::FolderItem> items = platform::FolderItem(dir.path()).Entries();
  QCOMPARE(entries.size(), items.size());
  QCOMPARE(int(entries.size()), made);
  for (size_t i = 0; i < items.size(); ++i) {
    QCOMPARE(entries[i].name, items[i].Name());
    QCOMPARE(entries[i].path, items[i].AbsolutePath());
    QCOMPARE(entries[i].modified, expectedDates.value(entries[i].name));
  }
}

void TestListing::missingFolderRaises() {
  QTemporaryDir dir;
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, platform::ListFolderEntries(dir.path() + "/missing"));
  QFile f(dir.path() + "/file");
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, platform::ListFolderEntries(dir.path() + "/file"));
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
