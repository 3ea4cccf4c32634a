// What killed operations leave behind and what a running one holds: the
// clean-up takes only what nobody holds, also against a writer in another
// process; and a folder copy built in a staging folder is put in place whole
// or not at all, also when the copying process is killed half-way.
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/moveaway.h"
#include "platform/override.h"
#include "platform/pendinglist.h"
#include "platform/stagingfolder.h"
#include "platform/steps.h"
#include "support/doubles/environment.h"
#include "support/doubles/foldertree.h"
#include "support/doubles/otherholder.h"
#include "support/doubles/smalldisk.h"

namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool Exists(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int LinkCount(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_nlink) : 0;
}

// How a copy ends.
enum class Ending { Finished, Failed, Killed, Cancelled };

Ending CopyWholeCancelled(const QString& source, const QString& dest, int at) {
  CancelAt cancel(at);
  const platform::Override<platform::CopyObserver> observe(&cancel);
  platform::CopyControl control;
  const platform::FolderCopyResult result = platform::CopyFolderWhole(source, dest, &control);
  return result.cancelled ? Ending::Cancelled : result.Ok() ? Ending::Finished : Ending::Failed;
}

// Runs CopyFolderWhole in a child. With limit, writing past that many bytes
// in one file fails (Failed) or, with kill, kills the child by a signal
// half-way through, as kill -9 would (nothing of its own runs after).
Ending CopyWholeInChild(const QString& source, const QString& dest, rlim_t limit, bool kill) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
    const struct rlimit size{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(3);
    ::_exit(platform::CopyFolderWhole(source, dest).Ok() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return Ending::Failed;
  if (WIFSIGNALED(status)) return Ending::Killed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::Finished : Ending::Failed;
}

// Kills the process by a real signal, as kill -9 would, right after the
// swap of the new copy into its name, or right after the old copy went to
// the Trash.
class KillingMover : public platform::Mover {
 public:
  bool killAfterSwap = false;
  bool killAfterTrash = false;
  QString SwapIntoPlace(const QString& staging, const QString& dest, platform::OldCopy old, bool* swapped,
                        int* listError) override {
    const QString oldAt = Mover::SwapIntoPlace(staging, dest, old, swapped, listError);
    if (killAfterSwap) ::raise(SIGKILL);
    return oldAt;
  }
  bool MoveToTrash(const QString& path, QString* trashedAt, const QString& recordAs) override {
    const bool moved = Mover::MoveToTrash(path, trashedAt, recordAs);
    if (killAfterTrash) ::raise(SIGKILL);
    return moved;
  }
};

// Kills the process by a real signal at a step of a run (see
// platform/steps.h), when kill says so.
class KillAt : public platform::StepObserver {
 public:
  KillAt(platform::Step step, bool kill) : step_(step), kill_(kill) {}
  void At(platform::Step step) override {
    if (kill_ && step == step_) ::raise(SIGKILL);
  }

 private:
  platform::Step step_;
  bool kill_;
};

}  // namespace

class TestStagingFolder : public QObject {
  Q_OBJECT

 private slots:
  void leftovers_data();
  void leftovers();
  void writerInAnotherProcessKeepsItsTemporary();
  void copyWhole_data();
  void copyWhole();
  void copyWholeRefusesALinkInItsPlace();
  void copyWholeKeepsAFileInItsPlace();
  void copyWholeOfAFolderThatChanges_data();
  void copyWholeOfAFolderThatChanges();
  void copyWholeLinksWhatOnlyTheOldCopyHas();
  void pendingFoldersOfTwoProcesses();
  void pendingListReadsBackEveryLine_data();
  void pendingListReadsBackEveryLine();
  void pendingListIsNeverUsedThroughALink_data();
  void pendingListIsNeverUsedThroughALink();
  void killedCopyOverAnOldCopy_data();
  void killedCopyOverAnOldCopy();
  void killedBetweenTheRenamesOfAStepAside_data();
  void killedBetweenTheRenamesOfAStepAside();
  void killedWhileMovingToTheTrash_data();
  void killedWhileMovingToTheTrash();
  void unwritableListReplacesNothing_data();
  void unwritableListReplacesNothing();
};

