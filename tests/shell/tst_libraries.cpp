// The library folders as start-up settles them: what killed saves, copies,
// loads and wizard runs left in them goes, within a fixed reach, unless a
// running operation (also of a second instance of the program) holds it.
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/newpath.h"
#include "platform/pendinglist.h"
#include "platform/stagingfolder.h"
#include "shell/libraries.h"
#include "support/doubles/otherholder.h"
#include "support/fixture.h"

class TestLibraries : public QObject {
  Q_OBJECT

 private slots:
  void startUpRemovesLeftovers_data();
  void startUpRemovesLeftovers();
  void startUpRemovesKilledCopiesElsewhere_data();
  void startUpRemovesKilledCopiesElsewhere();
  void startUpTakesOnlyWhatALineProves_data();
  void startUpTakesOnlyWhatALineProves();
};

// Hidden folders that no list of folders under way accounts for go to the
// Trash rather than away.
void TestLibraries::startUpRemovesLeftovers_data() {
  QTest::addColumn<QString>("path");  // relative to the test's root
  QTest::addColumn<bool>("removed");
  const QString personal = "/home/Library/Widgets", sandbox = "/home/Library/Widgets_Sandbox";
  const QString system = "/vol0/Library/Widgets";
  QTest::newRow("wizard's staging folder in the personal library")
      << personal + "/.pellora-new-00000000000000b1/index.html" << true;
  QTest::newRow("manager's copy in the personal library") << personal + "/.pellora-new-00000000000000b2.tmp/a" << true;
  QTest::newRow("load's staging folder in the sandbox") << sandbox + "/.pellora-new-00000000000000b3/data/1" << true;
  QTest::newRow("save at a sandbox bundle's top") << sandbox + "/A.wdgt/.pellora-00000000000000b4.tmp" << true;
  QTest::newRow("save in a sandbox bundle's folder") << sandbox + "/A.wdgt/Images/.pellora-00000000000000b5.tmp"
                                                     << true;
  QTest::newRow("install in a personal bundle's folder")
      << personal + "/A.wdgt/Images/.pellora-00000000000000b6.tmp" << true;
  QTest::newRow("deeper in a bundle: left for its load") << sandbox + "/A.wdgt/Images/deep/.pellora-00000000000000b7.tmp"
                                                         << false;
  QTest::newRow("manager's copy in the system library") << system + "/.pellora-new-00000000000000b8.tmp/a" << true;
  QTest::newRow("inside a system bundle: not the program's")
      << system + "/S.wdgt/.pellora-00000000000000b9.tmp" << false;
  QTest::newRow("held by a second instance, in the sandbox") << sandbox + "/held:.pellora-new-00000000000000ba/x"
                                                             << false;
  QTest::newRow("held by a second instance, in a bundle") << sandbox + "/A.wdgt/held:.pellora-00000000000000bb.tmp"
                                                          << false;
}

void TestLibraries::startUpRemovesLeftovers() {
  QFETCH(QString, path);
  QFETCH(bool, removed);
  TestEnvironment env;
  env.writeFile(env.sandbox() + "/A.wdgt/Images/deep/a.png", "png");
  env.writeFile(env.userWidgets() + "/A.wdgt/Images/a.png", "png");
  env.writeFile(env.volume(0) + "/Library/Widgets/S.wdgt/index.html", "page");
  const bool held = path.contains("held:");
  path = env.root() + QString(path).remove("held:");
  env.writeFile(path, "left");
  // The leftover itself: the temporary under a library, bundle or folder.
  QString leftover = path;
  while (!QFileInfo(leftover).fileName().startsWith(".pellora-")) leftover = QFileInfo(leftover).path();
  std::unique_ptr<OtherProcessHold> other;
  if (held) {
    other = std::make_unique<OtherProcessHold>(leftover);
    QVERIFY(other->holds());
  }

  SettleWidgetLibraries();
  QCOMPARE(QFileInfo::exists(leftover), !removed);
  // A hidden folder that no list accounts for may hold anyone's files: it
  // is in the Trash, not deleted.
  const QString name = QFileInfo(leftover).fileName();
  if (removed && name.startsWith(".pellora-new-"))
    QVERIFY(QFileInfo::exists(env.home() + "/.local/share/Trash/files/" + name + path.mid(leftover.size())));
  // The rest of each library is as it was.
  QVERIFY(QFileInfo(env.sandbox() + "/A.wdgt/Images/deep/a.png").isFile());
  QVERIFY(QFileInfo(env.userWidgets() + "/A.wdgt/Images/a.png").isFile());
  QVERIFY(QFileInfo(env.volume(0) + "/Library/Widgets/S.wdgt/index.html").isFile());
}

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Hidden(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".pellora-");
}

