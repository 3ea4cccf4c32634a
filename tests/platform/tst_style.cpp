// The application's style and the program's own pictures load no image-format
// plugin (they once made Qt load all of them before the main window showed),
// and the menu bar's overflow arrow, read late, looks as the style draws it.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/icons.h"
#include "platform/style.h"

namespace {

// The image-format plugins mapped into this process.
QStringList LoadedImagePlugins() {
  // Reading the kernel's map of this process catches every shared object mapped into it, whether
  // or not Qt reports loading it; where this file cannot be opened, an empty list comes back.
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    // Each map line ends with the object's path, and the text from "/imageformats/" on names the
    // plugin; one library usually spans several lines, one per mapped segment, so the contains
    // check keeps each path only once.
    const int at = line.indexOf("/imageformats/");
    if (at >= 0 && !found.contains(QString::fromLocal8Bit(line.mid(at)))) found << QString::fromLocal8Bit(line.mid(at));
  }
  return found;
}

// A 4 x 3 PNG of opaque red with the text "HotSpot" = "1,2", written out by
// hand: Qt's own writer would load the plugins this test looks for.
QByteArray RedPngWithHotSpot() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae, 0xc6, 0x00,
      0x00, 0x00, 0x0b, 0x74, 0x45, 0x58, 0x74, 0x48, 0x6f, 0x74, 0x53, 0x70, 0x6f, 0x74, 0x00, 0x31, 0x2c,
      0x32, 0x1d, 0x7a, 0x24, 0xaa, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38,
      0xc1, 0xc5, 0xf5, 0x1f, 0x19, 0x33, 0x10, 0x14, 0x00, 0x00, 0x34, 0x39, 0x16, 0x45, 0xeb, 0x2f, 0xb5,
      0xbf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // sizeof on the array gives its full byte count, so the whole table is copied into the returned
  // QByteArray.
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

class StyleTest : public QObject {
  Q_OBJECT
  // The style Qt chose by itself.
  QString chosen_;

 private slots:
  // Read before any test calls platform::UseApplicationStyle, so the name is Qt's own choice, and
  // later tests can build a fresh copy of that style through QStyleFactory.
  void initTestCase() { chosen_ = QApplication::style()->name(); }
  // Runs first: it needs a process that has not loaded any plugin yet.
  void picturesAndTheMenuBarLoadNoImagePlugin();
  void overflowArrowLooksAsTheStyleDrawsIt_data();
  void overflowArrowLooksAsTheStyleDrawsIt();
  void otherIconsComeFromTheStyle();
};

void StyleTest::picturesAndTheMenuBarLoadNoImagePlugin() {
  // The check covers the whole process, so it fails if startup or an earlier test already mapped a
  // plugin.
  QVERIFY2(LoadedImagePlugins().isEmpty(), "a plugin was loaded before this test: run it first");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("picture.png"));
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(RedPngWithHotSpot());
  }

  platform::UseApplicationStyle();
  const QImage read = platform::ReadImageFile(path, "png");
  QCOMPARE(read.size(), QSize(4, 3));
  // The size, pixel and text checks show that the file was really decoded, text chunk included,
  // while the final check still finds no plugin mapped.
  QCOMPARE(read.pixel(0, 0), qRgba(200, 10, 10, 255));
  QCOMPARE(read.text(QStringLiteral("HotSpot")), QStringLiteral("1,2"));
  // Showing a window with a menu bar makes the application style draw it before the plugin list is
  // read again.
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("File"));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(LoadedImagePlugins(), QStringList());
}

void StyleTest::overflowArrowLooksAsTheStyleDrawsIt_data() {
  QTest::addColumn<int>("which");
  QTest::addColumn<int>("direction");
  // Enums are stored as int columns and cast back in the test; the horizontal arrow is checked in
  // both layout directions.
  QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::LeftToRight);
  QTest::newRow("horizontal, right to left")
      << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::RightToLeft);
  QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << int(Qt::LeftToRight);
}

void StyleTest::overflowArrowLooksAsTheStyleDrawsIt() {
  QFETCH(int, which);
  QFETCH(int, direction);
  platform::ApplicationStyle style;
  // A separate plain style of the same name gives the reference icon, so any difference comes from
  // the application style's own icon.
  std::unique_ptr<QStyle> plain(QStyleFactory::create(chosen_));
  QVERIFY(plain);
  QStyleOption option;
  option.direction = Qt::LayoutDirection(direction);
  const auto sp = QStyle::StandardPixmap(which);
  const QIcon deferred = style.standardIcon(sp, &option);
  const QIcon expected = plain->standardIcon(sp, &option);
  QVERIFY(!expected.isNull());
  QVERIFY(!deferred.isNull());
  // Sizes, actual sizes and pixmaps at ratio 1 and 2 go through different QIcon entry points, so
  // each is compared at 8, 16 and 32 pixels.
  QCOMPARE(deferred.availableSizes(), expected.availableSizes());
  for (const int size : {8, 16, 32}) {
    QCOMPARE(deferred.actualSize(QSize(size, size)), expected.actualSize(QSize(size, size)));
    QCOMPARE(deferred.pixmap(size).toImage(), expected.pixmap(size).toImage());
    QCOMPARE(deferred.pixmap(QSize(size, size), 2.0).toImage(), expected.pixmap(QSize(size, size), 2.0).toImage());
  }
  for (const qreal scale : {1.0, 2.0}) {
    // The image is the logical 40 x 30 times the scale, so at 2.0 it is 80 x 60, with the ratio
    // set so painting still uses logical coordinates.
    QImage drawn(QSize(40, 30) * scale, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(scale);
    // Copying before the fill gives wanted the same size, format and ratio; both are then cleared,
    // because the new image's pixels start uninitialised.
    QImage wanted = drawn;
    drawn.fill(Qt::transparent);
    wanted.fill(Qt::transparent);
    {
      QPainter painter(&drawn);
      // Disabled mode also compares how each icon derives its disabled look.
      deferred.paint(&painter, QRect(3, 2, 30, 20), Qt::AlignCenter, QIcon::Disabled);
    }
    {
      QPainter painter(&wanted);
      expected.paint(&painter, QRect(3, 2, 30, 20), Qt::AlignCenter, QIcon::Disabled);
    }
    QCOMPARE(drawn, wanted);
  }
  // A copy draws the same.
  const QIcon copy = deferred;
  // Copying a QIcon shares its engine, so this checks that the copy draws through it unchanged.
  QCOMPARE(copy.pixmap(16).toImage(), expected.pixmap(16).toImage());
}

void StyleTest::otherIconsComeFromTheStyle() {
  platform::ApplicationStyle style;
  std::unique_ptr<QStyle> plain(QStyleFactory::create(chosen_));
  // The base style must be the one Qt chose, or the comparisons below would test two different
  // styles.
  QCOMPARE(style.baseStyle()->name(), plain->name());
  for (const auto sp : {QStyle::SP_MessageBoxWarning, QStyle::SP_DirIcon, QStyle::SP_TitleBarCloseButton})
    QCOMPARE(style.standardIcon(sp).pixmap(32).toImage(), plain->standardIcon(sp).pixmap(32).toImage());
}

// QTEST_MAIN creates the QApplication whose style initTestCase reads and runs the slots in
// declaration order, which the first test needs.
QTEST_MAIN(StyleTest)
#include "tst_style.moc"
