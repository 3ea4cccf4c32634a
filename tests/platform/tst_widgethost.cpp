// The stand-ins: the widget host's on/off switch kept under the XDG config
// home, the picture test and the file icons.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/icons.h"
#include "platform/widgethost.h"
#include "support/doubles/environment.h"

class TestWidgetHost : public QObject {
  Q_OBJECT

 private slots:
  void hostSwitchIsKeptInConfigHome();
  void pictureFiles_data();
  void pictureFiles();
  void mainPageReadsRegularFilesOnly_data();
  void mainPageReadsRegularFilesOnly();
  void regularFilesOnly_data();
  void regularFilesOnly();
  void iconsForEveryKindOfEntry_data();
  void iconsForEveryKindOfEntry();
};

void TestWidgetHost::hostSwitchIsKeptInConfigHome() {
  TestEnvironment env;
  const QString config = env.root() + "/config";
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  QVERIFY(platform::WidgetHostPreferencesPath().startsWith(config + u'/'));
  QVERIFY(!platform::WidgetHostDisabled());

  QVERIFY(platform::SetWidgetHostDisabled(true));
  QVERIFY(QFileInfo(platform::WidgetHostPreferencesPath()).isFile());
  QVERIFY(platform::WidgetHostDisabled());
  QVERIFY(platform::SetWidgetHostDisabled(false));
  QVERIFY(!platform::WidgetHostDisabled());

  // Unknown contents read as switched on.
  env.writeFile(platform::WidgetHostPreferencesPath(), "garbage\nmcx-disabled-not=YES\n");
  QVERIFY(!platform::WidgetHostDisabled());
  // A config home that cannot hold the file: the write reports failure.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(env.writeFile(env.root() + "/a-file", "x")));
  QVERIFY(!platform::SetWidgetHostDisabled(true));
}

void TestWidgetHost::pictureFiles_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("picture");
  QTest::newRow("png") << "png" << true;
  QTest::newRow("jpeg under a .txt name") << "jpeg-as-txt" << true;
  QTest::newRow("tiff") << "tiff" << true;
  QTest::newRow("text named .png") << "text-as-png" << false;
  QTest::newRow("empty .gif") << "empty-gif" << false;
  QTest::newRow("folder") << "folder" << false;
  QTest::newRow("FIFO named .png") << "fifo" << false;
  QTest::newRow("missing") << "missing" << false;
  QTest::newRow("link to a png") << "link" << true;
  // Texts that merely begin like a picture's signature are no pictures.
  QTest::newRow("PBM-like script") << "text:P1 = 3;\nvar x = P1 * 2;\n" << false;
  QTest::newRow("BMP-like text") << "text:BMI calculator\nweight / height^2\n" << false;
  QTest::newRow("GIF-like text") << "text:GIF89a is a picture format from 1989.\n" << false;
  QTest::newRow("XPM-like script") << "text:/* XPM */\nvar icon = 1;\n" << false;
  QTest::newRow("PGM-like text") << "text:P5 is the next step\n" << false;
  QTest::newRow("a real tiny PBM") << "text:P1\n2 1\n0 1\n" << true;
}

void TestWidgetHost::pictureFiles() {
  QFETCH(QString, kind);
  QFETCH(bool, picture);
  TestEnvironment env;
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QString path = env.root() + "/item";
  if (kind == QLatin1String("png")) {
    path += ".png";
    QVERIFY(image.save(path, "PNG"));
  } else if (kind == QLatin1String("jpeg-as-txt")) {
    path += ".txt";
    QVERIFY(image.save(path, "JPEG"));
  } else if (kind == QLatin1String("tiff")) {
    if (!QImageWriter::supportedImageFormats().contains("tiff")) QSKIP("no TIFF plug-in installed");
    path += ".tiff";
    QVERIFY(image.save(path, "TIFF"));
  } else if (kind == QLatin1String("text-as-png")) {
    path = env.writeFile(path + ".png", "just text, no picture");
  } else if (kind == QLatin1String("empty-gif")) {
    path = env.writeFile(path + ".gif");
  } else if (kind == QLatin1String("folder")) {
    path = env.makeFolder(path + ".png");
  } else if (kind == QLatin1String("fifo")) {
    path += ".png";
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
  } else if (kind.startsWith(QLatin1String("text:"))) {
    path = env.writeFile(path + ".js", kind.mid(5).toUtf8());
  } else if (kind == QLatin1String("link")) {
    QVERIFY(image.save(env.root() + "/target.png", "PNG"));
    path += ".png";
    QVERIFY(::symlink("target.png", QFile::encodeName(path).constData()) == 0);
  }
  QCOMPARE(platform::IsPictureFile(path), picture);
  QCOMPARE(!platform::OpenAsPicture(path).isNull(), picture);
}

// Info.plist may be anything a bundle holds: a link to a FIFO or to a
// device is passed over at once (opening it would wait for a writer, or
// never end), and the first page is shown instead.
void TestWidgetHost::mainPageReadsRegularFilesOnly_data() {
  QTest::addColumn<QString>("plist");
  QTest::newRow("FIFO") << "fifo";
  QTest::newRow("link to a FIFO") << "link to fifo";
  QTest::newRow("link to a device") << "/dev/zero";
  QTest::newRow("folder") << "folder";
}

