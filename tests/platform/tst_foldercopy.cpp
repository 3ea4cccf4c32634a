// The recursive folder copy engine: trees arrive whole, links stay links,
// special files are skipped and named, failed entries are named while the
// rest arrives, and a copy never runs into itself. The engine itself says
// nothing to the user (the message is the shell's, tested there).
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/folderitem.h"
#include "platform/foldercopy.h"
#include "platform/stagingfolder.h"
#include "support/doubles/environment.h"

namespace fs = std::filesystem;
using platform::FolderItem;

namespace {

// One line per entry as find prints it: kind, relative path, link target.
QStringList Tree(const QString& root) {
  // Runs find with type letter, path from "." and link target, which is empty for non-links, so "f
  // ./a/one.txt " ends in a space. Links are listed, never followed.
  QProcess find;
  find.setWorkingDirectory(root);
  find.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-printf"), QStringLiteral("%y %p %l\\n")});
  // A find that does not end within 30 seconds gives one line no real tree produces, so the
  // comparison fails.
  if (!find.waitForFinished(30000)) return {QStringLiteral("find failed")};
  QStringList lines = QString::fromUtf8(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // Sorted because find lists in directory order, which can differ between a source and its copy.
  lines.sort();
  return lines;
}

// Content hashes of the regular files below root, links not followed.
QMap<QString, QByteArray> Hashes(const QString& root) {
  QMap<QString, QByteArray> out;
  const fs::path base(QFile::encodeName(root).toStdString());
  // The iterator does not enter linked folders, and the is_symlink check also drops links to
  // files, which is_regular_file alone would follow. Unreadable files are left out.
  for (const auto& e : fs::recursive_directory_iterator(base)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    QFile f(QFile::decodeName(QByteArray::fromStdString(e.path().native())));
    if (!f.open(QIODevice::ReadOnly)) continue;
    // Keys are paths relative to root, so the maps of source and copy compare entry by entry.
    out.insert(QFile::decodeName(QByteArray::fromStdString(fs::relative(e.path(), base).native())),
               QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
  }
  return out;
}

// The target is stored as given; a relative one resolves from the link's folder, so "a" at
// src/link-to-folder means src/a.
void Link(const QString& target, const QString& at) {
  QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0,
           qPrintable(at));
}

}  // namespace

// Each test builds its trees in a fresh TestEnvironment. Results are checked through refused,
// failures and skipped, the last two holding source paths.
class TestFolderCopy : public QObject {
  Q_OBJECT

 private slots:
  void copiesTreeWithLinksAndSkipsSpecialFiles();
  void emptySourceCreatesDestinationWithParents();
  void existingDestinationIsMergedAndReplaced();
  void neverWritesThroughLinksInDestination();
  void failedEntryIsReportedOnceAndTheRestCopied();
  void unreadableFileIsReported();
  void destinationInsideSourceIsRefused_data();
  void destinationInsideSourceIsRefused();
  void singleEntryCopyReplacesButNeverAFolder();
  void copyFaults_data();
  void copyFaults();
  void copiesKeepModificationTimes_data();
  void copiesKeepModificationTimes();
};

void TestFolderCopy::copiesTreeWithLinksAndSkipsSpecialFiles() {
  TestEnvironment env;
  // The name holds shell characters, quotes and a non-ASCII letter, so any quoting or encoding
  // slip would break the copy.
  const QString src = env.makeFolder(env.root() + "/src/Odd $name; 'q' \"dq\" ü.wdgt");
  env.writeFile(src + "/a/b/c/deep.txt", "deep");
  env.writeFile(src + "/a/one.txt", "one");
  env.writeFile(src + "/.hidden", "secret");
  env.writeFile(src + "/.hiddendir/inside", "x");
  env.writeFile(src + "/big.bin", QByteArray(3 * 1024 * 1024 + 17, 'z'));
  env.writeFile(src + "/empty", QByteArray());
  env.writeFile(src + "/spaced name $x;.js", "js");
  env.makeFolder(src + "/emptydir");
  // Adds links of every kind: to a file, to a folder, dangling, to an ancestor, and a pair
  // pointing at each other. All must arrive as links with the same targets.
  Link("a/b/c/deep.txt", src + "/link-to-file");
  Link("a", src + "/link-to-folder");
  Link("nowhere/at/all", src + "/dangling");
  Link("../..", src + "/a/b/link-to-ancestor");
  Link("loop2", src + "/loop1");
  Link("loop1", src + "/loop2");
  QVERIFY(::mkfifo(QFile::encodeName(src + "/pipe").constData(), 0644) == 0);
  // one.txt becomes read and execute for the owner and read for the group, so a copied mode can be
  // told from a default one.
  QFile::setPermissions(src + "/a/one.txt", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup);

  const QString dst = env.root() + "/dst/copy";
  const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);

