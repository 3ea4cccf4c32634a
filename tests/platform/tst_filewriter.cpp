// Whole files written whole or not at all: on a full disk, a read-only disk,
// with a name too long or a folder in the way the old file stays as it was,
// no temporary file is left, and the cause is told. Every writer of the
// program (text files, pictures, the file copy, the widget host's switch)
// goes the same way.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"
#include "platform/foldercopy.h"
#include "platform/folderitem.h"
#include "platform/listing.h"
#include "platform/picturefiles.h"
#include "platform/textfile.h"
#include "platform/widgethost.h"
#include "support/doubles/environment.h"
#include "support/doubles/smalldisk.h"

namespace {

// Reads the whole file back for comparison. If it cannot be opened, the result is a marker text
// that never equals kOld, so a vanished file fails the check instead of passing as empty.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates or truncates the file, then sets its mode with chmod, so the bits are exact whatever the
// umask. A failing check here returns from this helper only.
void Write(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
  f.close();
  QCOMPARE(::chmod(platform::EncodePath(path).constData(), mode), 0);
}

// Gives the mode bits of the entry itself, set-id and sticky bits included. lstat does not follow
// a link, and the result is -1 when nothing is there; a file chmod'ed 0640 yields 0640.
int ModeOf(const QString& path) {
  struct stat st;
  return ::lstat(platform::EncodePath(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Lists all names in the folder, sorted, with dot-names included, since temporary names start with
// a dot.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

const QByteArray kOld = QByteArray(1024, 'o');

}  // namespace

// Each test works under a fresh temporary folder. The two disk tests skip where no small file
// system can be mounted.
class FileWriterTest : public QObject {
  Q_OBJECT
 private slots:
  void failureKeepsTheOldFile_data();
  void failureKeepsTheOldFile();
  void everyWriterKeepsTheOldFileOnAFullDisk_data();
  void everyWriterKeepsTheOldFileOnAFullDisk();
  void keepsTheModeAndReplacesALink();
  void killedWritesAreHiddenAndCleaned();
};

// Each row gives the errno the result must carry and the text Cause() must give for it.
void FileWriterTest::failureKeepsTheOldFile_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("cause");
  QTest::newRow("disk full") << "full" << ENOSPC << "the disk is full";
  QTest::newRow("read-only disk") << "read-only" << EROFS << "the disk is read-only";
  QTest::newRow("name too long") << "long name" << ENAMETOOLONG << "the name is too long for the file system";
  QTest::newRow("folder in the way") << "folder" << EISDIR << "a folder has that name";
  QTest::newRow("missing folder") << "missing" << ENOENT << "the folder is gone";
}

void FileWriterTest::failureKeepsTheOldFile() {
  QFETCH(QString, failure);
  QFETCH(int, error);
  QFETCH(QString, cause);
  QTemporaryDir dir;
  const QString mountPoint = dir.path() + "/disk";
  QVERIFY(QDir().mkpath(mountPoint));
  // The test gets a 64k disk of its own, so filling it or making it read-only touches nothing
  // else.
  SmallDisk disk(mountPoint, "64k");
  if (!disk.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  const QString old = mountPoint + "/style.css";
  // Mode 0640 differs from Write's default 0644, so the final mode check shows the mode was not
  // reset.
  Write(old, kOld, 0640);
  QString target = old;
  if (failure == "full") disk.fill();
  if (failure == "read-only") QVERIFY(disk.setReadOnly(true));
  // The name has 256 characters, one more than the 255 bytes common file systems allow, so the
  // write fails with ENAMETOOLONG.
  if (failure == "long name") target = mountPoint + '/' + QString(256, u'n');
  // The assignment inside the call both names the target and makes it a folder, so the write meets
  // EISDIR.
  if (failure == "folder") QVERIFY(QDir().mkdir(target = mountPoint + "/folder"));
  if (failure == "missing") target = mountPoint + "/missing/style.css";

  const platform::WriteResult result = platform::WriteFileWhole(target, QByteArray(8000, 'n'));
  QVERIFY(!result.Ok());
  QCOMPARE(result.error, error);
  QCOMPARE(result.Cause(), cause);
  // Every row has a cause, so the expected text is the message, a colon and the cause, e.g.
  // "unable to save file: the disk is full".
  QCOMPARE(platform::WithCause("unable to save file", result.error),
           cause.isEmpty() ? QString("unable to save file") : "unable to save file: " + cause);
  QCOMPARE(ReadAll(old), kOld);
  QCOMPARE(ModeOf(old), 0640);
  // Any temporary name left on the disk fails the test and is printed.
  for (const QString& name : Entries(mountPoint)) QVERIFY2(!platform::IsTemporaryName(name), qPrintable(name));
}

void FileWriterTest::everyWriterKeepsTheOldFileOnAFullDisk_data() {
  QTest::addColumn<QString>("writer");
  QTest::newRow("text file") << "text";
  QTest::newRow("text file through a link") << "text link";
  QTest::newRow("picture") << "picture";
  QTest::newRow("file copy") << "copy";
  QTest::newRow("widget host switch") << "host";
}

// Runs the same full-disk case for each writer: ok must end false, and old must keep its bytes and
// mode with no temporary name beside it.
void FileWriterTest::everyWriterKeepsTheOldFileOnAFullDisk() {
  QFETCH(QString, writer);
  QTemporaryDir dir;
  const QString mountPoint = dir.path() + "/disk";
  QVERIFY(QDir().mkpath(mountPoint));
  SmallDisk disk(mountPoint, "64k");
  if (!disk.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  QString old = mountPoint + "/style.css";
  bool ok = true;
  QString why;
  if (writer == "host") {
    // Points the config home at the small disk so the widget host's preferences file lands on it,
    // as the startsWith check confirms.
    qputenv("XDG_CONFIG_HOME", platform::EncodePath(mountPoint));
    old = platform::WidgetHostPreferencesPath();
    QVERIFY(old.startsWith(mountPoint));
    QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
  }
  Write(old, kOld, 0640);
  const QString source = dir.path() + "/big.bin";
  // The copy source lies outside the small disk, so only the write can fail.
  Write(source, QByteArray(20000, 's'));
  // link.css points at style.css; writing by the link's name must leave style.css as it was.
  if (writer == "text link") QVERIFY(QFile::link(old, mountPoint + "/link.css"));
  // The disk is filled only after every file exists, so setup never meets a full disk.
  disk.fill();

  if (writer == "text") ok = bool(platform::WriteWholeFile(old, QByteArray(8000, 'n')));
  if (writer == "text link") ok = bool(platform::WriteWholeFile(mountPoint + "/link.css", QByteArray(8000, 'n')));
  if (writer == "picture") {
    QImage noise(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) noise.setPixel(x, y, qRgba(x * 37 ^ y * 11, y * 53, x * y, 200));
    ok = platform::SavePicturePNG(platform::FolderItem(old), noise, &why);
    // Saving may fail only with the full disk named as the cause.
    QVERIFY2(ok || why.contains("the disk is full"), qPrintable(why));
  }
  if (writer == "copy") ok = platform::CopyEntry(source, old);
  if (writer == "host") {
    ok = platform::SetWidgetHostDisabled(true);
    // Unset at once so later rows see no changed config home.
    qunsetenv("XDG_CONFIG_HOME");
  }

  QVERIFY(!ok);
  QCOMPARE(ReadAll(old), kOld);
  QCOMPARE(ModeOf(old), 0640);
  for (const QString& name : Entries(QFileInfo(old).absolutePath()))
    QVERIFY2(!platform::IsTemporaryName(name), qPrintable(name));
}

void FileWriterTest::keepsTheModeAndReplacesALink() {
  QTemporaryDir dir;
  const QString file = dir.path() + "/script.js";
  Write(file, "old", 0751);
  QVERIFY(platform::WriteFileWhole(file, "new").Ok());
  QCOMPARE(ReadAll(file), QByteArray("new"));
  QCOMPARE(ModeOf(file), 0751);

  // A new file gets 0666 less the umask, not a temporary file's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With umask 022, for example, the new file must get 0644.
  QVERIFY(platform::WriteFileWhole(dir.path() + "/new.js", "n").Ok());
  QCOMPARE(ModeOf(dir.path() + "/new.js"), int(0666 & ~mask));

  // The writer itself replaces a link and never writes through it.
  QVERIFY(QFile::link(file, dir.path() + "/link.js"));
  // Writing by a link's name replaces the link with a file, while script.js keeps "new".
  QVERIFY(platform::WriteFileWhole(dir.path() + "/link.js", "mine").Ok());
  QVERIFY(!QFileInfo(dir.path() + "/link.js").isSymLink());
  QCOMPARE(ReadAll(dir.path() + "/link.js"), QByteArray("mine"));
  QCOMPARE(ReadAll(file), QByteArray("new"));
  // Exactly three names remain, so none of the three writes left a temporary sibling.
  QCOMPARE(Entries(dir.path()), (QStringList{"link.js", "new.js", "script.js"}));
}

void FileWriterTest::killedWritesAreHiddenAndCleaned() {
  // What a killed save, copy or move left is no part of a widget: it is not
  // listed, and the next copy into that folder takes it away, unless a
  // running operation still holds it; a hidden folder that no list of
  // folders under way accounts for goes to the Trash, unless it is empty.
  TestEnvironment env;
  const QString src = env.root() + "/src", dst = env.root() + "/dst";
  QVERIFY(QDir().mkpath(src));
  Write(src + "/a.txt", "a");
  // Fills dst with hidden folders, a half-written file and a user file that only looks like a
  // leftover.
  QVERIFY(QDir().mkpath(dst + "/.pellora-new-0123456789abcdef.tmp/inner"));
  QVERIFY(QDir().mkpath(dst + "/.pellora-new-fedcba9876543210"));
  QVERIFY(QDir().mkpath(dst + "/.pellora-new-1111111111111111"));
  Write(dst + "/.pellora-0123456789abcdef.tmp", "half");
  Write(dst + "/.pellora-new-notmine.tmp", "kept");
  // The descriptor, closed after the copy, marks this folder as held by a running operation.
  const int held = platform::HoldTemporary(dst + "/.pellora-new-1111111111111111");
  QVERIFY(held >= 0);
  QCOMPARE(platform::ListFolderNames(dst), QStringList{".pellora-new-notmine.tmp"});
  const std::vector<platform::FolderEntry> listed = platform::ListFolderEntries(dst);
  QCOMPARE(listed.size(), size_t(1));
  QCOMPARE(listed[0].name, QString(".pellora-new-notmine.tmp"));

  QVERIFY(platform::CopyFolderContents(src, dst).Ok());
  ::close(held);
  // The held folder and the user's file stay, the half-written file and the empty folder are gone,
  // and a.txt has arrived.
  QCOMPARE(Entries(dst), (QStringList{".pellora-new-1111111111111111", ".pellora-new-notmine.tmp", "a.txt"}));
  // Only the non-empty, unheld folder went to the Trash under the test home.
  QCOMPARE(Entries(env.home() + "/.local/share/Trash/files"), QStringList{".pellora-new-0123456789abcdef.tmp"});
}

QTEST_MAIN(FileWriterTest)
#include "tst_filewriter.moc"
