// PNG files written whole or not at all (links at the target replaced, never
// followed; nothing left behind after a failure) and pictures read back
// scaled, also ones too large to decode whole.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folderitem.h"
#include "platform/picturefiles.h"

using platform::FolderItem;

namespace {

// Fills the image half-transparent and makes one corner pixel opaque red, so a read-back can check
// that alpha survives and that pixel (0, 0) stays where it was written.
QImage Sample(int w = 40, int h = 30) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 128));
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  return image;
}

// On failure QVERIFY returns from this helper only, so the calling test goes on with whatever was
// or was not written.
void WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A file that cannot be opened reads as an empty array, so it compares unequal to any expected
// content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden and system entries are listed too, so a dot-named temporary file left beside the target
// shows up. Sorting by name keeps the comparisons stable.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder in which no new file can be made. Permissions do not stop root,
// so there a folder of /proc stands in for it.
QString UnwritableFolder(const QString& root) {
  const QString folder = root + "/readonly";
  QDir().mkpath(folder);
  ::chmod(QFile::encodeName(folder).constData(), 0555);
  // The check runs after chmod, so it tests the permission actually in effect rather than guessing
  // from the user id.
  if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) return QStringLiteral("/proc/self");
  return folder;
}

}  // namespace

class PictureFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void savesAReadablePng();
  void replacesAnExistingFileWhole();
  void replacesALinkNeverItsTarget();
  void failuresWriteNothing_data();
  void failuresWriteNothing();
  void opensScaledAndRefusesNonRegularFiles();
  void opensAPictureTooLargeToDecodeWhole();
};

void PictureFilesTest::savesAReadablePng() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Image.png";
  QVERIFY(platform::SavePicturePNG(FolderItem(path), Sample()));
  // The first eight bytes must be the standard PNG signature, which proves the format whatever the
  // file is named.
  QCOMPARE(ReadAll(path).left(8), QByteArray("\x89PNG\r\n\x1a\n"));
  const QImage back(path);
  QCOMPARE(back.size(), QSize(40, 30));
  // An opaque pixel has the same value premultiplied or not, so no conversion is needed here.
  QCOMPARE(back.pixel(0, 0), qRgba(255, 0, 0, 255));
  // Converting to straight ARGB32 first lets the half-transparent fill compare as it was written,
  // whatever format the reader returns.
  QCOMPARE(back.convertToFormat(QImage::Format_ARGB32).pixel(5, 5), qRgba(10, 20, 30, 128));
  // Only the target is in the folder, so no temporary file is left beside it.
  QCOMPARE(Entries(dir.path()), QStringList{"Image.png"});
  // A new file gets the ordinary permissions, not those of a private temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
  // For example, a umask of 022 expects mode 0644.
  QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
}

void PictureFilesTest::replacesAnExistingFileWhole() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Default.png";
  // The 100000-byte file makes any leftover tail visible: a write over it without truncation would
  // keep the size far above the 1000 checked below.
  WriteText(path, QByteArray(100000, 'x'));
  QVERIFY(platform::SavePicturePNG(FolderItem(path), Sample(2, 2)));
  QCOMPARE(QImage(path).size(), QSize(2, 2));
  QVERIFY(QFileInfo(path).size() < 1000);
  QCOMPARE(Entries(dir.path()), QStringList{"Default.png"});
}

void PictureFilesTest::replacesALinkNeverItsTarget() {
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/support");
  const QString outside = dir.path() + "/outside.txt";
  WriteText(outside, "keep me");
  const QString target = dir.path() + "/support/Default.png";
  // Makes target a symbolic link that points at outside.
  QVERIFY(QFile::link(outside, target));
  QVERIFY(platform::SavePicturePNG(FolderItem(target), Sample()));
  // The unchanged contents show that the save did not write through the link.
  QCOMPARE(ReadAll(outside), QByteArray("keep me"));
  QVERIFY(!QFileInfo(target).isSymLink());
  QCOMPARE(QImage(target).size(), QSize(40, 30));

  // A dangling link is replaced just the same.
  const QString dangling = dir.path() + "/support/Default_back.png";
  QVERIFY(QFile::link(dir.path() + "/nowhere.png", dangling));
  QVERIFY(platform::SavePicturePNG(FolderItem(dangling), Sample()));
  QVERIFY(!QFileInfo(dangling).isSymLink());
  QVERIFY(!QFileInfo::exists(dir.path() + "/nowhere.png"));
}

void PictureFilesTest::failuresWriteNothing_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("folder missing") << "missing";
  QTest::newRow("a file in the folder's place") << "file";
  QTest::newRow("folder refuses new files") << "unwritable";
  QTest::newRow("a folder at the target") << "folder target";
  QTest::newRow("no picture") << "null image";
  QTest::newRow("no file") << "nil";
}