void TestWidgetHost::mainPageReadsRegularFilesOnly() {
  QFETCH(QString, plist);
  TestEnvironment env;
  const QString bundle = env.makeFolder(env.root() + "/W.wdgt");
  env.writeFile(bundle + "/a.html", "first");
  env.writeFile(bundle + "/main.html", "named");
  const QByteArray at = QFile::encodeName(bundle + "/Info.plist");
  const QByteArray fifo = QFile::encodeName(env.root() + "/fifo");
  if (plist == "fifo") QVERIFY(::mkfifo(at.constData(), 0644) == 0);
  else if (plist == "link to fifo") QVERIFY(::mkfifo(fifo.constData(), 0644) == 0 && ::symlink(fifo.constData(), at.constData()) == 0);
  else if (plist == "folder") QVERIFY(QDir().mkdir(bundle + "/Info.plist"));
  else QVERIFY(::symlink(plist.toUtf8().constData(), at.constData()) == 0);
  QCOMPARE(platform::WidgetMainPage(platform::FolderItem(bundle)).Name(), QStringLiteral("a.html"));

  // A regular Info.plist still names the page.
  ::unlink(at.constData());
  QDir().rmdir(bundle + "/Info.plist");
  env.writeFile(bundle + "/Info.plist",
                "<plist><dict><key>MainHTML</key><string>main.html</string></dict></plist>");
  QCOMPARE(platform::WidgetMainPage(platform::FolderItem(bundle)).Name(), QStringLiteral("main.html"));
}

// The one reader of files from a bundle or the disk.
void TestWidgetHost::regularFilesOnly_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("status");
  QTest::newRow("file") << "file" << int(platform::ReadStatus::Ok);
  QTest::newRow("link to a file") << "link to file" << int(platform::ReadStatus::Ok);
  QTest::newRow("FIFO") << "fifo" << int(platform::ReadStatus::NotRegular);
  QTest::newRow("link to a FIFO") << "link to fifo" << int(platform::ReadStatus::NotRegular);
  QTest::newRow("link to a device") << "link to device" << int(platform::ReadStatus::NotRegular);
  QTest::newRow("folder") << "folder" << int(platform::ReadStatus::NotRegular);
  QTest::newRow("missing") << "missing" << int(platform::ReadStatus::Failed);
  QTest::newRow("too large") << "large" << int(platform::ReadStatus::TooLarge);
}

void TestWidgetHost::regularFilesOnly() {
  QFETCH(QString, kind);
  QFETCH(int, status);
  TestEnvironment env;
  const QString path = env.root() + "/entry";
  const QByteArray raw = QFile::encodeName(path);
  const QString target = env.writeFile(env.root() + "/target", "content");
  if (kind == "file") env.writeFile(path, "content");
  else if (kind == "link to file") QVERIFY(QFile::link(target, path));
  else if (kind == "fifo") QVERIFY(::mkfifo(raw.constData(), 0644) == 0);
  else if (kind == "link to fifo") QVERIFY(::mkfifo(QFile::encodeName(env.root() + "/f").constData(), 0644) == 0 && QFile::link(env.root() + "/f", path));
  else if (kind == "link to device") QVERIFY(QFile::link("/dev/zero", path));
  else if (kind == "folder") env.makeFolder(path);
  else if (kind == "large") env.writeFile(path, QByteArray(100, 'x'));
  QByteArray bytes;
  QCOMPARE(int(platform::ReadRegularFile(path, 50, &bytes)), status);
  QCOMPARE(bytes, status == int(platform::ReadStatus::Ok) ? QByteArray("content") : QByteArray());
  QCOMPARE(platform::IsRegularFile(path), kind == "file" || kind == "link to file" || kind == "large");
}

void TestWidgetHost::iconsForEveryKindOfEntry_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("file") << "file";
  QTest::newRow("folder") << "folder";
  QTest::newRow("dangling link") << "dangling";
  QTest::newRow("missing") << "missing";
}

void TestWidgetHost::iconsForEveryKindOfEntry() {
  QFETCH(QString, kind);
  TestEnvironment env;
  QString path = env.root() + "/entry";
  if (kind == QLatin1String("file")) env.writeFile(path, "x");
  else if (kind == QLatin1String("folder")) env.makeFolder(path);
  else if (kind == QLatin1String("dangling")) QVERIFY(::symlink("nowhere", QFile::encodeName(path).constData()) == 0);
  const QImage icon = platform::FileIcon(path, 16).toImage();
  QCOMPARE(icon.size(), QSize(16, 16));
  QVERIFY(icon.hasAlphaChannel());
  int opaque = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) > 0;
  // Something is drawn, and the mask leaves some of the square clear.
  QVERIFY(opaque > 0);
  QVERIFY(opaque < 256);
}

QTEST_MAIN(TestWidgetHost)
#include "tst_widgethost.moc"
