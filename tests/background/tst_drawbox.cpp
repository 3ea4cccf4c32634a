// The background drawing: chosen pixels worked out by hand for the starting
// settings and a few others, the shapes that have no size, and the picture
// on disk as a second decoder reads it.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "background/drawbox.h"
#include "platform/folderitem.h"
#include "platform/picturefiles.h"

using background::BoxSettings;
using background::DrawBox;

namespace {

QString Argb(QRgb p) { return QStringLiteral("%1,%2,%3,%4").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p)).arg(qAlpha(p)); }

// The settings of a table row: the starting ones with one change.
BoxSettings Preset(const QString& name) {
  BoxSettings s;
  if (name == "square") s.roundness = 0;
  else if (name == "white fill") s.fill = Qt::white;
  else if (name == "white border") { s.border = Qt::white; s.opacity = 100; }
  else if (name == "no outline") s.opacity = 0;
  else if (name == "opaque outline") s.opacity = 100;
  else if (name == "taller") s.height = 400;
  else if (name == "odd") { s.width = 301; s.height = 301; }
  else if (name == "thin") s.borderWidth = 1;
  else if (name == "no border width") s.borderWidth = 0;
  else if (name == "border wider than the picture") s.borderWidth = 999;
  else if (name == "green on red") { s.fill = QColor(0, 255, 0); s.border = QColor(255, 0, 0); s.opacity = 20; }
  return s;
}

const QString kFill = "153,102,51,255";        // #996633
const QString kOutlineOverFill = "77,51,26,255";  // half of #996633 over black, rounded
const QString kOutlineOverClear = "0,0,0,128";    // black at half opacity
const QString kClear = "0,0,0,0";
const QString kClearWhite = "255,255,255,0";      // pure white made clear

}  // namespace

class DrawBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void pixels_data();
  void pixels();
  void widthLeavesTheVerticalProfileAlone();
  void shapesWithoutSize_data();
  void shapesWithoutSize();
  void largestSizeDrawsOrReportsNull();
  void pngOnDiskMatchesBySecondDecoder();
};