  QStringList expected = Tree(src);
  // The FIFO's line is "p ./pipe " with an empty link target; every other line must appear in dst
  // exactly as in src.
  QVERIFY(expected.removeAll(QStringLiteral("p ./pipe ")) == 1);
  QCOMPARE(Tree(dst), expected);
  QCOMPARE(Hashes(dst), Hashes(src));
  // Guards against both maps being empty, which would also compare equal.
  QVERIFY(!Hashes(dst).isEmpty());
  // The FIFO is the one entry left out, named apart from failures.
  QVERIFY(r.Ok());
  // The FIFO is named in skipped by its source path, yet Ok() stays true.
  QCOMPARE(r.skipped, QStringList{src + "/pipe"});
  QVERIFY(env.messages.messages.isEmpty());
  // Modes come along (without set-id bits).
  QCOMPARE(QFileInfo(dst + "/a/one.txt").permissions() & (QFile::WriteOwner | QFile::ExeOwner),
           QFile::ExeOwner);
  // No temporary file is left behind.
  QVERIFY(!Tree(dst).join(u'\n').contains(QLatin1String(".tmp")));
}

void TestFolderCopy::emptySourceCreatesDestinationWithParents() {
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/empty");
  const QString dst = env.root() + "/x/y/z";
  // The three missing levels are made, and dst ends as an empty folder.
  QVERIFY(platform::CopyFolderContents(src, dst).Ok());
  QVERIFY(QFileInfo(dst).isDir());
  QVERIFY(QDir(dst).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFolderCopy::existingDestinationIsMergedAndReplaced() {
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  env.writeFile(src + "/same.txt", "new contents");
  env.writeFile(src + "/sub/inner.txt", "inner new");
  Link("same.txt", src + "/was-a-file");
  const QString dst = env.makeFolder(env.root() + "/dst");
  env.writeFile(dst + "/same.txt", "old contents that are longer than the new ones");
  // The old same.txt is longer and read-only for its owner. It must still be replaced whole, with
  // no old tail left.
  QFile::setPermissions(dst + "/same.txt", QFile::ReadOwner);
  env.writeFile(dst + "/sub/inner.txt", "inner old");
  env.writeFile(dst + "/sub/only-here.txt", "kept");
  env.writeFile(dst + "/only-here.txt", "kept");
  // The file stands where the source has a link; the link must take its place.
  env.writeFile(dst + "/was-a-file", "file");

  const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);
  QVERIFY(r.Ok());
  QVERIFY(r.skipped.isEmpty());
  auto read = [](const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  };
  QCOMPARE(read(dst + "/same.txt"), QByteArray("new contents"));
  QCOMPARE(read(dst + "/sub/inner.txt"), QByteArray("inner new"));
  QCOMPARE(read(dst + "/only-here.txt"), QByteArray("kept"));
  QCOMPARE(read(dst + "/sub/only-here.txt"), QByteArray("kept"));
  // symLinkTarget gives the absolute path that the relative target "same.txt" resolves to.
  QCOMPARE(QFileInfo(dst + "/was-a-file").symLinkTarget(), dst + "/same.txt");
}

void TestFolderCopy::neverWritesThroughLinksInDestination() {
  TestEnvironment env;
  const QString outside = env.makeFolder(env.root() + "/outside");
  const QString src = env.makeFolder(env.root() + "/src");
  env.writeFile(src + "/sub/planted.txt", "must not leave the destination");
  env.writeFile(src + "/file-over-link", "replaces the link, not its target");
  env.writeFile(outside + "/target", "untouched");
  const QString dst = env.makeFolder(env.root() + "/dst");
  // dst/sub and dst/file-over-link point outside dst. Nothing may be placed or changed behind
  // them.
  Link(outside, dst + "/sub");
  Link(outside + "/target", dst + "/file-over-link");

  const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);
  QVERIFY(!QFileInfo::exists(outside + "/planted.txt"));
  QFile target(outside + "/target");
  QVERIFY(target.open(QIODevice::ReadOnly));
  QCOMPARE(target.readAll(), QByteArray("untouched"));
  QVERIFY(!QFileInfo(dst + "/file-over-link").isSymLink());
  // The linked folder cannot be entered: that one entry fails.
  QCOMPARE(r.failures.size(), 1);
  QVERIFY(!r.refused);
}

