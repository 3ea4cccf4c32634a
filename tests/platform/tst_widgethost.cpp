// The stand-ins: the widget host's on/off switch kept under the XDG config
// home, the picture test and the file icons.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/icons.h"
#include "platform/widgethost.h"
#include "support/doubles/environment.h"

class TestWidgetHost : public QObject {
  Q_OBJECT

 private slots:
  void hostSwitchIsKeptInConfigHome();
  void pictureFiles_data();
  void pictureFiles();
  void iconsForEveryKindOfEntry_data();
  void iconsForEveryKindOfEntry();
};

void TestWidgetHost::hostSwitchIsKeptInConfigHome() {
  TestEnvironment env;
  const QString config = env.root() + "/config";
  // XDG_CONFIG_HOME is set before any call, so the preferences path must lie under the test's own
  // config folder.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  QVERIFY(platform::WidgetHostPreferencesPath().startsWith(config + u'/'));
  // With no preferences file yet, the host reads as switched on.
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
  // Pictures are recognised by their contents, not their names: JPEG data under .txt is a picture,
  // while text under .png (row 484) is not.
  QTest::newRow("jpeg under a .txt name") << "jpeg-as-txt" << true;
  QTest::newRow("tiff") << "tiff" << true;
  QTest::newRow("text named .png") << "text-as-png" << false;
  QTest::newRow("empty .gif") << "empty-gif" << false;
  QTest::newRow("folder") << "folder" << false;
  QTest::newRow("FIFO named .png") << "fifo" << false;
  QTest::newRow("missing") << "missing" << false;
  QTest::newRow("link to a png") << "link" << true;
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
    // TIFF support comes from an optional image plug-in, so the row is skipped rather than failed
    // when Qt has none.
    if (!QImageWriter::supportedImageFormats().contains("tiff")) QSKIP("no TIFF plug-in installed");
    path += ".tiff";
    QVERIFY(image.save(path, "TIFF"));
  } else if (kind == QLatin1String("text-as-png")) {
    path = env.writeFile(path + ".png", "just text, no picture");
  } else if (kind == QLatin1String("empty-gif")) {
    // A zero-byte file is not a picture, even with a picture extension.
    path = env.writeFile(path + ".gif");
  } else if (kind == QLatin1String("folder")) {
    path = env.makeFolder(path + ".png");
  } else if (kind == QLatin1String("fifo")) {
    path += ".png";
    // The FIFO must be reported as not a picture. Opening it for reading would wait for a writer
    // and hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
  } else if (kind == QLatin1String("link")) {
    QVERIFY(image.save(env.root() + "/target.png", "PNG"));
    path += ".png";
    // The relative link target resolves in the link's own folder, where target.png lies, so
    // following it reaches a real PNG.
    QVERIFY(::symlink("target.png", QFile::encodeName(path).constData()) == 0);
  }
  QCOMPARE(platform::IsPictureFile(path), picture);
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
  // Even a dangling link or a missing path must yield a 16×16 icon.
  const QImage icon = platform::FileIcon(path, 16).toImage();
  QCOMPARE(icon.size(), QSize(16, 16));
  QVERIFY(icon.hasAlphaChannel());
  int opaque = 0;
  // This counts the pixels with nonzero alpha. 16 × 16 = 256, so fewer than 256 means at least one
  // pixel is fully transparent.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) > 0;
  // Something is drawn, and the mask leaves some of the square clear.
  QVERIFY(opaque > 0);
  QVERIFY(opaque < 256);
}

QTEST_MAIN(TestWidgetHost)
#include "tst_widgethost.moc"