// One leftover in a library-like tree, cleaned to a given depth: what is
// proven this program's half-written work goes, a hidden folder that
// nothing accounts for goes to the Trash (removed only when empty), and
// what someone holds stays.
void TestStagingFolder::leftovers_data() {
  QTest::addColumn<QString>("where");  // folder below the root
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("holder");  // nobody, this process, another process
  QTest::addColumn<int>("depth");
  QTest::addColumn<QString>("fate");  // "stays", "removed" or "trashed"
  const int whole = platform::kWholeTree;
  QTest::newRow("temporary file, unheld") << "" << "file" << "nobody" << 0 << "removed";
  QTest::newRow("temporary file, held here") << "" << "file" << "here" << 0 << "stays";
  QTest::newRow("temporary file, held by another process") << "" << "file" << "other" << 0 << "stays";
  QTest::newRow("temporary link") << "" << "link" << "nobody" << 0 << "removed";
  QTest::newRow("staging folder, unheld, on no list") << "" << "staging" << "nobody" << 0 << "trashed";
  QTest::newRow("staging folder, unheld, listed as a new copy") << "" << "listed staging" << "nobody" << 0
                                                                 << "removed";
  QTest::newRow("empty staging folder, on no list") << "" << "empty staging" << "nobody" << 0 << "removed";
  QTest::newRow("staging folder, held by another process") << "" << "staging" << "other" << 0 << "stays";
  QTest::newRow("new-path copy, unheld, on no list") << "" << "newpath" << "nobody" << 0 << "trashed";
  QTest::newRow("new-path copy, held here") << "" << "newpath" << "here" << 0 << "stays";
  QTest::newRow("in a bundle, within reach") << "/A.wdgt/Images" << "file" << "nobody" << 2 << "removed";
  QTest::newRow("in a bundle, held by another process") << "/A.wdgt/Images" << "file" << "other" << 2 << "stays";
  QTest::newRow("staging folder in a bundle, on no list") << "/A.wdgt" << "staging" << "nobody" << 2 << "trashed";
  QTest::newRow("in a bundle, below the reach") << "/A.wdgt/Images/deep" << "file" << "nobody" << 2 << "stays";
  QTest::newRow("a bundle's whole tree") << "/A.wdgt/Images/deep" << "file" << "nobody" << whole << "removed";
  QTest::newRow("a user's file of a like name") << "" << "alike" << "nobody" << whole << "stays";
  QTest::newRow("a user's folder of a copy's name") << "" << "folder" << "nobody" << whole << "stays";
}

void TestStagingFolder::leftovers() {
  QFETCH(QString, where);
  QFETCH(QString, kind);
  QFETCH(QString, holder);
  QFETCH(int, depth);
  QFETCH(QString, fate);
  TestEnvironment env;
  const QString root = env.makeFolder(env.root() + "/Library/Widgets");
  env.writeFile(root + "/A.wdgt/Images/deep/keep.png", "png");
  env.writeFile(root + "/A.wdgt/index.html", "page");
  const QString folder = env.makeFolder(root + where);
  QString path;
  if (kind == "file") {
    path = env.writeFile(folder + "/.pellora-0123456789abcdef.tmp", "half");
  } else if (kind == "link") {
    path = folder + "/.pellora-00000000000000aa.tmp";
    QVERIFY(QFile::link("index.html", path));
  } else if (kind.endsWith("staging")) {
    path = folder + "/.pellora-new-00112233445566aa";
    if (kind == "empty staging") env.makeFolder(path);
    else env.writeFile(path + "/Images/half.png", "half");
    if (kind == "listed staging") QCOMPARE(platform::RememberPending(path), 0);
  } else if (kind == "newpath") {
    path = folder + "/.pellora-new-00112233445566bb.tmp";
    env.writeFile(path + "/Info.plist", "half");
  } else if (kind == "alike") {
    path = env.writeFile(folder + "/.pellora-notmine.tmp", "mine");
  } else {
    path = env.makeFolder(folder + "/.pellora-0123456789abcdef.tmp");
  }
  const QStringList before = FolderTree(root);
  const QStringList leftover = FolderTree(path);

  int held = -1;
  std::unique_ptr<OtherProcessHold> other;
  if (holder == "here") QVERIFY((held = platform::HoldTemporary(path)) >= 0);
  if (holder == "other") {
    other = std::make_unique<OtherProcessHold>(path);
    QVERIFY(other->holds());
  }
  platform::RemoveLeftovers(root, depth);
  if (held >= 0) ::close(held);
  other.reset();

  QCOMPARE(Exists(path), fate == "stays");
  // Nothing else changed.
  QStringList expected = before;
  if (fate != "stays") {
    const QString rel = path.mid(root.size());
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [&](const QString& line) { return line.startsWith(rel); }),
                   expected.end());
  }
  QCOMPARE(FolderTree(root), expected);
  const QString trash = env.home() + "/.local/share/Trash/files";
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  QCOMPARE(Entries(trash), fate == "trashed" ? QStringList{name} : QStringList());
  if (fate == "trashed") QCOMPARE(FolderTree(trash + u'/' + name), leftover);
}

// A save in a second process is under way while this one cleans the
// folder: its temporary file stays, and its save completes.
void TestStagingFolder::writerInAnotherProcessKeepsItsTemporary() {
  TestEnvironment env;
  const QString folder = env.makeFolder(env.root() + "/Sandbox/Big.wdgt");
  const QString target = env.writeFile(folder + "/big.js", "old");
  int ready[2], go[2];
  QVERIFY(::pipe(ready) == 0 && ::pipe(go) == 0);
  const QByteArray content(4 * 1024 * 1024, 'n');
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    platform::FileWriter writer(target);
    char c = writer.Open() && writer.Write(content) ? 'y' : 'n';
    // Commits on the parent's word; its end closing (a failed check) cancels.
    if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(2);
    ::_exit(writer.Commit() ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  int status = -1;
  const auto finish = [&](bool commit) {
    if (commit && ::write(go[1], "g", 1) != 1) return;
    ::close(go[1]);
    ::close(ready[0]);
    if (::waitpid(pid, &status, 0) != pid) status = -1;
  };
  struct Finally {
    std::function<void()> f;
    ~Finally() { if (f) f(); }
  } cancel{[&] { finish(false); }};
  char c = 0;
  QVERIFY(::read(ready[0], &c, 1) == 1 && c == 'y');
  QStringList temporaries = Entries(folder).filter(".pellora-");
  QCOMPARE(temporaries.size(), 1);

  platform::RemoveLeftovers(env.root() + "/Sandbox", platform::kWholeTree);
  QCOMPARE(Entries(folder).filter(".pellora-"), temporaries);
  cancel.f = nullptr;
  finish(true);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);
  QCOMPARE(Read(target), content);
  QCOMPARE(Entries(folder), QStringList{"big.js"});
}