void DrawBoxTest::pixels_data() {
  QTest::addColumn<QString>("preset");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<QString>("argb");
  // Starting settings, 300 x 300: the rectangle covers [5, 295) x [5, 285),
  // corners of radius 25; the 3-pixel outline lies 1 pixel outside and 2
  // inside; shadow layer i covers rows 5 to 303 - i under the same corners.
  QTest::newRow("centre: fill") << "" << 150 << 145 << kFill;
  QTest::newRow("above the outline: clear") << "" << 150 << 3 << kClear;
  QTest::newRow("top outline outside: black at half opacity") << "" << 150 << 4 << kOutlineOverClear;
  QTest::newRow("top outline inside, over the fill") << "" << 150 << 5 << kOutlineOverFill;
  QTest::newRow("top outline inside, second row") << "" << 150 << 6 << kOutlineOverFill;
  QTest::newRow("below the top outline: fill") << "" << 150 << 7 << kFill;
  QTest::newRow("left of the outline: clear") << "" << 3 << 150 << kClear;
  QTest::newRow("left outline outside") << "" << 4 << 150 << kOutlineOverClear;
  QTest::newRow("left outline inside") << "" << 6 << 150 << kOutlineOverFill;
  QTest::newRow("left fill") << "" << 7 << 150 << kFill;
  QTest::newRow("right fill") << "" << 292 << 150 << kFill;
  QTest::newRow("right outline inside") << "" << 293 << 150 << kOutlineOverFill;
  QTest::newRow("right outline outside") << "" << 295 << 150 << kOutlineOverClear;
  QTest::newRow("right of the outline: clear") << "" << 296 << 150 << kClear;
  QTest::newRow("bottom outline inside") << "" << 150 << 284 << kOutlineOverFill;
  // Black at half opacity over the innermost shadow (grey 25, opacity 210):
  // opacity 127.5 + 105 = 232.5, colour 25 * 105 / 232.5 = 11.3.
  QTest::newRow("bottom outline outside, over the shadow") << "" << 150 << 285 << "11,11,11,233";
  QTest::newRow("shadow band 17") << "" << 150 << 286 << "25,25,25,210";
  QTest::newRow("shadow band 16") << "" << 150 << 287 << "40,40,40,195";
  QTest::newRow("shadow band 15") << "" << 150 << 288 << "55,55,55,180";
  QTest::newRow("shadow band 14") << "" << 150 << 289 << "70,70,70,165";
  QTest::newRow("shadow band 13") << "" << 150 << 290 << "85,85,85,150";
  QTest::newRow("shadow band 12") << "" << 150 << 291 << "100,100,100,135";
  QTest::newRow("shadow band 11") << "" << 150 << 292 << "115,115,115,120";
  QTest::newRow("7 rows above the bottom: clear") << "" << 150 << 293 << kClear;
  QTest::newRow("bottom row: clear") << "" << 150 << 299 << kClear;
  // The rounded corner: the outline's outer arc has radius 26 about (30, 30).
  QTest::newRow("rounded corner cut away") << "" << 5 << 5 << kClear;
  QTest::newRow("corner row 12, before the arc") << "" << 10 << 12 << kClear;
  QTest::newRow("corner row 12, outline outside the fill") << "" << 11 << 12 << kOutlineOverClear;
  QTest::newRow("corner row 12, outline over the fill") << "" << 12 << 12 << kOutlineOverFill;
  QTest::newRow("corner row 12, fill") << "" << 15 << 12 << kFill;
  QTest::newRow("no shadow beside the lower corner") << "" << 5 << 292 << kClear;

  QTest::newRow("square: outer corner") << "square" << 4 << 4 << kOutlineOverClear;
  QTest::newRow("square: inner corner") << "square" << 5 << 5 << kOutlineOverFill;
  QTest::newRow("square: corner fill") << "square" << 7 << 7 << kFill;
  QTest::newRow("square: outside the corner") << "square" << 3 << 3 << kClear;
  QTest::newRow("square: shadow corner 17") << "square" << 5 << 286 << "25,25,25,210";
  QTest::newRow("square: shadow corner 11") << "square" << 5 << 292 << "115,115,115,120";
  QTest::newRow("square: right shadow corner") << "square" << 294 << 292 << "115,115,115,120";
  QTest::newRow("square: no shadow left of the shape") << "square" << 4 << 292 << kClear;

  QTest::newRow("white fill: inside clear") << "white fill" << 150 << 145 << kClearWhite;
  QTest::newRow("white fill: outline grey") << "white fill" << 150 << 5 << "128,128,128,255";
  QTest::newRow("white fill: shadow stays") << "white fill" << 150 << 286 << "25,25,25,210";

  QTest::newRow("opaque white outline: clear inside") << "white border" << 150 << 5 << kClearWhite;
  QTest::newRow("opaque white outline: clear outside") << "white border" << 150 << 4 << kClearWhite;
  QTest::newRow("opaque white outline: fill stays") << "white border" << 150 << 7 << kFill;

  QTest::newRow("opacity 0: nothing outside") << "no outline" << 150 << 4 << kClear;
  QTest::newRow("opacity 0: fill to the edge") << "no outline" << 150 << 5 << kFill;
  QTest::newRow("opacity 0: shadow under the edge") << "no outline" << 150 << 285 << "25,25,25,210";
  QTest::newRow("opacity 100: opaque outside") << "opaque outline" << 150 << 4 << "0,0,0,255";
  QTest::newRow("opacity 100: opaque over the shadow") << "opaque outline" << 150 << 285 << "0,0,0,255";
  // Red at 20 % over green: 0.2 * 255 = 51 red, 0.8 * 255 = 204 green.
  QTest::newRow("20 % red over green") << "green on red" << 150 << 5 << "51,204,0,255";
  QTest::newRow("20 % red over clear") << "green on red" << 150 << 4 << "255,0,0,51";

  QTest::newRow("taller: top unchanged") << "taller" << 200 << 4 << kOutlineOverClear;
  QTest::newRow("taller: fill") << "taller" << 200 << 380 << kFill;
  QTest::newRow("taller: bottom outline") << "taller" << 200 << 385 << "11,11,11,233";
  QTest::newRow("taller: band 11") << "taller" << 200 << 392 << "115,115,115,120";
  QTest::newRow("taller: clear below") << "taller" << 200 << 393 << kClear;

  // 301 x 301: the rectangle is 291 x 281 from (5, 5); the same margins.
  QTest::newRow("odd: right outline inside") << "odd" << 295 << 150 << kOutlineOverFill;
  QTest::newRow("odd: right outline outside") << "odd" << 296 << 150 << kOutlineOverClear;
  QTest::newRow("odd: clear right") << "odd" << 297 << 150 << kClear;
  QTest::newRow("odd: band 11") << "odd" << 150 << 293 << "115,115,115,120";
  QTest::newRow("odd: clear below") << "odd" << 150 << 294 << kClear;

  QTest::newRow("width 1: nothing outside") << "thin" << 150 << 4 << kClear;
  QTest::newRow("width 1: one row inside") << "thin" << 150 << 5 << kOutlineOverFill;
  QTest::newRow("width 1: then fill") << "thin" << 150 << 6 << kFill;
  QTest::newRow("width 0: no outline") << "no border width" << 150 << 5 << kFill;
  QTest::newRow("width 999: corner of the picture") << "border wider than the picture" << 0 << 0 << kOutlineOverClear;
  QTest::newRow("width 999: centre") << "border wider than the picture" << 150 << 145 << kOutlineOverFill;
}

