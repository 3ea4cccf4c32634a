// Names that are not UTF-8 travel as their bytes through every file
// operation: renaming, copying and moving to a new path, listing, writing a
// picture or a text, and staging a new bundle. None of them may turn a byte
// into U+FFFD and so miss the entry or make a second one.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/folderitem.h"
#include "platform/listing.h"
#include "platform/newpath.h"
#include "platform/picturefiles.h"
#include "platform/stagingfolder.h"
#include "platform/textfile.h"

using platform::DecodePath;
using platform::EncodePath;

namespace {

bool Exists(const QByteArray& raw) {
  struct stat st;
  // lstat makes a symbolic link count as itself, not as its target.
  return ::lstat(raw.constData(), &st) == 0;
}

// Every name below root, as bytes, relative to it.
QList<QByteArray> RawTree(const QByteArray& root, const QByteArray& prefix = QByteArray()) {
  QList<QByteArray> out;
  DIR* dir = ::opendir(root.constData());
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    out << prefix + name;
    struct stat st;
    // lstat keeps the walk from descending through a link to a folder.
    if (::lstat((root + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode))
      out << RawTree(root + '/' + name, prefix + name + '/');
  }
  ::closedir(dir);
  // Sorting the bytes makes the result independent of readdir order, so it can be compared with a
  // sorted expected list.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

class RawNamesTest : public QObject {
  Q_OBJECT
 private slots:
  void operationsKeepTheBytes_data();
  void operationsKeepTheBytes();
};

void RawNamesTest::operationsKeepTheBytes_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QList<QByteArray>>("after");  // the tree afterwards, "" for the staging folder's name
  // Both names hold bytes that are not UTF-8, so any lossy conversion on the way would change
  // them.
  const QByteArray bundle = "bad\xff.wdgt", inner = "bad\xff.wdgt/in\xfe.js";
  QTest::newRow("rename") << "rename" << QList<QByteArray>{"Lib", "new\xfe.wdgt", "new\xfe.wdgt/in\xfe.js"};
  // After a copy the source stays, so its two entries remain next to the copy under Lib.
  QTest::newRow("copy to a new path")
      << "copy" << QList<QByteArray>{"Lib", "Lib/c\xe9.wdgt", "Lib/c\xe9.wdgt/in\xfe.js", bundle, inner};
  QTest::newRow("move to a new path") << "move" << QList<QByteArray>{"Lib", "Lib/c\xe9.wdgt", "Lib/c\xe9.wdgt/in\xfe.js"};
  // Listing must leave the tree exactly as it was.
  QTest::newRow("listing") << "list" << QList<QByteArray>{"Lib", bundle, inner};
  QTest::newRow("picture") << "picture" << QList<QByteArray>{"Lib", bundle, "bad\xff.wdgt/Icon\x80.png", inner};
  QTest::newRow("text") << "text" << QList<QByteArray>{"Lib", bundle, inner};
  QTest::newRow("staging folder") << "staging" << QList<QByteArray>{"Lib", bundle, "", inner};
}

void RawNamesTest::operationsKeepTheBytes() {
  QFETCH(QString, operation);
  QFETCH(QList<QByteArray>, after);
  QTemporaryDir dir;
  const QByteArray root = EncodePath(dir.path());
  const QByteArray bundle = root + "/bad\xff.wdgt";
  // The entries are made by POSIX calls on the raw bytes, so no Qt conversion touches their names.
  QVERIFY(::mkdir(bundle.constData(), 0755) == 0 && ::mkdir((root + "/Lib").constData(), 0755) == 0);
  const int fd = ::open((bundle + "/in\xfe.js").constData(), O_WRONLY | O_CREAT, 0644);
  QVERIFY(fd >= 0 && ::write(fd, "old", 3) == 3);
  ::close(fd);
  const QString bundlePath = DecodePath(bundle);
  // A U+FFFD in the decoded path would mean a byte was lost, and encoding it back could not reach
  // the entry.
  QVERIFY(!bundlePath.contains(QChar(0xFFFD)));

  if (operation == "rename") {
    QVERIFY(platform::RenameNoReplaceErr(bundlePath, DecodePath(root + "/new\xfe.wdgt")).Ok());
  } else if (operation == "copy") {
    QVERIFY(platform::CopyToNewPath(bundlePath, DecodePath(root + "/Lib/c\xe9.wdgt")).Ok());
  } else if (operation == "move") {
    QVERIFY(platform::MoveToNewPath(bundlePath, DecodePath(root + "/Lib/c\xe9.wdgt")).Ok());
  } else if (operation == "list") {
    const std::vector<platform::FolderEntry> entries = platform::ListFolderEntries(dir.path());
    QCOMPARE(entries.size(), size_t(2));
    // Listing order is not fixed, so the entry that is not Lib is picked by name.
    const platform::FolderEntry& bad = entries[0].name == "Lib" ? entries[1] : entries[0];
    QCOMPARE(EncodePath(bad.name), QByteArray("bad\xff.wdgt"));
    QCOMPARE(EncodePath(bad.path), bundle);
    QVERIFY(!bad.modified.isEmpty());
    // Listing the decoded path must reach the bundle itself and find its one file.
    QCOMPARE(platform::ListFolderEntries(bad.path).size(), size_t(1));
  } else if (operation == "picture") {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QString why;
    // QVERIFY2 prints the reason the save gave when it fails.
    QVERIFY2(platform::SavePicturePNG(platform::FolderItem(DecodePath(bundle + "/Icon\x80.png")), image, &why),
             qPrintable(why));
  } else if (operation == "text") {
    QVERIFY(platform::WriteWholeFile(DecodePath(bundle + "/in\xfe.js"), "new").Ok());
    // Reading back through the decoded name shows that the same file was replaced, not a second
    // one made.
    QCOMPARE(platform::ReadRegularFile(DecodePath(bundle + "/in\xfe.js")), QByteArray("new"));
  } else if (operation == "staging") {
    const QString staging = platform::CreateStagingFolder(bundlePath);
    QVERIFY(!staging.isEmpty());
    QVERIFY(Exists(EncodePath(staging)));
    QVERIFY(EncodePath(staging).startsWith(bundle + "/.pellora-new-"));
    // mid(root.size() + 1) drops the root and its slash. With a 6-byte root, mid(7) leaves the
    // path relative to the root, as RawTree gives it.
    after.replace(after.indexOf(""), EncodePath(staging).mid(root.size() + 1));
    std::sort(after.begin(), after.end());
    QCOMPARE(RawTree(root), after);
    QVERIFY(platform::RemoveFolderTree(staging));
    QVERIFY(!Exists(EncodePath(staging)));
    // The staging folder was just removed, so its name leaves the list and the final check proves
    // nothing else remains.
    after.removeOne(EncodePath(staging).mid(root.size() + 1));
  }
  // The expected lists are written in no sorted order, so they are sorted the same way RawTree
  // sorts.
  std::sort(after.begin(), after.end());
  QCOMPARE(RawTree(root), after);
}

QTEST_MAIN(RawNamesTest)
#include "tst_rawnames.moc"