void TestStagingFolder::copyWhole_data() {
  QTest::addColumn<bool>("previous");  // an older copy is at the destination
  QTest::addColumn<QString>("how");    // finish, fail or be killed half-way
  QTest::newRow("new copy") << false << "finish";
  QTest::newRow("over an older copy: merged") << true << "finish";
  QTest::newRow("new copy fails half-way") << false << "fail";
  QTest::newRow("over an older copy, fails half-way") << true << "fail";
  QTest::newRow("new copy killed half-way") << false << "kill";
  QTest::newRow("over an older copy, killed half-way") << true << "kill";
  QTest::newRow("new copy cancelled half-way") << false << "cancel";
  QTest::newRow("over an older copy, cancelled half-way") << true << "cancel";
}

void TestStagingFolder::copyWhole() {
  QFETCH(bool, previous);
  QFETCH(QString, how);
  TestEnvironment env;
  const QString source = env.root() + "/Widgets/Huge.wdgt";
  for (int i = 0; i < 20; ++i) env.writeFile(source + QStringLiteral("/data/%1.dat").arg(i, 3, 10, QChar(u'0')), "d");
  env.writeFile(source + "/index.html", "new page");
  // The file that a full disk stops, or that the killing signal meets.
  env.writeFile(source + "/data/zz-big.bin", QByteArray(256 * 1024, 'b'));
  const QString sandbox = env.makeFolder(env.root() + "/Sandbox");
  const QString dest = sandbox + "/Huge.wdgt";
  if (previous) {
    env.writeFile(dest + "/index.html", "old page");
    env.writeFile(dest + "/mine.js", "edited in the sandbox");
    env.writeFile(dest + "/data/000.dat", "old");
  }
  const QStringList before = FolderTree(dest);
  const QStringList expectedAfter = [&] {
    QStringList lines = FolderTree(source);
    if (previous) lines << "/mine.js = edited in the sandbox";
    lines.sort();
    return lines;
  }();

  const Ending ending = how == "cancel" ? CopyWholeCancelled(source, dest, 10)
                                        : CopyWholeInChild(source, dest, how == "finish" ? RLIM_INFINITY : 64 * 1024,
                                                           how == "kill");
  QCOMPARE(ending, how == "finish"   ? Ending::Finished
                   : how == "fail"   ? Ending::Failed
                   : how == "cancel" ? Ending::Cancelled
                                     : Ending::Killed);
  if (how == "finish") {
    QCOMPARE(FolderTree(dest), expectedAfter);
    QCOMPARE(Entries(sandbox), QStringList{"Huge.wdgt"});
    return;
  }
  // Under the real name: the older copy as it was, or nothing at all.
  QCOMPARE(Exists(dest), previous);
  QCOMPARE(FolderTree(dest), before);
  QCOMPARE(platform::ListFolderNames(sandbox), previous ? QStringList{"Huge.wdgt"} : QStringList{});
  if (how == "fail" || how == "cancel") {
    QCOMPARE(Entries(sandbox), platform::ListFolderNames(sandbox));
    return;
  }
  // A killed copy leaves its staging folder, which the next clean-up takes.
  const QStringList staged = Entries(sandbox).filter(".pellora-new-");
  QCOMPARE(staged.size(), 1);
  QVERIFY(!Entries(sandbox + u'/' + staged.first()).isEmpty());
  platform::RemoveLeftovers(sandbox);
  QCOMPARE(Entries(sandbox), platform::ListFolderNames(sandbox));
  QCOMPARE(FolderTree(dest), before);
}

void TestStagingFolder::copyWholeRefusesALinkInItsPlace() {
  TestEnvironment env;
  env.writeFile(env.root() + "/Widgets/A.wdgt/index.html", "page");
  const QString outside = env.makeFolder(env.root() + "/outside");
  const QString sandbox = env.makeFolder(env.root() + "/Sandbox");
  QVERIFY(QFile::link(outside, sandbox + "/A.wdgt"));
  QVERIFY(platform::CopyFolderWhole(env.root() + "/Widgets/A.wdgt", sandbox + "/A.wdgt").refused);
  QVERIFY(QFileInfo(sandbox + "/A.wdgt").isSymLink());
  QCOMPARE(Entries(outside), QStringList());
  QCOMPARE(Entries(sandbox), QStringList{"A.wdgt"});
}