void DrawBoxTest::pixels() {
  QFETCH(QString, preset);
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(QString, argb);
  const BoxSettings s = Preset(preset);
  const QImage picture = DrawBox(s);
  QCOMPARE(picture.size(), QSize(s.width, s.height));
  QCOMPARE(picture.format(), QImage::Format_ARGB32);
  QCOMPARE(Argb(picture.pixel(x, y)), argb);
}

void DrawBoxTest::widthLeavesTheVerticalProfileAlone() {
  BoxSettings narrow;
  BoxSettings wide;
  wide.width = 500;
  const QImage a = DrawBox(narrow);
  const QImage b = DrawBox(wide);
  for (int y = 0; y < 300; ++y) {
    QCOMPARE(Argb(b.pixel(250, y)), Argb(a.pixel(150, y)));
    QCOMPARE(Argb(b.pixel(4, y)), Argb(a.pixel(4, y)));
  }
}

void DrawBoxTest::shapesWithoutSize_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("made");
  QTest::newRow("0 x 300") << 0 << 300 << false;
  QTest::newRow("300 x 0") << 300 << 0 << false;
  QTest::newRow("empty") << 0 << 0 << false;
  QTest::newRow("negative") << -20 << 300 << false;
  QTest::newRow("1 x 1") << 1 << 1 << true;
  QTest::newRow("9 x 19: negative shape") << 9 << 19 << true;
  QTest::newRow("10 x 20: shape of no size") << 10 << 20 << true;
  QTest::newRow("9 x 300: only the width negative") << 9 << 300 << true;
}

void DrawBoxTest::shapesWithoutSize() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(bool, made);
  BoxSettings s;
  s.width = width;
  s.height = height;
  const QImage picture = DrawBox(s);
  QCOMPARE(!picture.isNull(), made);
  if (!made) return;
  QCOMPARE(picture.size(), QSize(width, height));
  // Nothing of a shape without size is drawn: the picture stays clear.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) QCOMPARE(qAlpha(picture.pixel(x, y)), 0);
}

void DrawBoxTest::largestSizeDrawsOrReportsNull() {
  BoxSettings s;
  s.width = 9999;
  s.height = 9999;
  const QImage picture = DrawBox(s);
  // Either the picture is made whole, or a null image says it could not be.
  if (picture.isNull()) QSKIP("9999 x 9999 could not be allocated here");
  QCOMPARE(picture.size(), QSize(9999, 9999));
  QCOMPARE(Argb(picture.pixel(4999, 4994)), kFill);
  QCOMPARE(Argb(picture.pixel(4999, 9999 - 15)), "11,11,11,233");
  QCOMPARE(Argb(picture.pixel(4999, 9999 - 7)), kClear);
}

void DrawBoxTest::pngOnDiskMatchesBySecondDecoder() {
  QTemporaryDir dir;
  const QImage picture = DrawBox(BoxSettings());
  const platform::FolderItem file(dir.path() + "/Default.png");
  QVERIFY(platform::SavePicturePNG(file, picture));

  // Python's zlib: every pixel, colour and opacity.
  QProcess python;
  python.start("python3", {QString::fromLocal8Bit(qgetenv("PELLORA_TEST_DATA")) + "/background/decode_png.py",
                           file.AbsolutePath()});
  QVERIFY(python.waitForFinished(60000));
  QCOMPARE(python.exitCode(), 0);
  const QByteArray out = python.readAllStandardOutput();
  const int header = out.indexOf('\n');
  QCOMPARE(out.left(header), QByteArray("300 300"));
  const QByteArray rgba = out.mid(header + 1);
  QCOMPARE(rgba.size(), 300 * 300 * 4);
  int differing = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const auto* p = reinterpret_cast<const uchar*>(rgba.constData()) + (y * 300 + x) * 4;
      if (qRgba(p[0], p[1], p[2], p[3]) != picture.pixel(x, y)) ++differing;
    }
  QCOMPARE(differing, 0);

  // ImageMagick: the size, and the fill and a shadow band by their colours.
  auto identify = [&](const QString& format) {
    QProcess im;
    im.start("identify", {"-format", format, file.AbsolutePath()});
    im.waitForFinished(60000);
    return QString::fromLatin1(im.readAllStandardOutput()).trimmed();
  };
  QCOMPARE(identify("%w %h"), "300 300");
  QVERIFY2(identify("%[pixel:p{150,145}]").contains("153,102,51"), qPrintable(identify("%[pixel:p{150,145}]")));
  QVERIFY2(identify("%[pixel:p{150,286}]").contains("25,25,25"), qPrintable(identify("%[pixel:p{150,286}]")));
  QVERIFY2(identify("%[fx:round(255*p{150,286}.a)]") == "210", qPrintable(identify("%[fx:round(255*p{150,286}.a)]")));
}

QTEST_MAIN(DrawBoxTest)
#include "tst_drawbox.moc"