void TestFolderCopy::failedEntryIsReportedOnceAndTheRestCopied() {
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  // Two clashes in different folders: a file where the destination holds a
  // folder of that name, one level down too.
  env.writeFile(src + "/a-clash", "file");
  env.writeFile(src + "/sub/b-clash", "file");
  env.writeFile(src + "/sub/z-after.txt", "after");
  env.writeFile(src + "/z-after.txt", "after");
  const QString dst = env.makeFolder(env.root() + "/dst");
  // Each clash is a file in src where dst has a folder. That folder and its keep file must
  // survive, and the names after the clash must still arrive.
  env.writeFile(dst + "/a-clash/keep", "kept");
  env.makeFolder(dst + "/sub/b-clash");

  const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);
  // Failures come in this order, each named once by its source path.
  QCOMPARE(r.failures, (QStringList{src + "/a-clash", src + "/sub/b-clash"}));
  QVERIFY(!r.refused);
  QVERIFY(QFileInfo(dst + "/a-clash/keep").isFile());
  QVERIFY(QFileInfo(dst + "/z-after.txt").isFile());
  QVERIFY(QFileInfo(dst + "/sub/z-after.txt").isFile());
}

void TestFolderCopy::unreadableFileIsReported() {
  // Root reads files whatever their mode, so the test would prove nothing.
  if (::geteuid() == 0) QSKIP("permissions do not stop root from reading");
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  env.writeFile(src + "/locked", "x");
  env.writeFile(src + "/lockeddir/inner", "x");
  env.writeFile(src + "/open", "y");
  // An empty permission set is mode 0, unreadable to the owner too.
  QFile::setPermissions(src + "/locked", QFileDevice::Permissions());
  QFile::setPermissions(src + "/lockeddir", QFileDevice::Permissions());
  const QString dst = env.root() + "/dst";
  const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);
  // Restored before the checks, which can return early, so the folder is open again whatever they
  // find.
  QFile::setPermissions(src + "/lockeddir", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QVERIFY(r.failures.contains(src + "/locked"));
  QVERIFY(QFileInfo(dst + "/open").isFile());
  // The unreadable file is not made in dst, not even empty.
  QVERIFY(!QFileInfo::exists(dst + "/locked"));
}

void TestFolderCopy::destinationInsideSourceIsRefused_data() {
  // Paths are relative to env.root(); link-to-src is a link to src that the test makes.
  QTest::addColumn<QString>("source");  // relative to the root
  QTest::addColumn<QString>("dest");
  QTest::newRow("same folder") << "src" << "src";
  QTest::newRow("child") << "src" << "src/copy";
  QTest::newRow("deep, missing") << "src" << "src/sub/x/y";
  QTest::newRow("through a link to the source") << "src" << "link-to-src/copy";
  QTest::newRow("spelled with ..") << "src" << "src/sub/../copy";
  QTest::newRow("source reached through a link") << "link-to-src" << "src/copy";
}

