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
#include "platform/folderitem.h"
#include "platform/listing.h"

class TestListing : public QObject {
  Q_OBJECT

 private slots:
  void entriesNamesAndDates();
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