void PictureFilesTest::failuresWriteNothing() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  QString folder = dir.path() + "/support";
  QImage image = Sample();
  QString name = "Default.png";
  // A regular file named support stands where the folder would be.
  if (kind == "file") WriteText(folder, "not a folder");
  else if (kind == "unwritable") folder = UnwritableFolder(dir.path());
  else if (kind == "folder target") QDir().mkpath(folder + "/Default.png");
  else if (kind == "null image") QDir().mkpath(folder), image = QImage();
  const FolderItem file = kind == "nil" ? FolderItem() : FolderItem(folder + "/" + name);
  // Taken after each row's setup, so only what the save itself adds or removes is compared.
  const QStringList before = Entries(dir.path());
  QString why;
  QVERIFY(!platform::SavePicturePNG(file, image, &why));
  // Every failing row must also give a reason.
  QVERIFY(!why.isEmpty());
  // Nothing made: no folder, no file, no temporary file left behind.
  QCOMPARE(Entries(dir.path()), before);
  // The folder check is skipped for /proc/self, whose entries are not this test's.
  if (QFileInfo(folder).isDir() && !folder.startsWith("/proc")) {
    QStringList expected;
    if (kind == "folder target") expected << "Default.png";
    QCOMPARE(Entries(folder), expected);
  }
}

void PictureFilesTest::opensScaledAndRefusesNonRegularFiles() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Image.png";
  QVERIFY(platform::SavePicturePNG(FolderItem(path), Sample(300, 200)));
  QSize full;
  QSize asked;
  const QImage small = platform::OpenPictureScaled(
      FolderItem(path), [&](QSize s) { asked = s; return QSize(75, 50); }, &full);
  QCOMPARE(asked, QSize(300, 200));
  QCOMPARE(full, QSize(300, 200));
  QCOMPARE(small.size(), QSize(75, 50));

  // An empty scaled size gives no picture, but the size is still known.
  QVERIFY(platform::OpenPictureScaled(FolderItem(path), [](QSize) { return QSize(0, 150); }, &full).isNull());
  QCOMPARE(full, QSize(300, 200));

  const auto same = [](QSize s) { return s; };
  QVERIFY(QFile::link(path, dir.path() + "/link.png"));
  QVERIFY(platform::OpenPictureScaled(FolderItem(dir.path() + "/link.png"), same, &full).isNull());
  // full still held 300 x 200 from the call above, so an invalid size shows that a refused open
  // resets it.
  QVERIFY(!full.isValid());
  QVERIFY(platform::OpenPictureScaled(FolderItem(dir.path() + "/missing.png"), same).isNull());
  QVERIFY(platform::OpenPictureScaled(FolderItem(dir.path()), same).isNull());
  // A read-only open of a FIFO with no writer would block, so the test hangs if the FIFO is read
  // rather than refused.
  QVERIFY(::mkfifo(QFile::encodeName(dir.path() + "/fifo.png").constData(), 0600) == 0);
  QVERIFY(platform::OpenPictureScaled(FolderItem(dir.path() + "/fifo.png"), same).isNull());
  // The name ends in .png but the content is not a picture.
  WriteText(dir.path() + "/text.png", "not a picture");
  QVERIFY(platform::OpenPictureScaled(FolderItem(dir.path() + "/text.png"), same).isNull());
}

void PictureFilesTest::opensAPictureTooLargeToDecodeWhole() {
  // 6000 x 6000 at four bytes a pixel is 144 MB, over the reader's limit.
  QTemporaryDir dir;
  const QString path = dir.path() + "/Large.png";
  {
    QImage large(6000, 6000, QImage::Format_ARGB32);
    // QImage is null when the allocation fails, so the check stops the test before it fills
    // nothing.
    QVERIFY(!large.isNull());
    large.fill(qRgba(0, 0, 255, 255));
    // The scope ends here so the large image is freed before the file is read back.
    QVERIFY(platform::SavePicturePNG(FolderItem(path), large));
  }
  QSize full;
  const QImage preview = platform::OpenPictureScaled(FolderItem(path), [](QSize) { return QSize(150, 150); }, &full);
  QCOMPARE(full, QSize(6000, 6000));
  QCOMPARE(preview.size(), QSize(150, 150));
  // The source is a uniform blue fill, so the centre pixel of any scaling stays blue.
  QCOMPARE(QColor(preview.pixel(75, 75)), QColor(0, 0, 255));
}

QTEST_MAIN(PictureFilesTest)
#include "tst_picturefiles.moc"