// The failure names its cause: the errno left by some earlier call would not.
void TestStagingFolder::copyWholeKeepsAFileInItsPlace() {
  TestEnvironment env;
  env.writeFile(env.root() + "/Widgets/A.wdgt/index.html", "page");
  const QString sandbox = env.makeFolder(env.root() + "/Sandbox");
  env.writeFile(sandbox + "/A.wdgt", "a file");
  errno = ENOENT;
  const platform::FolderCopyResult result =
      platform::CopyFolderWhole(env.root() + "/Widgets/A.wdgt", sandbox + "/A.wdgt");
  QVERIFY(!result.Ok());
  QCOMPARE(result.error, ENOTDIR);
  QCOMPARE(Read(sandbox + "/A.wdgt"), QByteArray("a file"));
  QCOMPARE(Entries(sandbox), QStringList{"A.wdgt"});
}

// Another program puts a new copy in the place of the source or of the
// older copy half-way (a Load or Save of a second Pellora), or takes the
// source away: nothing read from a mix is put in place.
void TestStagingFolder::copyWholeOfAFolderThatChanges_data() {
  QTest::addColumn<bool>("previous");  // an older copy is at the destination
  QTest::addColumn<QString>("changes");
  QTest::newRow("new copy, the source replaced") << false << "source replaced";
  QTest::newRow("new copy, the source removed") << false << "source removed";
  QTest::newRow("over an older copy, the source replaced") << true << "source replaced";
  QTest::newRow("over an older copy, the source removed") << true << "source removed";
  QTest::newRow("over an older copy that is replaced") << true << "old copy replaced";
}

void TestStagingFolder::copyWholeOfAFolderThatChanges() {
  QFETCH(bool, previous);
  QFETCH(QString, changes);
  TestEnvironment env;
  const QString source = env.root() + "/Sandbox/Huge.wdgt";
  for (int i = 0; i < 30; ++i)
    env.writeFile(source + QStringLiteral("/data/%1.dat").arg(i, 3, 10, QChar(u'0')), "v2");
  const QString other = env.root() + "/Other/Huge.wdgt";
  for (int i = 0; i < 30; ++i)
    env.writeFile(other + QStringLiteral("/data/%1.dat").arg(i, 3, 10, QChar(u'0')), "v3");
  const QString library = env.makeFolder(env.root() + "/Widgets");
  const QString dest = library + "/Huge.wdgt";
  if (previous) {
    for (int i = 0; i < 30; ++i)
      env.writeFile(dest + QStringLiteral("/data/%1.dat").arg(i, 3, 10, QChar(u'0')), "v1");
    env.writeFile(dest + "/mine.js", "only installed");
  }
  const QStringList otherTree = FolderTree(other);
  const QStringList before = FolderTree(dest);

  ReplaceAt replace(12, changes == "old copy replaced" ? dest : source,
                    changes.endsWith("replaced") ? other : QString());
  const platform::Override<platform::CopyObserver> observe(&replace);
  platform::CopyControl control;
  const platform::FolderCopyResult result = platform::CopyFolderWhole(source, dest, &control);
  QVERIFY(replace.done);
  QVERIFY(!result.Ok());
  QVERIFY(result.changedMeanwhile);
  QVERIFY(!result.cancelled);
  // The destination is what stood there last: the older copy, nothing, or
  // the other program's new copy; no staging folder is left beside it.
  QCOMPARE(FolderTree(dest), changes == "old copy replaced" ? otherTree : before);
  QCOMPARE(Entries(library).filter(".pellora-"), QStringList());
}

// What only the older copy has is kept by a second name, not a copy of its
// bytes; the older copy itself is gone.
void TestStagingFolder::copyWholeLinksWhatOnlyTheOldCopyHas() {
  TestEnvironment env;
  const QString source = env.root() + "/Sandbox/A.wdgt";
  env.writeFile(source + "/index.html", "new page");
  const QString dest = env.root() + "/Widgets/A.wdgt";
  env.writeFile(dest + "/index.html", "old page");
  const QString kept = env.writeFile(dest + "/Images/kept.png", "kept");
  struct stat was;
  QVERIFY(::lstat(QFile::encodeName(kept).constData(), &was) == 0);
  QVERIFY(platform::CopyFolderWhole(source, dest).Ok());
  struct stat now;
  QVERIFY(::lstat(QFile::encodeName(kept).constData(), &now) == 0);
  QCOMPARE(now.st_ino, was.st_ino);
  QCOMPARE(now.st_nlink, nlink_t(1));
  QCOMPARE(Read(dest + "/index.html"), QByteArray("new page"));
  QCOMPARE(Entries(env.root() + "/Widgets"), QStringList{"A.wdgt"});
}