// Runs copy in a child that a signal kills when it writes past 64 KB into
// one file, as kill -9 would half-way: nothing of its own runs after.
bool KilledHalfWay(const std::function<void()>& copy) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit noCore{0, 0}, size{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, SIG_DFL);
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(3);
    copy();
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

}  // namespace

// A copy outside the libraries (the manager's Save As to the desktop, an
// install into a folder of the user's choosing) was killed half-way: the
// next start takes its hidden folder away, unless a second instance is
// still writing it; a user's own folder of a like name stays.
void TestLibraries::startUpRemovesKilledCopiesElsewhere_data() {
  QTest::addColumn<QString>("copy");
  QTest::addColumn<bool>("held");
  QTest::newRow("copy to a new path") << "new path" << false;
  QTest::newRow("whole copy over an older one") << "whole" << false;
  QTest::newRow("copy to a new path, held by a second instance") << "new path" << true;
  QTest::newRow("a user's folder of a like name") << "user's" << false;
}

void TestLibraries::startUpRemovesKilledCopiesElsewhere() {
  QFETCH(QString, copy);
  QFETCH(bool, held);
  TestEnvironment env;
  const QString source = env.writeFile(env.sandbox() + "/Big.wdgt/big.bin", QByteArray(256 * 1024, 'b'));
  env.writeFile(env.sandbox() + "/Big.wdgt/index.html", "page");
  const QString desktop = env.makeFolder(env.home() + "/Desktop");
  const QString older = env.writeFile(desktop + "/Older.wdgt/index.html", "older");
  const QString from = env.sandbox() + "/Big.wdgt";
  if (copy == "new path") {
    QVERIFY(KilledHalfWay([&] { platform::CopyToNewPath(from, desktop + "/Big.wdgt"); }));
  } else if (copy == "whole") {
    QVERIFY(KilledHalfWay([&] { platform::CopyFolderWhole(from, desktop + "/Older.wdgt"); }));
  } else {
    env.writeFile(desktop + "/.pellora-new-00000000000000c1.tmp/mine", "mine");
  }
  const QStringList left = Hidden(desktop);
  QCOMPARE(left.size(), 1);
  std::unique_ptr<OtherProcessHold> other;
  if (held) {
    other = std::make_unique<OtherProcessHold>(desktop + u'/' + left.first());
    QVERIFY(other->holds());
  }

  SettleWidgetLibraries();
  QCOMPARE(Hidden(desktop), held || copy == "user's" ? left : QStringList());
  QVERIFY(!QFileInfo::exists(desktop + "/Big.wdgt"));
  QVERIFY(QFileInfo(older).isFile());
  QVERIFY(QFileInfo(source).isFile());
}

namespace {

// A line of the list of folders under way as the program writes it, with a
// path's bytes percent-encoded.
QByteArray Encoded(const QString& path) { return QFile::encodeName(path).toPercentEncoding("/"); }

// Device and inode as a line notes them, then the birth time unless the
// line is of the form before birth times were noted.
QByteArray Identity(const platform::EntryIdentity& id, bool withBirth = true) {
  const QByteArray numbers =
      QByteArray::number(qulonglong(id.device)) + ' ' + QByteArray::number(qulonglong(id.inode));
  if (!withBirth) return numbers;
  return numbers + ' ' +
         (id.born ? QByteArray::number(id.bornSeconds) + '.' + QByteArray::number(id.bornNanoseconds) : "-");
}

QByteArray Identity(const QString& path, bool withBirth = true) {
  platform::EntryIdentity id;
  if (!platform::IdentityAt(path, &id)) return "0 0 -";
  return Identity(id, withBirth);
}

// Removes the folder and makes it again with the same file, until the file
// system tells the two apart by their birth time (the clock it stamps them
// with moves in steps of a few milliseconds); the identity of the one that
// was removed. False where the file system records no birth time.
bool MakeAgain(const QString& folder, platform::EntryIdentity* was) {
  if (!platform::IdentityAt(folder, was) || !was->born) return false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder)) return false;
    platform::EntryIdentity now;
    if (platform::IdentityAt(folder, &now) && (now.bornSeconds != was->bornSeconds ||
                                               now.bornNanoseconds != was->bornNanoseconds)) {
      QFile file(folder + "/a.txt");
      return file.open(QIODevice::WriteOnly) && file.write("the user's") == 10;
    }
    QThread::msleep(1);
  }
  return false;
}

}  // namespace

