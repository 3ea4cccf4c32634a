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
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/foldercopy.h"
#include "platform/newpath.h"
#include "platform/override.h"
#include "platform/stagingfolder.h"
#include "platform/steps.h"
#include "support/doubles/environment.h"
#include "support/doubles/foldertree.h"
#include "support/doubles/smalldisk.h"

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

// Kills the process by a real signal, as kill -9 would, at a step of a run
// (platform/steps.h), when kill says so.
class KillAtStep : public platform::StepObserver {
 public:
  KillAtStep(platform::Step step, bool kill) : step_(step), kill_(kill) {}
  void At(platform::Step step) override {
    if (kill_ && step == step_) ::raise(SIGKILL);
  }

 private:
  platform::Step step_;
  bool kill_;
};

}  // namespace

class TestNewPath : public QObject {
  Q_OBJECT

 private slots:
  void refusals_data();
  void refusals();
  void copiesWholeEntries_data();
  void copiesWholeEntries();
  void failedCopyLeavesNothing();
  void cancelledCopyLeavesNothing_data();
  void cancelledCopyLeavesNothing();
  void movesAcrossFileSystems();
  void failedMoveAcrossFileSystemsKeepsTheSource();
  void moveThatCannotRemoveItsSourceChangesNothing_data();
  void moveThatCannotRemoveItsSourceChangesNothing();
  void moveAcrossFileSystemsKeepsTimesAndModes();
  void copyOntoAFullDiskSaysSo_data();
  void copyOntoAFullDiskSaysSo();
  void killedCopyIsCleanedByTheNext();
  void moveKilledWhileRemovingItsSource_data();
  void moveKilledWhileRemovingItsSource();
  void unwritableListMovesNothingAcross_data();
  void unwritableListMovesNothingAcross();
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

void TestNewPath::cancelledCopyLeavesNothing_data() {
  QTest::addColumn<bool>("move");  // a move to another file system
  QTest::addColumn<QString>("entry");
  QTest::addColumn<int>("cancelAt");
  QTest::newRow("copy of a bundle, at its first entry") << false << "Clock.wdgt" << 1;
  QTest::newRow("copy of a bundle, half-way") << false << "Clock.wdgt" << 3;
  QTest::newRow("copy of a bundle, at its last entry") << false << "Clock.wdgt" << 5;
  QTest::newRow("copy of a file") << false << "Clock.wdgt/Info.plist" << 1;
  QTest::newRow("move of a bundle to another disk, half-way") << true << "Clock.wdgt" << 3;
}

// A cancel leaves no temporary copy and nothing under the new name; a move
// keeps its source whole.
void TestNewPath::cancelledCopyLeavesNothing() {
  QFETCH(bool, move);
  QFETCH(QString, entry);
  QFETCH(int, cancelAt);
  QTemporaryDir local;
  QTemporaryDir shm(QStringLiteral("/dev/shm/pellora-test-XXXXXX"));
  if (move && !shm.isValid()) QSKIP("no /dev/shm");
  const QString root = local.path();
  MakeBundle(root + "/Clock.wdgt");
  const QStringList before = Tree(root);
  const QString lib = move ? shm.path() : root + "/Lib";
  QDir().mkpath(lib);
  CancelAt cancel(cancelAt);
  const platform::Override<platform::CopyObserver> observe(&cancel);
  platform::CopyControl control;
  const QString source = root + u'/' + entry, dest = lib + "/Copy";
  const NewPathResult r = move ? MoveToNewPath(source, dest, &control) : CopyToNewPath(source, dest, &control);
  QCOMPARE(r.error, ECANCELED);
  QCOMPARE(Names(lib), QStringList());
  if (!move) QDir(lib).removeRecursively();
  QCOMPARE(Tree(root), before);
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

namespace {

// Mode and times of every entry below root (root itself included), by
// relative path; links by their own times.
std::map<QString, QString> Stamps(const QString& root) {
  std::map<QString, QString> out;
  QStringList paths{root};
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  for (const QString& path : paths) {
    struct stat st;
    if (::lstat(platform::EncodePath(path).constData(), &st) != 0) continue;
    out[QDir(root).relativeFilePath(path)] =
        QStringLiteral("%1 a%2.%3 m%4.%5")
            .arg(st.st_mode & 07777, 0, 8)
            .arg(st.st_atim.tv_sec)
            .arg(st.st_atim.tv_nsec)
            .arg(st.st_mtim.tv_sec)
            .arg(st.st_mtim.tv_nsec);
  }
  return out;
}

void SetTimes(const QString& path, time_t atime, time_t mtime) {
  const struct timespec times[2] = {{atime, 111}, {mtime, 222}};
  QVERIFY(::utimensat(AT_FDCWD, platform::EncodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// Sets or clears the immutable flag; false where the file system or the
// rights do not allow it.
bool SetImmutable(const QString& path, bool on) {
  const int fd = ::open(platform::EncodePath(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

// A move to another disk that could copy but not remove its source would
// leave two copies: it is refused before anything is copied, and should the
// removal still fail half-way, the source is made whole again and the copy
// goes.
void TestNewPath::moveThatCannotRemoveItsSourceChangesNothing_data() {
  QTest::addColumn<QString>("obstacle");
  QTest::addColumn<int>("error");
  QTest::newRow("source on a read-only disk") << "read-only disk" << int(EROFS);
  QTest::newRow("file inside that cannot be removed") << "immutable file" << int(EPERM);
}

void TestNewPath::moveThatCannotRemoveItsSourceChangesNothing() {
  QFETCH(QString, obstacle);
  QFETCH(int, error);
  QTemporaryDir dir;
  const QString diskPath = dir.path() + "/disk", lib = dir.path() + "/Lib";
  QVERIFY(QDir().mkpath(diskPath) && QDir().mkpath(lib));
  // Without access times, the test's own reading leaves the times alone.
  SmallDisk disk(diskPath, "1m", true);
  if (!disk.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  const QString source = diskPath + "/Clock.wdgt";
  MakeBundle(source);
  Write(source + "/Deep/Deeper/z.js", "z");
  Write(source + "/Deep/a.js", "a");
  if (obstacle == "immutable file" && !SetImmutable(source + "/Deep/Deeper/z.js", true))
    QSKIP("cannot make a file immutable here");
  if (obstacle == "read-only disk") QVERIFY(disk.setReadOnly(true));
  const QStringList tree = Tree(source);
  const std::map<QString, QString> stamps = Stamps(source);

  const NewPathResult r = MoveToNewPath(source, lib + "/Clock.wdgt");
  if (obstacle == "immutable file") SetImmutable(source + "/Deep/Deeper/z.js", false);
  QCOMPARE(r.error, error);
  QCOMPARE(Tree(source), tree);
  QVERIFY(Names(lib).isEmpty());
  QCOMPARE(Names(diskPath), QStringList{"Clock.wdgt"});
  // What had gone came back as it was, with its times.
  QCOMPARE(Stamps(source), stamps);
}

void TestNewPath::moveAcrossFileSystemsKeepsTimesAndModes() {
  QTemporaryDir dir;
  const QString diskPath = dir.path() + "/disk", otherPath = dir.path() + "/other";
  QVERIFY(QDir().mkpath(diskPath) && QDir().mkpath(otherPath));
  // Two disks without access times: the test's own reading changes none.
  SmallDisk disk(diskPath, "1m", true), other(otherPath, "1m", true);
  if (!disk.valid() || !other.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  const QString source = otherPath + "/Clock.wdgt";
  MakeBundle(source);
  Write(source + "/Images/Old/old.txt", "o");
  QVERIFY(::chmod(platform::EncodePath(source + "/Info.plist").constData(), 0604) == 0);
  QVERIFY(::chmod(platform::EncodePath(source + "/Images/Old/old.txt").constData(), 04751) == 0);
  QVERIFY(::chmod(platform::EncodePath(source + "/Images").constData(), 0705) == 0);
  QVERIFY(::chmod(platform::EncodePath(source + "/Images/Old").constData(), 0555) == 0);
  QVERIFY(::chmod(platform::EncodePath(source).constData(), 0750) == 0);
  // Times long past, each its own, folders and links too, set innermost first.
  time_t t = 1000000000;
  for (const QString rel : {"Images/Old/old.txt", "Images/Old", "Images/Default.png", "Images", "Info.plist",
                             ".hidden", "Link.plist", ""}) {
    t += 1000;
    SetTimes(rel.isEmpty() ? source : source + '/' + rel, t, t + 500000);
  }
  const std::map<QString, QString> stamps = Stamps(source);
  const QStringList tree = Tree(source);

  QVERIFY(MoveToNewPath(source, diskPath + "/Clock.wdgt").Ok());
  QVERIFY(!QFileInfo::exists(source));
  QCOMPARE(Tree(diskPath + "/Clock.wdgt"), tree);
  QCOMPARE(Stamps(diskPath + "/Clock.wdgt"), stamps);
}

// A copy or a move to another disk that fails there gives the copy's own
// error, as the system said it, never a general one, and leaves nothing.
void TestNewPath::copyOntoAFullDiskSaysSo_data() {
  QTest::addColumn<bool>("move");
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<int>("error");
  QTest::newRow("copy onto a full disk") << false << false << int(ENOSPC);
  QTest::newRow("move onto a full disk") << true << false << int(ENOSPC);
  QTest::newRow("move onto a read-only disk") << true << true << int(EROFS);
}

void TestNewPath::copyOntoAFullDiskSaysSo() {
  QFETCH(bool, move);
  QFETCH(bool, readOnly);
  QFETCH(int, error);
  QTemporaryDir dir;
  const QString diskPath = dir.path() + "/disk";
  QVERIFY(QDir().mkpath(diskPath));
  SmallDisk disk(diskPath, "256k");
  if (!disk.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  const QString source = dir.path() + "/Clock.wdgt";
  MakeBundle(source);
  const QStringList tree = Tree(source);
  disk.fill();
  if (readOnly) QVERIFY(disk.setReadOnly(true));

  const NewPathResult r = move ? MoveToNewPath(source, diskPath + "/Moved.wdgt")
                               : CopyToNewPath(source, diskPath + "/Moved.wdgt");
  QCOMPARE(r.error, error);
  QCOMPARE(Tree(source), tree);
  QCOMPARE(Names(diskPath), QStringList{"filler"});
}

void TestNewPath::killedCopyIsCleanedByTheNext() {
  // A copy or move that was killed leaves its half-built tree beside the
  // destination, listed as a new copy: the next one there takes it away. A
  // hidden folder that no list accounts for goes to the Trash instead.
  TestEnvironment env;
  const QString root = env.root();
  MakeBundle(root + "/Clock.wdgt");
  Write(root + "/Lib/.pellora-new-00112233445566aa.tmp/Info.plist", "half");
  Write(root + "/Lib/.pellora-new-00112233445566bb/Info.plist", "unlisted");
  Write(root + "/Lib/Keep.wdgt/Info.plist", "k");
  QCOMPARE(platform::RememberPending(root + "/Lib/.pellora-new-00112233445566aa.tmp"), 0);
  QCOMPARE(platform::ListFolderNames(root + "/Lib"), QStringList{"Keep.wdgt"});
  QVERIFY(CopyToNewPath(root + "/Clock.wdgt", root + "/Lib/Copy.wdgt").Ok());
  QCOMPARE(Names(root + "/Lib"), (QStringList{"Copy.wdgt", "Keep.wdgt"}));
  const QString trash = env.home() + "/.local/share/Trash/files";
  QCOMPARE(Names(trash), QStringList{".pellora-new-00112233445566bb"});
  QFile kept(trash + "/.pellora-new-00112233445566bb/Info.plist");
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), QByteArray("unlisted"));
}

// A move across file systems is killed just as its copy is complete, while
// the source is being removed: under its name the source is whole or gone,
// never half-removed, and what is left of it is a hidden leftover whose
// removal the next start finishes.
void TestNewPath::moveKilledWhileRemovingItsSource_data() {
  QTest::addColumn<bool>("atStep");  // killed as the source starts to go, else as soon as the copy has its name
  QTest::newRow("killed the moment the copy has its name") << false;
  QTest::newRow("killed as the source, stepped aside, starts to go") << true;
}

void TestNewPath::moveKilledWhileRemovingItsSource() {
  QFETCH(bool, atStep);
  QTemporaryDir local;
  QTemporaryDir shm(QStringLiteral("/dev/shm/pellora-test-XXXXXX"));
  if (!shm.isValid()) QSKIP("no /dev/shm");
  struct stat a, b;
  QVERIFY(::stat(QFile::encodeName(local.path()).constData(), &a) == 0);
  QVERIFY(::stat(QFile::encodeName(shm.path()).constData(), &b) == 0);
  if (a.st_dev == b.st_dev) QSKIP("/dev/shm is on the same file system here");
  // The list of folders under way and the Trash of this test's own.
  QTemporaryDir home;
  const QByteArray oldState = qgetenv("XDG_STATE_HOME"), oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + "/state"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
  struct Restore {
    QByteArray state, data;
    ~Restore() {
      qputenv("XDG_STATE_HOME", state);
      qputenv("XDG_DATA_HOME", data);
    }
  } restore{oldState, oldData};
  const QString source = local.path() + "/Huge.wdgt", dest = shm.path() + "/Huge.wdgt";
  MakeBundle(source);
  for (int i = 0; i < 3000; ++i) Write(source + QStringLiteral("/data/%1.dat").arg(i), "d");
  const QStringList tree = Tree(source);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    KillAtStep step(platform::Step::SourceAside, atStep);
    const platform::Override<platform::StepObserver> stepInEffect(&step);
    ::_exit(MoveToNewPath(source, dest).Ok() ? 0 : 1);
  }
  QVERIFY(pid > 0);
  struct stat st;
  int status = 0;
  if (!atStep) {
    // Killed the moment the copy has its name.
    while (::lstat(QFile::encodeName(dest).constData(), &st) != 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
    }
    ::kill(pid, SIGKILL);
  }
  ::waitpid(pid, &status, 0);
  if (atStep) {
    QVERIFY2(WIFSIGNALED(status), "the move was not killed where the row says");
    QCOMPARE(Names(local.path()).filter(".pellora-new-").size(), 1);
  }

  QCOMPARE(Tree(dest), tree);
  if (QFileInfo::exists(source)) QCOMPARE(Tree(source), tree);
  // A library's clean-up leaves what the list notes as the source on its way
  // out; the start's finishes its removal, since its copy is whole at dest:
  // nothing of it reaches the Trash.
  platform::RemoveLeftovers(local.path());
  platform::RemovePendingLeftovers();
  QVERIFY(Names(local.path()).isEmpty() || Names(local.path()) == QStringList{"Huge.wdgt"});
  if (QFileInfo::exists(source)) QCOMPARE(Tree(source), tree);
  QCOMPARE(Names(home.path() + "/data/Trash/files"), QStringList());
  QCOMPARE(Tree(dest), tree);
}

// With the list of folders under way unwritable (its folder below a file),
// a move to another file system, whose source must leave its name before it
// goes, moves nothing and says why, naming the state folder; a copy, which
// replaces nothing, goes on.
void TestNewPath::unwritableListMovesNothingAcross_data() {
  QTest::addColumn<bool>("move");
  QTest::addColumn<QString>("source");
  QTest::newRow("move of a bundle") << true << "Clock.wdgt";
  QTest::newRow("move of a file") << true << "file";
  QTest::newRow("copy of a bundle") << false << "Clock.wdgt";
}

void TestNewPath::unwritableListMovesNothingAcross() {
  QFETCH(bool, move);
  QFETCH(QString, source);
  QTemporaryDir local;
  QTemporaryDir shm(QStringLiteral("/dev/shm/pellora-test-XXXXXX"));
  if (!shm.isValid()) QSKIP("no /dev/shm");
  struct stat a, b;
  QVERIFY(::stat(QFile::encodeName(local.path()).constData(), &a) == 0);
  QVERIFY(::stat(QFile::encodeName(shm.path()).constData(), &b) == 0);
  if (a.st_dev == b.st_dev) QSKIP("/dev/shm is on the same file system here");
  MakeBundle(local.path() + "/Clock.wdgt");
  Write(local.path() + "/file", "f");
  Write(local.path() + "/afile", "a file");
  const QByteArray oldState = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", QFile::encodeName(local.path() + "/afile/state"));
  const QStringList before = Tree(local.path());
  const QString from = local.path() + u'/' + source, to = shm.path() + u'/' + source;

  const NewPathResult r = move ? MoveToNewPath(from, to) : CopyToNewPath(from, to);
  const QString text = r.Text();
  qputenv("XDG_STATE_HOME", oldState);
  QCOMPARE(Tree(local.path()), before);
  if (!move) {
    QVERIFY(r.Ok());
    QCOMPARE(Tree(to), Tree(from));
    return;
  }
  QVERIFY(r.inList);
  QCOMPARE(r.error, ENOTDIR);
  QCOMPARE(text, "The state folder \"" + local.path() +
                         "/afile/state/pellora\" cannot be written (a file has the folder's name), so nothing was moved.");
  QCOMPARE(Names(shm.path()), QStringList());
}

QTEST_MAIN(TestNewPath)
#include "tst_newpath.moc"