// Two processes note their hidden folders in the one list at the same
// time: none is lost, so a later start finds every one that nobody holds,
// and leaves the one a running copy holds.
void TestStagingFolder::pendingFoldersOfTwoProcesses() {
  TestEnvironment env;
  const QString place = env.makeFolder(env.root() + "/Desktop");
  QStringList folders[2];
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 40; ++i)
      folders[p] << env.makeFolder(place + QStringLiteral("/.pellora-new-%1%2").arg(p + 1, 2, 10, QChar(u'0')).arg(i, 14, 10, QChar(u'0')));
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = ::fork();
    if (pids[p] == 0) {
      for (const QString& folder : folders[p]) platform::RememberPending(folder);
      ::_exit(0);
    }
    QVERIFY(pids[p] > 0);
  }
  for (const pid_t pid : pids) {
    int status = -1;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const QString held = folders[1].takeLast();
  const OtherProcessHold other(held);
  QVERIFY(other.holds());
  platform::RemovePendingLeftovers();
  QCOMPARE(Entries(place), QStringList{held.mid(place.size() + 1)});
}

// Every kind of entry the list notes is read back as it was noted, whatever
// bytes its paths hold, also after a later write of the list; an entry
// whose line could not be read back is refused with EINVAL instead of
// written, and the list stays as it was.
void TestStagingFolder::pendingListReadsBackEveryLine_data() {
  QTest::addColumn<QString>("kind");  // "new", "old for the Trash", "old to go", "moved" or "info"
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("real");
  QTest::addColumn<bool>("born");  // the file system records birth times
  QTest::addColumn<int>("error");  // what noting it gives
  const QString widgets = "/home/u/Library/Widgets/";
  const QString hidden = ".pellora-new-0123456789abcdef";
  const QString info = "/home/u/.local/share/Trash/info/Clock.wdgt.trashinfo";
  QTest::newRow("a new copy") << "new" << widgets + hidden << "" << true << 0;
  QTest::newRow("a new copy on a disk without birth times") << "new" << widgets + hidden << "" << false << 0;
  QTest::newRow("an old copy for the Trash") << "old for the Trash" << widgets + hidden << widgets + "Clock.wdgt"
                                             << true << 0;
  QTest::newRow("an old copy to go") << "old to go" << widgets + hidden << widgets + "Clock.wdgt" << true << 0;
  QTest::newRow("a source moved to another disk") << "moved" << widgets + hidden << widgets + "Clock.wdgt" << true
                                                  << 0;
  QTest::newRow("an info file recording an absolute path") << "info" << info << widgets + "Clock.wdgt" << true << 0;
  QTest::newRow("an info file of a disk's own Trash, recording a path relative to its top")
      << "info" << "/media/disk/.Trash-0/info/Clock.wdgt.trashinfo" << "Widgets_Sandbox/Clock.wdgt" << true << 0;
  QTest::newRow("names with blanks") << "old for the Trash" << "/home/u/My Widgets/" + hidden
                                     << "/home/u/My Widgets/Clock Face.wdgt" << true << 0;
  QTest::newRow("names with bytes that are not UTF-8")
      << "old to go" << platform::DecodePath("/home/u/Caf\xe9/" + hidden.toLatin1())
      << platform::DecodePath("/home/u/Caf\xe9/Horloge \xff.wdgt") << true << 0;
  QTest::newRow("names with a line end") << "info" << "/home/u/.local/share/Trash/info/Two\nLines.wdgt.trashinfo"
                                         << "/home/u/Library/Widgets_Sandbox/Two\nLines.wdgt" << true << 0;
  QTest::newRow("a folder named relative to the current folder") << "new" << "Widgets/" + hidden << "" << true << 0;
  QTest::newRow("an old copy whose real name lies in another folder")
      << "old for the Trash" << widgets + hidden << "/home/u/Documents/Clock.wdgt" << true << EINVAL;
}

void TestStagingFolder::pendingListReadsBackEveryLine() {
  QFETCH(QString, kind);
  QFETCH(QString, path);
  QFETCH(QString, real);
  QFETCH(bool, born);
  QFETCH(int, error);
  TestEnvironment env;
  using platform::PendingEntry;
  PendingEntry entry;
  entry.kind = kind == "new" ? PendingEntry::Kind::New : kind == "info" ? PendingEntry::Kind::Info
                                                                        : PendingEntry::Kind::Old;
  if (kind != "info") entry.identity = platform::EntryIdentity{2049, 1234567, born, born ? 1790000000 : 0, born ? 123456789u : 0u};
  entry.path = path;
  entry.real = real;
  if (kind == "old to go") entry.old = platform::OldCopy::Remove;
  if (kind == "moved") entry.old = platform::OldCopy::Moved;
  // One entry already on the list, which a later write must keep too.
  const PendingEntry other{PendingEntry::Kind::New, {2049, 42, true, 1790000001, 5}, "/home/u/" + QString(".pellora-new-00000000000000aa"),
                           QString()};
  QCOMPARE(platform::AddPending(other), 0);
  QCOMPARE(platform::AddPending(entry), error);
  if (error != 0) {
    QCOMPARE(platform::ReadPendingList(), QList<PendingEntry>{other});
    return;
  }
  // A relative path is the one below the current folder.
  PendingEntry expected = entry;
  if (!path.startsWith(u'/')) expected.path = QDir::currentPath() + u'/' + path;
  QCOMPARE(platform::ReadPendingList(), (QList<PendingEntry>{other, expected}));
  platform::DropPending(other.path);
  QCOMPARE(platform::ReadPendingList(), QList<PendingEntry>{expected});
  platform::DropPending(path);
  QVERIFY(!Exists(env.home() + "/.local/state/pellora/pending-folders"));
}

