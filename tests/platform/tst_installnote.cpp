// The note of what an installed widget held when this program last read or
// wrote it: any change of its entries' names, kinds, sizes, times or link
// targets shows, and a note vouches only for the sandbox copy it was taken
// with.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/installnote.h"

using platform::InstalledCopyState;

// Registers the enum so it can be a column of the test data table.
Q_DECLARE_METATYPE(InstalledCopyState)

namespace {

void Write(const QString& path, const QByteArray& bytes) {
  // Makes the parent folder first: section 0..-2 drops the last part, so ".../Images/deep/sun.png"
  // gives ".../Images/deep".
  QDir().mkpath(path.section(u'/', 0, -2));
  QFile f(path);
  // A short or failed write ends the whole run through qFatal instead of letting a row go on with
  // wrong files.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

bool SetTime(const QString& path, long seconds) {
  // Access and modification times alike, in whole seconds.
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // AT_SYMLINK_NOFOLLOW sets a link's own times, not its target's; gives true on success.
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

class TestInstallNote : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Root given to XDG_STATE_HOME; the damaged row finds the notes under pellora/installed inside
  // it.
  QString state() const { return dir_.path() + "/state"; }

 private slots:
  // Set before every test so all notes are written to the temporary folder.
  void init() { qputenv("XDG_STATE_HOME", QFile::encodeName(state())); }
  void changesShow_data();
  void changesShow();
  void aNoteThatCannotBeWrittenIsNoNote();
};

void TestInstallNote::changesShow_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<InstalledCopyState>("expected");
  QTest::newRow("unchanged") << "" << InstalledCopyState::Matches;
  QTest::newRow("read, nothing written") << "read" << InstalledCopyState::Matches;
  QTest::newRow("a file's size") << "size" << InstalledCopyState::Differs;
  QTest::newRow("a file's time") << "time" << InstalledCopyState::Differs;
  QTest::newRow("a file deep down rewritten") << "deep" << InstalledCopyState::Differs;
  QTest::newRow("a file added") << "add" << InstalledCopyState::Differs;
  QTest::newRow("an empty folder added") << "add folder" << InstalledCopyState::Differs;
  QTest::newRow("a file removed") << "remove" << InstalledCopyState::Differs;
  QTest::newRow("a file renamed") << "rename" << InstalledCopyState::Differs;
  QTest::newRow("a link's target") << "link" << InstalledCopyState::Differs;
  QTest::newRow("a link in a file's place") << "file to link" << InstalledCopyState::Differs;
  QTest::newRow("the copy's own leftover") << "leftover" << InstalledCopyState::Matches;
  QTest::newRow("the installed copy gone") << "gone" << InstalledCopyState::Differs;
  QTest::newRow("no note") << "no note" << InstalledCopyState::NoNote;
  QTest::newRow("forgotten") << "forget" << InstalledCopyState::NoNote;
  QTest::newRow("a note of another sandbox copy") << "new sandbox copy" << InstalledCopyState::NoNote;
  QTest::newRow("a note of another installed path") << "other path" << InstalledCopyState::NoNote;
  QTest::newRow("asked through another spelling of the folder") << "spelling" << InstalledCopyState::Matches;
  QTest::newRow("a damaged note") << "damaged" << InstalledCopyState::NoNote;
}

void TestInstallNote::changesShow() {
  QFETCH(QString, change);
  QFETCH(InstalledCopyState, expected);
  QTemporaryDir world;
  const QString installed = world.path() + "/Widgets/Weather.wdgt";
  const QString sandboxCopy = world.path() + "/Widgets_Sandbox/Weather.wdgt";
  Write(installed + "/Hello.js", "var hello;\n");
  Write(installed + "/Hello.html", "<p>\n");
  Write(installed + "/Images/deep/sun.png", "png");
  // A relative link, Main.html to Hello.html, whose target text is part of what a note records.
  QVERIFY(QFile::link("Hello.html", installed + "/Main.html"));
  // A fixed time, so the size row can put it back and change the size alone.
  QVERIFY(SetTime(installed + "/Hello.js", 1000));
  QVERIFY(QDir().mkpath(sandboxCopy));
  // dir_ is shared by all rows, so notes left by earlier rows are removed first.
  QDir(state()).removeRecursively();

  const QByteArray fingerprint = platform::FolderFingerprint(installed);
  QVERIFY(!fingerprint.isEmpty());
  // Two fingerprints of an unchanged folder are the same bytes.
  QCOMPARE(platform::FolderFingerprint(installed), fingerprint);
  if (change != "no note") {
    // The other path row notes a different installed path, so the check for the real one finds no
    // note.
    const QString notedAs = change == "other path" ? world.path() + "/Widgets/Other.wdgt" : installed;
    // 0 is success; the failing calls further down give errno values.
    QCOMPARE(platform::NoteInstalledCopy(notedAs, fingerprint, sandboxCopy), 0);
  }

  QString askedAs = installed;
  if (change == "read") {
    QFile f(installed + "/Hello.js");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("var hello;\n"));
  } else if (change == "size") {
    Write(installed + "/Hello.js", "var hello; /*MINE*/\n");
    // The time is put back, so only the size tells the change.
    QVERIFY(SetTime(installed + "/Hello.js", 1000));
  } else if (change == "time") {
    QVERIFY(SetTime(installed + "/Hello.js", 1001));
  } else if (change == "deep") {
    Write(installed + "/Images/deep/sun.png", "PNG");
  } else if (change == "add") {
    Write(installed + "/Images/new.js", "");
  } else if (change == "add folder") {
    QVERIFY(QDir().mkpath(installed + "/Images/deep/empty"));
  } else if (change == "remove") {
    QVERIFY(QFile::remove(installed + "/Hello.html"));
  } else if (change == "rename") {
    QVERIFY(QFile::rename(installed + "/Hello.html", installed + "/hello.html"));
  } else if (change == "link") {
    QVERIFY(QFile::remove(installed + "/Main.html"));
    QVERIFY(QFile::link("Hello.js", installed + "/Main.html"));
  } else if (change == "file to link") {
    QVERIFY(QFile::remove(installed + "/Hello.html"));
    QVERIFY(QFile::link("Images/deep/sun.png", installed + "/Hello.html"));
  } else if (change == "leftover") {
    // A file with this leftover's name inside the installed copy still counts as a match, so it is
    // left out of the comparison.
    Write(installed + "/Images/.pellora-0123456789abcdef.tmp", "killed copy");
  } else if (change == "gone") {
    QVERIFY(QDir(installed).removeRecursively());
  } else if (change == "forget") {
    platform::ForgetInstalledCopy(installed);
  } else if (change == "new sandbox copy") {
    // Another load put a new copy in its place: built beside it, renamed over it.
    const QString built = world.path() + "/Widgets_Sandbox/.built";
    QVERIFY(QDir().mkpath(built));
    QVERIFY(QDir(sandboxCopy).removeRecursively());
    // The sandbox path is the same, yet the expected NoNote shows that a note holds only for the
    // folder it was taken with.
    QVERIFY(QDir().rename(built, sandboxCopy));
  } else if (change == "spelling") {
    QVERIFY(QFile::link(world.path() + "/Widgets", world.path() + "/Linked"));
    // Asked through a linked parent folder and with a trailing slash, the copy still matches its
    // note.
    askedAs = world.path() + "/Linked/Weather.wdgt/";
  } else if (change == "damaged") {
    // Exactly one note file exists at this point, the one just written.
    const QStringList notes = QDir(state() + "/pellora/installed").entryList(QDir::Files);
    QCOMPARE(notes.size(), 1);
    // A note that cannot be read counts as no note.
    Write(state() + "/pellora/installed/" + notes.first(), "installed half a line");
  }
  QCOMPARE(platform::CheckInstalledCopy(askedAs, sandboxCopy), expected);
}

