// Copying and moving whole entries to a new path: never over an existing
// entry, never into the source itself, nothing left behind by a failure, and
// across file systems the source goes only after a complete copy.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <sys/stat.h>

#include "platform/newpath.h"

using platform::CopyToNewPath;
using platform::MoveToNewPath;
using platform::NewPathResult;

namespace {

void Write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// A bundle with a nested folder, a hidden file and a link.
void MakeBundle(const QString& path) {
  Write(path + "/Info.plist", "<plist/>");
  Write(path + "/Images/Default.png", QByteArray(70000, 'p'));
  Write(path + "/.hidden", "h");
  QFile::link("Info.plist", path + "/Link.plist");
}

// Every entry below root, relative, with the contents of files and the
// targets of links, so two trees compare as text.
QStringList Tree(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    const QString rel = QDir(root).relativeFilePath(fi.filePath());
    if (fi.isSymLink()) out << rel + " -> " + fi.symLinkTarget().section(u'/', -1);
    else if (fi.isDir()) out << rel + "/";
    else if (struct stat st; ::lstat(QFile::encodeName(fi.filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      out << rel + " (special)";  // never opened: a FIFO would block
    else {
      QFile f(fi.filePath());
      f.open(QIODevice::ReadOnly);
      out << rel + " " + QString::number(qHash(f.readAll()));
    }
  }
  out.sort();
  return out;
}

QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

class TestNewPath : public QObject {
  Q_OBJECT

 private slots:
  void refusals_data();
  void refusals();
  void copiesWholeEntries_data();
  void copiesWholeEntries();
  void failedCopyLeavesNothing();
  void movesAcrossFileSystems();
  void failedMoveAcrossFileSystemsKeepsTheSource();
};

void TestNewPath::refusals_data() {
  QTest::addColumn<bool>("move");
  QTest::addColumn<QString>("dest");  // relative to the temporary folder
  QTest::addColumn<int>("error");
  for (const bool move : {false, true}) {
    const char* op = move ? "move: " : "copy: ";
    QTest::addRow("%sexisting folder", op) << move << "Other.wdgt" << EEXIST;
    QTest::addRow("%sexisting file", op) << move << "file" << EEXIST;
    QTest::addRow("%sdangling link", op) << move << "dangling" << EEXIST;
    QTest::addRow("%sthe source itself", op) << move << "Clock.wdgt" << EEXIST;
    QTest::addRow("%sinside the source", op) << move << "Clock.wdgt/Inner.wdgt" << EINVAL;
    QTest::addRow("%sinside through a link", op) << move << "to-clock/Inner.wdgt" << EINVAL;
    QTest::addRow("%smissing parent", op) << move << "nowhere/New.wdgt" << ENOENT;
    QTest::addRow("%smissing source", op) << move << "New.wdgt" << ENOENT;
  }
}

void TestNewPath::refusals() {
  QFETCH(bool, move);
  QFETCH(QString, dest);
  QFETCH(int, error);
  QTemporaryDir dir;
  const QString root = dir.path();
  MakeBundle(root + "/Clock.wdgt");
  Write(root + "/Other.wdgt/Keep", "k");
  Write(root + "/file", "f");
  QFile::link(root + "/gone", root + "/dangling");
  QFile::link(root + "/Clock.wdgt", root + "/to-clock");
  const QString source = QString::fromLatin1(QTest::currentDataTag()).endsWith("missing source")
                             ? root + "/Missing.wdgt"
                             : root + "/Clock.wdgt";
  const QStringList before = Tree(root);

  const NewPathResult r = move ? MoveToNewPath(source, root + u'/' + dest) : CopyToNewPath(source, root + u'/' + dest);
  QCOMPARE(r.error, error);
  QVERIFY(!r.Text().isEmpty());
  // Nothing moved, merged or nested, and no temporary is left.
  QCOMPARE(Tree(root), before);
}

void TestNewPath::copiesWholeEntries_data() {
  QTest::addColumn<QString>("source");
  QTest::addRow("bundle folder") << "Clock.wdgt";
  QTest::addRow("plain file") << "file";
  QTest::addRow("dangling link, as a link") << "dangling";
}

void TestNewPath::copiesWholeEntries() {
  QFETCH(QString, source);
  QTemporaryDir dir;
  const QString root = dir.path();
  MakeBundle(root + "/Clock.wdgt");
  Write(root + "/file", "f");
  QFile::link(root + "/gone", root + "/dangling");
  QDir().mkpath(root + "/Lib");

  QVERIFY(CopyToNewPath(root + u'/' + source, root + "/Lib/1" + source).Ok());
  const QFileInfo src(root + u'/' + source), copy(root + "/Lib/1" + source);
  QCOMPARE(copy.isSymLink(), src.isSymLink());
  if (src.isDir()) QCOMPARE(Tree(copy.filePath()), Tree(src.filePath()));
  else if (src.isSymLink()) QCOMPARE(copy.symLinkTarget(), src.symLinkTarget());
  else QCOMPARE(Tree(root + "/Lib"), QStringList{"1file " + QString::number(qHash(QByteArray("f")))});
  QCOMPARE(Names(root + "/Lib"), QStringList{"1" + source});  // no temporary left
  QVERIFY(QFileInfo::exists(src.filePath()) || src.isSymLink());
}

void TestNewPath::failedCopyLeavesNothing() {
  QTemporaryDir dir;
  const QString root = dir.path();
  MakeBundle(root + "/Clock.wdgt");
  // A FIFO is never copied, so the copy cannot be complete.
  QVERIFY(::mkfifo(QFile::encodeName(root + "/Clock.wdgt/Images/pipe").constData(), 0600) == 0);
  QDir().mkpath(root + "/Lib");
  const NewPathResult r = CopyToNewPath(root + "/Clock.wdgt", root + "/Lib/Copy.wdgt");
  QVERIFY(!r.Ok());
  QVERIFY(Names(root + "/Lib").isEmpty());
}

void TestNewPath::movesAcrossFileSystems() {
  QTemporaryDir local;
  QTemporaryDir shm(QStringLiteral("/dev/shm/pellora-test-XXXXXX"));
  if (!shm.isValid()) QSKIP("no /dev/shm");
  struct stat a, b;
  QVERIFY(::stat(QFile::encodeName(local.path()).constData(), &a) == 0);
  QVERIFY(::stat(QFile::encodeName(shm.path()).constData(), &b) == 0);
  if (a.st_dev == b.st_dev) QSKIP("/dev/shm is on the same file system here");

  MakeBundle(local.path() + "/Clock.wdgt");
  const QStringList tree = Tree(local.path() + "/Clock.wdgt");
  QVERIFY(MoveToNewPath(local.path() + "/Clock.wdgt", shm.path() + "/Moved.wdgt").Ok());
  QVERIFY(!QFileInfo::exists(local.path() + "/Clock.wdgt"));
  QCOMPARE(Tree(shm.path() + "/Moved.wdgt"), tree);
  QCOMPARE(Names(shm.path()), QStringList{"Moved.wdgt"});

  // And back, into a taken name: refused before anything is copied.
  Write(local.path() + "/Taken.wdgt/x", "x");
  QCOMPARE(MoveToNewPath(shm.path() + "/Moved.wdgt", local.path() + "/Taken.wdgt").error, EEXIST);
  QCOMPARE(Tree(shm.path() + "/Moved.wdgt"), tree);
  QCOMPARE(Names(local.path() + "/Taken.wdgt"), QStringList{"x"});
}

void TestNewPath::failedMoveAcrossFileSystemsKeepsTheSource() {
  QTemporaryDir local;
  QTemporaryDir shm(QStringLiteral("/dev/shm/pellora-test-XXXXXX"));
  if (!shm.isValid()) QSKIP("no /dev/shm");
  MakeBundle(local.path() + "/Clock.wdgt");
  QVERIFY(::mkfifo(QFile::encodeName(local.path() + "/Clock.wdgt/pipe").constData(), 0600) == 0);
  const QStringList tree = Tree(local.path() + "/Clock.wdgt");
  const NewPathResult r = MoveToNewPath(local.path() + "/Clock.wdgt", shm.path() + "/Moved.wdgt");
  QVERIFY(!r.Ok());
  QCOMPARE(Tree(local.path() + "/Clock.wdgt"), tree);
  QVERIFY(Names(shm.path()).isEmpty());
}

QTEST_MAIN(TestNewPath)
#include "tst_newpath.moc"