// The list, or the state folder that holds it, is a symbolic link: the
// list is neither read nor written through it, and noting an entry fails
// with the error, which a message words plainly.
void TestStagingFolder::pendingListIsNeverUsedThroughALink_data() {
  QTest::addColumn<QString>("link");
  QTest::newRow("the list") << "list";
  QTest::newRow("the state folder") << "folder";
}

void TestStagingFolder::pendingListIsNeverUsedThroughALink() {
  QFETCH(QString, link);
  TestEnvironment env;
  const QString state = env.home() + "/.local/state/pellora";
  const QString elsewhere = env.makeFolder(env.root() + "/elsewhere");
  const QString folder = env.makeFolder(env.root() + "/Widgets/.pellora-new-0123456789abcdef");
  QCOMPARE(platform::RememberPending(folder), 0);
  const QString listed = state + "/pending-folders";
  QVERIFY(QFile::rename(listed, elsewhere + "/pending-folders"));
  const QByteArray text = Read(elsewhere + "/pending-folders");
  if (link == "list") {
    QVERIFY(QFile::link(elsewhere + "/pending-folders", listed));
  } else {
    QVERIFY(QDir(state).removeRecursively());
    QVERIFY(QFile::link(elsewhere, state));
  }
  QCOMPARE(platform::ReadPendingList(), QList<platform::PendingEntry>());
  QCOMPARE(platform::RememberPending(env.makeFolder(env.root() + "/Widgets/.pellora-new-00000000000000bb")), ELOOP);
  QVERIFY(platform::PendingListProblem(ELOOP).contains("symbolic link"));
  platform::RemovePendingLeftovers();
  QVERIFY(Exists(folder));
  QVERIFY(QFileInfo(link == "list" ? listed : state).isSymLink());
  QCOMPARE(Read(elsewhere + "/pending-folders"), text);
}

// A copy over an older one killed between its steps: the name holds one
// whole copy, whatever clean-up runs first. Once the old copy was swapped
// out, the next start finishes what was to become of it: one for the Trash
// reaches it (recorded under its real name, relative to the top of its disk
// in a per-disk Trash), one to go is removed, also when its removal was
// half done, and never lands in the Trash sharing a file (the one only it
// had, linked into the new copy) with the live copy. Killed before the
// swap, the new copy that never took the name goes, and the Trash gets
// nothing.
void TestStagingFolder::killedCopyOverAnOldCopy_data() {
  QTest::addColumn<bool>("toTrash");
  QTest::addColumn<QString>("killAt");  // "exchange", "swap", "removal", "trash info" or "trash"
  QTest::addColumn<bool>("ownDisk");    // the sandbox is on a disk of its own
  QTest::addColumn<QString>("named");   // what the real name holds after the next start
  QTest::addColumn<bool>("trashed");    // the old copy is in the Trash
  QTest::newRow("for the Trash, killed at the exchange") << true << "exchange" << false << "old" << false;
  QTest::newRow("for the Trash, killed after the swap") << true << "swap" << false << "new" << true;
  QTest::newRow("for the Trash, killed while the Trash takes it") << true << "trash info" << false << "new" << true;
  QTest::newRow("for the Trash, killed after the Trash took it") << true << "trash" << false << "new" << true;
  QTest::newRow("for the Trash, own disk, killed after the swap") << true << "swap" << true << "new" << true;
  QTest::newRow("for the Trash, own disk, killed while the Trash takes it")
      << true << "trash info" << true << "new" << true;
  QTest::newRow("to go, killed at the exchange") << false << "exchange" << false << "old" << false;
  QTest::newRow("to go, killed after the swap") << false << "swap" << false << "new" << false;
  QTest::newRow("to go, killed half-way through its removal") << false << "removal" << false << "new" << false;
}

