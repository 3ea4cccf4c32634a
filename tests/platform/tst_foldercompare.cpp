// Whether a merging folder copy would overwrite something its destination
// holds: only entries both sides have count, and files are read only when
// their times say they may differ.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foldercompare.h"

namespace {

// Makes the entries of a tree, one a string:
//   "a.js=text@100"  a file holding text, modified at second 100 (no "@": now)
//   "Images/"        a folder
//   "l->target"      a symbolic link
//   "p|"             a FIFO
void Make(const QString& root, const QStringList& entries) {
  QVERIFY(QDir().mkpath(root));
  for (const QString& e : entries) {
    const QByteArray path = QFile::encodeName(root + u'/' + e.section(QRegularExpression("=|->|\\|$|/$"), 0, 0));
    QVERIFY(QDir().mkpath(QFileInfo(QString::fromUtf8(path)).absolutePath()));
    if (e.endsWith(u'/')) {
      QVERIFY(QDir().mkpath(QString::fromUtf8(path)));
    } else if (e.endsWith(u'|')) {
      QVERIFY(::mkfifo(path.constData(), 0644) == 0);
    } else if (e.contains(QStringLiteral("->"))) {
      QVERIFY(::symlink(e.section(QStringLiteral("->"), 1).toUtf8().constData(), path.constData()) == 0);
    } else {
      const QString rest = e.section(u'=', 1);
      QFile f(QString::fromUtf8(path));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(rest.section(u'@', 0, 0).toUtf8());
      f.close();
      if (rest.contains(u'@')) {
        const struct timespec times[2] = {{rest.section(u'@', 1).toLong(), 0}, {rest.section(u'@', 1).toLong(), 0}};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
      }
    }
  }
}

}  // namespace

class TestFolderCompare : public QObject {
  Q_OBJECT

 private slots:
  void onlyWhatBothHaveCounts_data();
  void onlyWhatBothHaveCounts();
  void destThatIsNoFolderCountsAsNothing();
};

void TestFolderCompare::onlyWhatBothHaveCounts_data() {
  QTest::addColumn<QStringList>("source");
  QTest::addColumn<QStringList>("dest");
  QTest::addColumn<bool>("overwrites");
  const QStringList widget{"Clock.js=var t;@100", "Images/back.png=png@100", "Images/sub/deep.txt=deep@100"};
  QTest::newRow("an unchanged copy") << widget << widget << false;
  QTest::newRow("dest holds more") << widget << (widget + QStringList{"mine.js=x", "Mine/"}) << false;
  QTest::newRow("source holds more") << (widget + QStringList{"new.js=x", "New/n=n"}) << widget << false;
  QTest::newRow("same bytes, other time") << widget
                                          << QStringList{"Clock.js=var t;@200", "Images/back.png=png@100"} << false;
  QTest::newRow("an empty file, other time") << QStringList{"e=@100"} << QStringList{"e=@300"} << false;
  QTest::newRow("saved in dest: same size, other bytes")
      << widget << QStringList{"Clock.js=var u;@200", "Images/back.png=png@100"} << true;
  QTest::newRow("saved in dest: other size") << widget << QStringList{"Clock.js=var t; // edit@100"} << true;
  QTest::newRow("a change deep down") << widget << QStringList{"Images/sub/deep.txt=DEEP@300"} << true;
  // The times stand for the bytes: a copy keeps a file's time, so a file
  // of the same size and time is not read.
  QTest::newRow("same size and time: taken as the same") << widget << QStringList{"Clock.js=var u;@100"} << false;
  QTest::newRow("a link where a file was") << widget << QStringList{"Clock.js->elsewhere.js"} << true;
  QTest::newRow("a file where a link was") << QStringList{"l->a.js"} << QStringList{"l=a.js@100"} << true;
  // The copy fails on a folder in a file's place, or a file in a folder's,
  // and leaves dest as it was: nothing there is overwritten.
  QTest::newRow("a folder where a file was") << widget << QStringList{"Clock.js/"} << false;
  QTest::newRow("a file where a folder was") << widget << QStringList{"Images=png@100"} << false;
  QTest::newRow("a link where a folder was") << widget << QStringList{"Images->/"} << false;
  QTest::newRow("links to the same place") << QStringList{"l->a.js"} << QStringList{"l->a.js"} << false;
  QTest::newRow("links to other places") << QStringList{"l->a.js"} << QStringList{"l->b.js"} << true;
  // A link is compared as a link, never followed: the whole disk behind
  // it is not walked.
  QTest::newRow("links to the root folder") << QStringList{"l->/"} << QStringList{"l->/"} << false;
  // What the copy passes over cannot overwrite anything.
  QTest::newRow("a FIFO in source") << QStringList{"p|"} << QStringList{"p=mine"} << false;
  QTest::newRow("a leftover of a killed copy")
      << QStringList{".pellora-0123456789abcdef.tmp=old@100"} << QStringList{".pellora-0123456789abcdef.tmp=new@200"}
      << false;
}

void TestFolderCompare::onlyWhatBothHaveCounts() {
  QFETCH(QStringList, source);
  QFETCH(QStringList, dest);
  QFETCH(bool, overwrites);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  Make(dir.path() + "/from", source);
  Make(dir.path() + "/to", dest);
  QCOMPARE(platform::CopyWouldOverwrite(dir.path() + "/from", dir.path() + "/to"), overwrites);
  // A folder compared with itself holds nothing a copy could change.
  QCOMPARE(platform::CopyWouldOverwrite(dir.path() + "/from", dir.path() + "/from"), false);
}

void TestFolderCompare::destThatIsNoFolderCountsAsNothing() {
  // The copy refuses a link in dest's place and fails on a file there, and
  // says so itself; a missing dest is simply made.
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  Make(dir.path() + "/from", {"a=1@100"});
  Make(dir.path() + "/other", {"a=2@200"});
  QVERIFY(::symlink("other", QFile::encodeName(dir.path() + "/link").constData()) == 0);
  Make(dir.path(), {"file=x"});
  for (const char* dest : {"/missing", "/link", "/file"})
    QVERIFY2(!platform::CopyWouldOverwrite(dir.path() + "/from", dir.path() + dest), dest);
  QVERIFY(platform::CopyWouldOverwrite(dir.path() + "/from", dir.path() + "/other"));
  QVERIFY(!platform::CopyWouldOverwrite(dir.path() + "/missing", dir.path() + "/other"));
}

QTEST_GUILESS_MAIN(TestFolderCompare)
#include "tst_foldercompare.moc"