void TestFolderCopy::destinationInsideSourceIsRefused() {
  QFETCH(QString, source);
  QFETCH(QString, dest);
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  env.writeFile(src + "/sub/f", "f");
  Link(src, env.root() + "/link-to-src");
  const QStringList before = Tree(src);

  // The refusal comes before any write: the source tree is unchanged afterwards.
  QVERIFY(platform::CopyFolderContents(env.root() + u'/' + source, env.root() + u'/' + dest).refused);
  QCOMPARE(Tree(src), before);
}

void TestFolderCopy::singleEntryCopyReplacesButNeverAFolder() {
  TestEnvironment env;
  const QString a = env.writeFile(env.root() + "/a", "A");
  const QString folder = env.makeFolder(env.root() + "/folder");
  env.writeFile(folder + "/keep", "k");
  // A file never replaces a folder: the call fails and the folder keeps its content.
  QVERIFY(!platform::CopyEntry(a, folder));
  QVERIFY(QFileInfo(folder + "/keep").isFile());
  const QString b = env.writeFile(env.root() + "/b", "old");
  QVERIFY(platform::CopyEntry(a, b));
  QFile f(b);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("A"));
  // A name of the maximum length still gets its temporary sibling.
  const QString longName = env.root() + u'/' + QString(255, u'n');
  QVERIFY(platform::CopyEntry(a, longName));
  QVERIFY(QFileInfo(longName).isFile());
  QVERIFY(::mkfifo(QFile::encodeName(env.root() + "/fifo").constData(), 0644) == 0);
  // A FIFO is not copied, and no destination entry is made.
  QVERIFY(!platform::CopyEntry(env.root() + "/fifo", env.root() + "/fifo-copy"));
  QVERIFY(!QFileInfo::exists(env.root() + "/fifo-copy"));
}

namespace {

// Runs the copy in a child process, as another user or with a file-size
// limit; the exit code is the number of failed entries (255: the child
// could not be set up).
int CopyInChild(const QString& src, const QString& dst, uid_t uid, rlim_t fileSizeLimit) {
  // The copy runs in a forked child, so the file-size limit and the user switch never reach the
  // test process.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    if (fileSizeLimit != RLIM_INFINITY) {
      const struct rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(255);
    }
    // setgid comes before setuid, since after dropping to an ordinary user the group can no longer
    // be changed. The uid doubles as the group id.
    if (uid != ::getuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(255);
    // The child leaves with _exit so nothing of the test framework runs on in it. 254 marks a
    // refusal, and failure counts stop at 200, below the special codes.
    const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);
    ::_exit(r.refused ? 254 : std::min<int>(int(r.failures.size()), 200));
  }
  int status = 0;
  // Returns -1 when fork or wait fails or the child ends by a signal, so no status is misread as a
  // count.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

QStringList Temporaries(const QString& root) {
  QStringList out;
  // Collects every entry whose name starts with ".pellora-" (rfind at 0 is a prefix test), as a
  // full path; look-alike user files count too.
  for (const auto& e : fs::recursive_directory_iterator(fs::path(QFile::encodeName(root).toStdString())))
    if (e.path().filename().string().rfind(".pellora-", 0) == 0) out << QString::fromStdString(e.path().string());
  return out;
}

}  // namespace

void TestFolderCopy::copyFaults_data() {
  QTest::addColumn<QString>("fault");
  QTest::newRow("link at the destination") << "link";
  QTest::newRow("disk full") << "full";
  QTest::newRow("unreadable file, run as nobody") << "unreadable";
  QTest::newRow("a killed copy's leftovers") << "leftovers";
  QTest::newRow("folder modes") << "modes";
  QTest::newRow("a name that is not UTF-8") << "bytes";
}