void TestStagingFolder::killedCopyOverAnOldCopy() {
  QFETCH(bool, toTrash);
  QFETCH(QString, killAt);
  QFETCH(bool, ownDisk);
  QFETCH(QString, named);
  QFETCH(bool, trashed);
  TestEnvironment env;
  const QString source = env.root() + "/Widgets/Clock.wdgt";
  env.writeFile(source + "/index.html", "new page");
  env.writeFile(source + "/Images/new.png", "new image");
  std::unique_ptr<SmallDisk> disk;
  QString top = env.root();
  if (ownDisk) {
    disk = std::make_unique<SmallDisk>(env.makeFolder(env.root() + "/disk"), "1m");
    if (!disk->valid()) QSKIP("a small disk cannot be mounted here");
    top = disk->path();
  }
  const QString sandbox = env.makeFolder(top + "/Sandbox");
  const QString dest = sandbox + "/Clock.wdgt";
  env.writeFile(dest + "/index.html", "old page");
  env.writeFile(dest + "/mine.js", "edited in the sandbox");
  env.writeFile(dest + "/Images/old.png", "old image");
  const QStringList old = FolderTree(dest);
  // The user's Trash, or the one at the top of the sandbox's own disk, which
  // records the path relative to that top.
  const QString trash = ownDisk ? top + "/.Trash-" + QString::number(::getuid()) : env.home() + "/.local/share/Trash";
  const QByteArray recorded = QFile::encodeName(ownDisk ? dest.mid(top.size() + 1) : dest).toPercentEncoding("/");

  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    KillingMover mover;
    mover.killAfterSwap = killAt == "swap" || killAt == "removal";
    mover.killAfterTrash = killAt == "trash";
    const platform::Override<platform::Mover> moverInEffect(&mover);
    KillAt step(killAt == "exchange" ? platform::Step::BeforeExchange : platform::Step::TrashInfoNoted,
                killAt == "exchange" || killAt == "trash info");
    const platform::Override<platform::StepObserver> stepInEffect(&step);
    ::_exit(platform::CopyFolderWhole(source, dest, nullptr, toTrash ? platform::OldCopy::Trash
                                                                     : platform::OldCopy::Remove)
                .Ok()
                ? 0
                : 1);
  }
  int status = 0;
  QVERIFY(pid > 0 && ::waitpid(pid, &status, 0) == pid);
  QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the copy was not killed where the row says");
  if (killAt == "removal") {
    // The removal of the swapped-out copy as a kill stops it: part of its
    // entries gone, the file only it had (linked into the new copy) left.
    const QStringList hidden = Entries(sandbox).filter(".pellora-new-");
    QCOMPARE(hidden.size(), 1);
    const QString half = sandbox + u'/' + hidden.first();
    QVERIFY(QFile::remove(half + "/index.html") && QDir(half + "/Images").removeRecursively());
    QCOMPARE(LinkCount(half + "/mine.js"), 2);
  }

  // The clean-up beside a new staging folder runs first; then the start's.
  platform::RemoveLeftovers(sandbox);
  platform::RemovePendingLeftovers();
  platform::RemoveLeftovers(sandbox);
  QCOMPARE(Entries(sandbox), QStringList{"Clock.wdgt"});
  // The new copy keeps what only the old one had, and shares it with nothing.
  QStringList merged = FolderTree(source) << "/mine.js = edited in the sandbox"
                                          << "/Images/old.png = old image";
  merged.sort();
  QCOMPARE(FolderTree(dest), named == "old" ? old : merged);
  QCOMPARE(LinkCount(dest + "/mine.js"), 1);
  // The Trash holds the old copy, with one info file that records its real
  // name, or nothing at all.
  if (!trashed) {
    QCOMPARE(Entries(trash + "/files"), QStringList());
    QCOMPARE(Entries(trash + "/info"), QStringList());
  } else {
    QCOMPARE(Entries(trash + "/files"), QStringList{"Clock.wdgt"});
    QCOMPARE(FolderTree(trash + "/files/Clock.wdgt"), old);
    QCOMPARE(Entries(trash + "/info"), QStringList{"Clock.wdgt.trashinfo"});
    QVERIFY(Read(trash + "/info/Clock.wdgt.trashinfo").contains("\nPath=" + recorded + "\n"));
  }
  // Nothing is left on the list of folders under way.
  QVERIFY(!Exists(env.home() + "/.local/state/pellora/pending-folders"));
}

// A move to the Trash killed between its info file and the move itself: the
// next start removes that info file, and the item stays where it was. An
// info file that another program left without its file stays.
// Where a file system cannot swap two folders, the old copy steps aside
// under a hidden name and the new one takes its name in a second rename. A
// kill between the two leaves the real name empty: the old copy is then
// still the widget, whatever was to become of it, and goes back under its
// name; nothing goes to the Trash, and the new copy that never took the
// name is removed.
void TestStagingFolder::killedBetweenTheRenamesOfAStepAside_data() {
  QTest::addColumn<platform::OldCopy>("old");
  QTest::newRow("to go") << platform::OldCopy::Remove;
  QTest::newRow("for the Trash") << platform::OldCopy::Trash;
}

void TestStagingFolder::killedBetweenTheRenamesOfAStepAside() {
  QFETCH(platform::OldCopy, old);
  TestEnvironment env;
  const QString sandbox = env.makeFolder(env.root() + "/Sandbox");
  const QString dest = sandbox + "/Clock.wdgt";
  env.writeFile(dest + "/index.html", "old page");
  env.writeFile(dest + "/mine.js", "edited in the sandbox");
  const QStringList before = FolderTree(dest);
  // The first rename of the step-aside, noted as SwapIntoPlace notes it,
  // in a run that a kill then ends.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const QString staging = platform::CreateStagingFolder(sandbox);
    if (staging.isEmpty()) ::_exit(1);
    env.writeFile(staging + "/index.html", "new page");
    if (::link(QFile::encodeName(dest + "/mine.js").constData(), QFile::encodeName(staging + "/mine.js").constData()))
      ::_exit(1);
    const QString aside = sandbox + "/.pellora-new-0011223344556677";
    if (platform::RememberOldCopy(dest, aside, old) != 0) ::_exit(1);
    if (::rename(QFile::encodeName(dest).constData(), QFile::encodeName(aside).constData()) != 0) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  QVERIFY(pid > 0 && ::waitpid(pid, &status, 0) == pid);
  QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the run did not get as far as the kill");
  QVERIFY(!QFileInfo::exists(dest));

  platform::RemovePendingLeftovers();
  platform::RemoveLeftovers(sandbox);
  QCOMPARE(Entries(sandbox), QStringList{"Clock.wdgt"});
  QCOMPARE(FolderTree(dest), before);
  QCOMPARE(LinkCount(dest + "/mine.js"), 1);
  QCOMPARE(Entries(env.home() + "/.local/share/Trash/files"), QStringList());
}