// What a line of the list of folders under way names is taken only when the
// line proves it: a new copy is removed, an old copy goes to the Trash
// under its real name or is removed, as its line says, each only when the
// folder is the very one the line noted (device, inode and birth time) and
// lies under one of the program's hidden names; a line without that proof
// (of an older form, naming another folder, a folder made again at the name
// since, or a user's folder of another name) leaves the folder where it is,
// with its files. The list is never read through a link. A hidden folder in
// a library that no line accounts for goes to the Trash, never deleted.
void TestLibraries::startUpTakesOnlyWhatALineProves_data() {
  QTest::addColumn<QString>("where");  // "documents", "documents, own name" or "library"
  QTest::addColumn<QString>("line");   // how the list names the folder
  QTest::addColumn<QString>("fate");   // "stays", "removed", "trashed" or "put back"
  QTest::newRow("a line of the older form, a user's folder") << "documents" << "plain" << "stays";
  QTest::newRow("a trash line of the older form, a user's folder") << "documents" << "old trash" << "stays";
  QTest::newRow("a new copy's line without a birth time, its folder") << "documents" << "new, no birth" << "stays";
  QTest::newRow("an old copy's line without a birth time, its folder") << "documents" << "old, no birth"
                                                                       << "stays";
  QTest::newRow("a new copy's line, another folder") << "documents" << "new, another" << "stays";
  QTest::newRow("an old copy's line, another folder") << "documents" << "old, another" << "stays";
  QTest::newRow("a new copy's line, its folder") << "documents" << "new, its own" << "removed";
  QTest::newRow("an old copy's line, its folder") << "documents" << "old, its own" << "trashed";
  QTest::newRow("an old copy's line to go, its folder") << "documents" << "old, its own, to go" << "removed";
  // Killed between the two renames of a step-aside: the old copy is still
  // the widget, whatever was to become of it.
  QTest::newRow("an old copy's line, its folder, its real name empty") << "documents" << "old, its own, alone"
                                                                        << "put back";
  QTest::newRow("an old copy's line to go, its folder, its real name empty")
      << "documents" << "old, its own, to go, alone" << "put back";
  QTest::newRow("a new copy's line, its folder, not a hidden name") << "documents, own name" << "new, its own"
                                                                    << "stays";
  QTest::newRow("an old copy's line, its folder, not a hidden name") << "documents, own name" << "old, its own"
                                                                     << "stays";
  QTest::newRow("a new copy's line, a folder made again at its name") << "documents" << "new, made again"
                                                                      << "stays";
  QTest::newRow("an old copy's line, a folder made again at its name") << "documents" << "old, made again"
                                                                       << "stays";
  QTest::newRow("a new copy's line, its folder, the list a link") << "documents" << "new, its own, list linked"
                                                                  << "stays";
  QTest::newRow("a new copy's line, its folder, the state folder a link")
      << "documents" << "new, its own, folder linked" << "stays";
  QTest::newRow("in a library, no line") << "library" << "none" << "trashed";
  QTest::newRow("in a library, a line of the older form") << "library" << "plain" << "trashed";
  QTest::newRow("in a library, a new copy's line, another folder") << "library" << "new, another" << "trashed";
  QTest::newRow("in a library, a new copy's line, its folder") << "library" << "new, its own" << "removed";
}