void TestFolderCopy::copyFaults() {
  QFETCH(QString, fault);
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  env.writeFile(src + "/a.txt", "alpha");
  env.writeFile(src + "/sub/b.txt", "beta");
  const QString dst = env.root() + "/dst";

  if (fault == "link") {
    // The sandbox copy replaced by a link to somewhere else.
    const QString outside = env.makeFolder(env.root() + "/outside");
    Link(outside, dst);
    // A link in dst's place refuses the whole copy: the linked folder stays empty and the link
    // stays.
    QVERIFY(platform::CopyFolderContents(src, dst).refused);
    QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(QFileInfo(dst).isSymLink());
  } else if (fault == "full") {
    // A file-size limit stands for a full disk: the big file fails, leaves
    // no temporary file, and the rest arrives.
    env.writeFile(src + "/big.bin", QByteArray(256 * 1024, 'x'));
    // The limit is 64 KiB per file: a.txt and b.txt fit, while the 256 KiB big.bin does not, so
    // exactly one entry fails.
    QCOMPARE(CopyInChild(src, dst, ::getuid(), 64 * 1024), 1);
    QVERIFY(!QFileInfo::exists(dst + "/big.bin"));
    QCOMPARE(Temporaries(dst), QStringList());
    QVERIFY(QFileInfo(dst + "/sub/b.txt").isFile());
  } else if (fault == "unreadable") {
    if (::geteuid() != 0) QSKIP("needs root to run the copy as nobody");
    const QString secret = env.writeFile(src + "/secret.txt", "secret");
    QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0) == 0);
    // nobody may pass through the test's folders and write the destination.
    for (const QString& dir : {env.root(), src, src + "/sub"}) QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    // 65534 is taken as nobody; a child that cannot switch exits with 255 and the row is skipped.
    const int failed = CopyInChild(src, dst, 65534, RLIM_INFINITY);
    if (failed == 255) QSKIP("cannot switch to the user nobody here");
    QCOMPARE(failed, 1);
    QVERIFY(!QFileInfo::exists(dst + "/secret.txt"));
    QCOMPARE(Temporaries(dst), QStringList());
    QVERIFY(QFileInfo(dst + "/a.txt").isFile());
    QVERIFY(QFileInfo(dst + "/sub/b.txt").isFile());
  } else if (fault == "leftovers") {
    env.writeFile(src + "/.pellora-0123456789abcdef.tmp", "half");
    env.writeFile(dst + "/.pellora-fedcba9876543210.tmp", "stale");
    env.writeFile(dst + "/sub/.pellora-00000000000000aa.tmp", "stale");
    // A name merely like it is the user's own file.
    env.writeFile(src + "/.pellora-notmine.tmp", "kept");
    // The leftover-looking file in src is hidden from the listing, so it is neither copied nor
    // removed.
    QVERIFY(!platform::ListFolderNames(src).contains(".pellora-0123456789abcdef.tmp"));
    QVERIFY(platform::CopyFolderContents(src, dst).Ok());
    // Of the dot-names in dst only the user's look-alike remains; both stale leftovers were
    // removed.
    QCOMPARE(Temporaries(dst), QStringList{QFile::encodeName(dst) + "/.pellora-notmine.tmp"});
    QVERIFY(QFileInfo(src + "/.pellora-0123456789abcdef.tmp").isFile());
  } else if (fault == "modes") {
    env.writeFile(src + "/ro/inside.txt", "in a read-only folder");
    // umask 022 strips none of the expected bits, so each folder must get exactly its source's
    // mode.
    const mode_t old = ::umask(022);
    QVERIFY(::chmod(QFile::encodeName(src).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(src + "/sub").constData(), 0750) == 0);
    // ro is read-only, yet inside.txt must arrive, so the copy has to fill a folder before giving
    // it its mode.
    QVERIFY(::chmod(QFile::encodeName(src + "/ro").constData(), 0555) == 0);
    const platform::FolderCopyResult r = platform::CopyFolderContents(src, dst);
    ::umask(old);
    QVERIFY(r.Ok());
    auto mode = [](const QString& path) {
      struct stat st;
      return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(mode(dst), 0700);
    QCOMPARE(mode(dst + "/sub"), 0750);
    QCOMPARE(mode(dst + "/ro"), 0555);
    QVERIFY(QFileInfo(dst + "/ro/inside.txt").isFile());
    ::chmod(QFile::encodeName(dst + "/ro").constData(), 0755);
    ::chmod(QFile::encodeName(src + "/ro").constData(), 0755);
  } else if (fault == "bytes") {
    const QByteArray rawSrc = QFile::encodeName(src);
    // A file and a folder whose names hold single high bytes that are not valid UTF-8.
    const QByteArray file = rawSrc + "/caf\xE9.js", folder = rawSrc + "/d\xFF";
    // Removing a.txt leaves three names: the file, the folder and sub.
    QFile::remove(src + "/a.txt");
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0 && ::write(fd, "latin", 5) == 5);
    ::close(fd);
    const QStringList names = platform::ListFolderNames(src);
    QCOMPARE(names.size(), 3);
    // No name carries U+FFFD, so no byte was replaced while decoding.
    for (const QString& name : names) QVERIFY(!name.contains(QChar(0xFFFD)));
    // Encoding the listed names gives back the exact bytes; the test expects the file first and
    // the folder second.
    QCOMPARE(platform::EncodePath(src + u'/' + names[0]), file);
    QCOMPARE(platform::EncodePath(src + u'/' + names[1]), folder);
    QVERIFY(platform::CopyFolderContents(src, dst).Ok());
    struct stat st;
    const QByteArray rawDst = QFile::encodeName(dst);
    // The file arrives under the same bytes with its 5 bytes of content.
    QVERIFY(::stat((rawDst + "/caf\xE9.js").constData(), &st) == 0 && st.st_size == 5);
    QVERIFY(::stat((rawDst + "/d\xFF").constData(), &st) == 0 && S_ISDIR(st.st_mode));
    // The folder item reaches the real bytes too.
    const FolderItem item = FolderItem(src).Child(names[0]);
    QVERIFY(item.Exists());
    QCOMPARE(platform::ReadRegularFile(item.AbsolutePath()), QByteArray("latin"));
  }
}