void TestStagingFolder::killedWhileMovingToTheTrash_data() {
  QTest::addColumn<bool>("ours");
  QTest::newRow("this program's move, killed") << true;
  QTest::newRow("another program's info file without its file") << false;
}

void TestStagingFolder::killedWhileMovingToTheTrash() {
  QFETCH(bool, ours);
  TestEnvironment env;
  const QString folder = env.writeFile(env.root() + "/Widgets/Old.wdgt/index.html", "page");
  const QString item = env.root() + "/Widgets/Old.wdgt";
  const QString info = env.home() + "/.local/share/Trash/info/Old.wdgt.trashinfo";
  if (ours) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const struct rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      KillAt step(platform::Step::TrashInfoNoted, true);
      const platform::Override<platform::StepObserver> stepInEffect(&step);
      ::_exit(platform::MoveToTrash(item) ? 0 : 1);
    }
    int status = 0;
    QVERIFY(pid > 0 && ::waitpid(pid, &status, 0) == pid);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the move was not killed where the row says");
  } else {
    env.writeFile(info, "[Trash Info]\nPath=" + QFile::encodeName(item) + "\nDeletionDate=2026-01-01T00:00:00\n");
  }
  QVERIFY(Exists(info));
  platform::RemovePendingLeftovers();
  QCOMPARE(Exists(info), !ours);
  QCOMPARE(Read(folder), QByteArray("page"));
  QCOMPARE(Entries(env.home() + "/.local/share/Trash/files"), QStringList());
}

// With the list of folders under way unwritable (its folder below a file,
// on a read-only disk, on a full disk), a copy that would swap out an older
// copy stops before it touches anything, even when it would be killed right
// after the swap: the next start finds the older copy as it was. A copy to
// a name that nothing holds yet goes on.
void TestStagingFolder::unwritableListReplacesNothing_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("copy");  // "for the Trash", "to go" or "new"
  for (const char* state : {"below a file", "read-only disk", "full disk"}) {
    QTest::addRow("%s, old copy for the Trash", state) << state << "for the Trash";
    QTest::addRow("%s, old copy to go", state) << state << "to go";
    QTest::addRow("%s, new copy", state) << state << "new";
  }
}

void TestStagingFolder::unwritableListReplacesNothing() {
  QFETCH(QString, state);
  QFETCH(QString, copy);
  TestEnvironment env;
  const QString source = env.root() + "/Widgets/Clock.wdgt";
  env.writeFile(source + "/index.html", "new page");
  const QString sandbox = env.makeFolder(env.root() + "/Sandbox");
  const QString dest = sandbox + "/Clock.wdgt";
  if (copy != "new") {
    env.writeFile(dest + "/index.html", "old page");
    env.writeFile(dest + "/mine.js", "edited in the sandbox");
  }
  const QStringList before = FolderTree(dest);
  std::unique_ptr<SmallDisk> disk;
  if (state == "below a file") {
    qputenv("XDG_STATE_HOME", QFile::encodeName(env.writeFile(env.root() + "/afile", "a file") + "/state"));
  } else {
    disk = std::make_unique<SmallDisk>(env.makeFolder(env.root() + "/state"), "64k");
    if (!disk->valid()) QSKIP("a small disk cannot be mounted here");
    qputenv("XDG_STATE_HOME", QFile::encodeName(disk->path()));
    if (state == "full disk") {
      env.makeFolder(disk->path() + "/pellora");
      disk->fill();
    } else {
      QVERIFY(disk->setReadOnly(true));
    }
  }
  const Ending ending = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const struct rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      KillingMover mover;
      mover.killAfterSwap = true;
      const platform::Override<platform::Mover> moverInEffect(&mover);
      const platform::FolderCopyResult result = platform::CopyFolderWhole(
          source, dest, nullptr, copy == "for the Trash" ? platform::OldCopy::Trash : platform::OldCopy::Remove);
      ::_exit(result.Ok() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return Ending::Failed;
    if (WIFSIGNALED(status)) return Ending::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::Finished : Ending::Failed;
  }();
  QCOMPARE(ending, copy == "new" ? Ending::Finished : Ending::Failed);
  platform::RemovePendingLeftovers();
  platform::RemoveLeftovers(sandbox);
  QCOMPARE(FolderTree(dest), copy == "new" ? FolderTree(source) : before);
  QCOMPARE(Entries(sandbox), QStringList{"Clock.wdgt"});
  QCOMPARE(Entries(env.home() + "/.local/share/Trash/files"), QStringList());
}

QTEST_MAIN(TestStagingFolder)
#include "tst_stagingfolder.moc"
