// The folder copy as the windows call it: whatever went wrong (any number of
// failed entries, a skipped special file, a copy that was refused) is told
// once as "Error in CopyEntireFolder" with what went wrong, and a source that is not there is
// copied as nothing, silently, but never taken for a copy.
#include <QFileInfo>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folderitem.h"
#include "shell/prefs.h"
#include "support/fixture.h"

using platform::FolderItem;

namespace {

const QString kCopyError = QStringLiteral("Error in CopyEntireFolder");

}  // namespace

class TestCopyEntireFolder : public QObject {
  Q_OBJECT

 private slots:
  void toldOnceWhateverWentWrong_data();
  void toldOnceWhateverWentWrong();
  void emptyOrMissingReferences_data();
  void emptyOrMissingReferences();
};

void TestCopyEntireFolder::toldOnceWhateverWentWrong_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("copied");
  QTest::addColumn<QString>("told");  // after the fixed text; "" for no message
  QTest::newRow("nothing wrong") << "none" << true << "";
  // Sockets, FIFOs and devices hold nothing to copy: the copy counts as made.
  QTest::newRow("a FIFO skipped") << "fifo" << true << ": the special file \"pipe\" was not copied.";
  QTest::newRow("two clashes in two folders") << "clashes" << false << ": \"a-clash\" could not be copied (and 1 more): a folder has that name.";
  QTest::newRow("destination inside the source")
      << "inside" << false
      << ": \"src\" holds the folder it was to be copied into, and a folder is never copied into itself.";
  QTest::newRow("a link in the destination's place")
      << "link" << false << ": its destination is a link, which is never written through.";
}

void TestCopyEntireFolder::toldOnceWhateverWentWrong() {
  QFETCH(QString, fault);
  QFETCH(bool, copied);
  QFETCH(QString, told);
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  env.writeFile(src + "/a-clash", "file");
  env.writeFile(src + "/sub/b-clash", "file");
  env.writeFile(src + "/z-after.txt", "after");
  QString dst = env.root() + "/dst";
  if (fault == "fifo") {
    QVERIFY(::mkfifo(QFile::encodeName(src + "/pipe").constData(), 0644) == 0);
  } else if (fault == "clashes") {
    env.writeFile(dst + "/a-clash/keep", "kept");
    env.makeFolder(dst + "/sub/b-clash");
  } else if (fault == "inside") {
    dst = src + "/copy";
  } else if (fault == "link") {
    const QString outside = env.makeFolder(env.root() + "/outside");
    QVERIFY(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(dst).constData()) == 0);
  }

  QCOMPARE(Prefs::CopyEntireFolder(FolderItem(src), FolderItem(dst)), copied);
  QCOMPARE(env.messages.messages, told.isEmpty() ? QStringList() : QStringList{kCopyError + told});
  // What could be copied still was (a refusal writes nothing at all).
  QCOMPARE(QFileInfo(dst + "/z-after.txt").isFile(), fault != "inside" && fault != "link");
}

void TestCopyEntireFolder::emptyOrMissingReferences_data() {
  QTest::addColumn<bool>("nilSource");
  QTest::addColumn<bool>("missingSource");
  QTest::addColumn<bool>("nilDest");
  QTest::newRow("nil source") << true << false << false;
  QTest::newRow("missing source") << false << true << false;
  QTest::newRow("nil destination") << false << false << true;
}

void TestCopyEntireFolder::emptyOrMissingReferences() {
  QFETCH(bool, nilSource);
  QFETCH(bool, missingSource);
  QFETCH(bool, nilDest);
  TestEnvironment env;
  const QString src = missingSource ? env.root() + "/gone" : env.makeFolder(env.root() + "/src");
  if (!missingSource) env.writeFile(src + "/f", "f");
  const QString dst = env.root() + "/dst";
  // Nothing is copied and nothing is said, but no copy is reported either.
  QVERIFY(!Prefs::CopyEntireFolder(nilSource ? FolderItem() : FolderItem(src), nilDest ? FolderItem() : FolderItem(dst)));
  QVERIFY(!QFileInfo::exists(dst));
  QVERIFY(env.messages.messages.isEmpty());
  // The quiet form refuses the same references.
  QVERIFY(Prefs::CopyEntireFolderQuietly(nilSource ? FolderItem() : FolderItem(src),
                                         nilDest ? FolderItem() : FolderItem(dst)).refused);
}

QTEST_MAIN(TestCopyEntireFolder)
#include "tst_copyentirefolder.moc"