// QTEST_MAIN only defines main; the test below is a declared slot of the class and runs with the
// rest.
QTEST_MAIN(TestFolderCopy)
// A fresh copy compares equal to its source by size and modification time,
// however it was made: into a new folder, over older files, or whole.
void TestFolderCopy::copiesKeepModificationTimes_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("into a new folder") << "new";
  QTest::newRow("over older files") << "over";
  QTest::newRow("whole, over an older copy") << "whole";
}

void TestFolderCopy::copiesKeepModificationTimes() {
  QFETCH(QString, how);
  TestEnvironment env;
  const QString src = env.makeFolder(env.root() + "/src");
  const QStringList names{"index.html", "Images/back.png"};
  for (const QString& name : names) {
    const QString path = env.writeFile(src + u'/' + name, "new");
    // UTIME_OMIT keeps the access time. The modification time becomes second 1000000000 plus
    // 123456789 ns, so nanoseconds must be copied too.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
  }
  const QString dst = env.root() + "/dst";
  if (how != "new")
    for (const QString& name : names) env.writeFile(dst + u'/' + name, "old and longer");
  const platform::FolderCopyResult r =
      how == "whole" ? platform::CopyFolderWhole(src, dst) : platform::CopyFolderContents(src, dst);
  QVERIFY(r.Ok());
  for (const QString& name : names) {
    struct stat a, b;
    QVERIFY(::stat(QFile::encodeName(src + u'/' + name).constData(), &a) == 0);
    QVERIFY(::stat(QFile::encodeName(dst + u'/' + name).constData(), &b) == 0);
    QCOMPARE(b.st_size, a.st_size);
    // Seconds and nanoseconds are both compared, so a copy that rounds the time or stamps the
    // current one fails.
    QCOMPARE(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
    QCOMPARE(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
  }
}

#include "tst_foldercopy.moc"