// A state folder that cannot be written keeps no note, and an older note
// cannot outlive the copy it was taken of: the copy then counts as not noted.
void TestInstallNote::aNoteThatCannotBeWrittenIsNoNote() {
  QTemporaryDir world;
  const QString installed = world.path() + "/Widgets/Weather.wdgt";
  const QString sandboxCopy = world.path() + "/Widgets_Sandbox/Weather.wdgt";
  Write(installed + "/Hello.js", "var hello;\n");
  QVERIFY(QDir().mkpath(sandboxCopy));
  Write(world.path() + "/afile", "a file");
  // The state home is a plain file, so no note folder can be made there and noting fails with
  // ENOTDIR.
  qputenv("XDG_STATE_HOME", QFile::encodeName(world.path() + "/afile"));
  QCOMPARE(platform::NoteInstalledCopy(installed, sandboxCopy), ENOTDIR);
  QCOMPARE(platform::CheckInstalledCopy(installed, sandboxCopy), InstalledCopyState::NoNote);
  // Nothing to fingerprint, or no sandbox copy: nothing noted, the old note gone.
  qputenv("XDG_STATE_HOME", QFile::encodeName(state()));
  QCOMPARE(platform::NoteInstalledCopy(installed, sandboxCopy), 0);
  // Noting works again once the state home is a folder.
  QCOMPARE(platform::CheckInstalledCopy(installed, sandboxCopy), InstalledCopyState::Matches);
  // With no sandbox copy at the given path, noting fails with ENOENT, and the check that follows
  // shows the earlier note is gone.
  QCOMPARE(platform::NoteInstalledCopy(installed, world.path() + "/missing"), ENOENT);
  QCOMPARE(platform::CheckInstalledCopy(installed, sandboxCopy), InstalledCopyState::NoNote);
}

QTEST_GUILESS_MAIN(TestInstallNote)
#include "tst_installnote.moc"