void TestLibraries::startUpTakesOnlyWhatALineProves() {
  QFETCH(QString, where);
  QFETCH(QString, line);
  QFETCH(QString, fate);
  TestEnvironment env;
  const QString folder = (where.startsWith("documents") ? env.makeFolder(env.home() + "/Documents") : env.userWidgets()) +
                         (where.endsWith("own name") ? "/Letters" : "/.pellora-new-0123456789abcdef");
  env.writeFile(folder + "/a.txt", "the user's");
  const QString real = QFileInfo(folder).path() + "/Mine.wdgt";
  const QString state = env.home() + "/.local/state/pellora";
  // The list, or the state folder, may be a link to one that lies elsewhere.
  const QString elsewhere = env.makeFolder(env.root() + "/elsewhere");
  const bool listLinked = line.endsWith("list linked"), folderLinked = line.endsWith("folder linked");
  env.makeFolder(folderLinked ? QFileInfo(state).path() : state);
  if (folderLinked) QVERIFY(QFile::link(elsewhere, state));
  const QString list = (listLinked ? elsewhere : state) + "/pending-folders";
  if (listLinked) QVERIFY(QFile::link(list, state + "/pending-folders"));
  // A folder made again at the name: its device and inode may well be the
  // ones noted (ext4 gives them again at once); the line then differs from
  // it only by the birth time.
  platform::EntryIdentity was;
  if (line.endsWith("made again")) {
    if (!MakeAgain(folder, &was)) QSKIP("the file system here records no birth times");
    platform::EntryIdentity now;
    QVERIFY(platform::IdentityAt(folder, &now));
    was.device = now.device;
    was.inode = now.inode;
  }
  QByteArray text;
  if (line == "plain") text = Encoded(folder);
  else if (line == "old trash") text = "trash " + Encoded(folder) + ' ' + Encoded(real);
  else if (line == "new, no birth") text = "new " + Identity(folder, false) + ' ' + Encoded(folder);
  else if (line == "old, no birth") text = "old " + Identity(folder, false) + ' ' + Encoded(folder) + ' ' + Encoded(real);
  else if (line == "new, another") text = "new 1 2 - " + Encoded(folder);
  else if (line == "old, another") text = "old 1 2 - " + Encoded(folder) + ' ' + Encoded(real) + " trash";
  else if (line.startsWith("new, its own")) text = "new " + Identity(folder) + ' ' + Encoded(folder);
  else if (line == "new, made again") text = "new " + Identity(was) + ' ' + Encoded(folder);
  else if (line == "old, made again") text = "old " + Identity(was) + ' ' + Encoded(folder) + ' ' + Encoded(real) + " trash";
  else if (line.startsWith("old, its own"))
    text = "old " + Identity(folder) + ' ' + Encoded(folder) + ' ' + Encoded(real) +
           (line.contains("to go") ? " remove" : " trash");
  // The copy that replaced an old one holds its real name, unless the run
  // was killed before it took it.
  const bool replaced = line.startsWith("old, its own") && !line.endsWith("alone");
  if (replaced) env.writeFile(real + "/a.txt", "the new copy");
  if (!text.isEmpty()) env.writeFile(list, text + '\n');

  SettleWidgetLibraries();
  const QString trash = env.home() + "/.local/share/Trash";
  const QStringList trashed = QDir(trash + "/files").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  QCOMPARE(QFileInfo::exists(folder + "/a.txt"), fate == "stays");
  QCOMPARE(trashed.size(), fate == "trashed" ? 1 : 0);
  if (fate == "trashed") QCOMPARE(ReadAll(trash + "/files/" + trashed.first() + "/a.txt"), QByteArray("the user's"));
  // An old copy is recorded under its real name; a folder no line accounts for, under its own.
  if (fate == "trashed")
    QCOMPARE(trashed.first(), line.startsWith("old") ? QString("Mine.wdgt") : QString(".pellora-new-0123456789abcdef"));
  // A list behind a link is neither read nor written: what it names stays,
  // and so does the list, as it was.
  if (listLinked || folderLinked) {
    QVERIFY(QFileInfo(listLinked ? state + "/pending-folders" : state).isSymLink());
    QCOMPARE(ReadAll(list), text + '\n');
  } else {
    QVERIFY(!QFileInfo::exists(state + "/pending-folders"));
  }
  if (fate == "put back") QCOMPARE(ReadAll(real + "/a.txt"), QByteArray("the user's"));
  else if (replaced) QCOMPARE(ReadAll(real + "/a.txt"), QByteArray("the new copy"));
  else QVERIFY(!QFileInfo::exists(real));
}

QTEST_MAIN(TestLibraries)
#include "tst_libraries.moc"
