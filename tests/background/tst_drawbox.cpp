// The background drawing: chosen pixels worked out by hand for the starting
// settings and a few others, the shapes that have no size, and the picture
// on disk as a second decoder reads it.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "background/drawbox.h"
#include "platform/folderitem.h"
#include "platform/picturefiles.h"
#include "support/doubles/golden.h"

using background::BoxSettings;
using background::DrawBox;

namespace {

// A pixel is written as red,green,blue,alpha in decimal, so rows can give expected pixels as plain
// strings and a failure prints both values readably.
QString Argb(QRgb p) { return QStringLiteral("%1,%2,%3,%4").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p)).arg(qAlpha(p)); }

// The settings of a table row: the starting ones with one change.
BoxSettings Preset(const QString& name) {
  // Any name no branch matches, the empty one included, leaves the starting settings: 300 by 300,
  // roundness 50, border width 3 at opacity 50, fill #996633 and a black outline, which the pixel
  // rows assume.
  BoxSettings s;
  if (name == "square") s.roundness = 0;
  else if (name == "white fill") s.fill = Qt::white;
  else if (name == "white border") { s.border = Qt::white; s.opacity = 100; }
  else if (name == "no outline") s.opacity = 0;
  else if (name == "opaque outline") s.opacity = 100;
  else if (name == "opaque square") { s.opacity = 100; s.roundness = 0; }
  else if (name == "taller") s.height = 400;
  else if (name == "odd") { s.width = 301; s.height = 301; }
  else if (name == "thin") s.borderWidth = 1;
  else if (name == "no border width") s.borderWidth = 0;
  else if (name == "border wider than the picture") s.borderWidth = 999;
  else if (name == "green on red") { s.fill = QColor(0, 255, 0); s.border = QColor(255, 0, 0); s.opacity = 20; }
  return s;
}

const QString kFill = "153,102,51,255";        // #996633
// Black at half opacity over the innermost shadow (grey 25, opacity 210):
// opacity 127.5 + 105 = 232.5, colour 25 * 105 / 232.5 = 11.3.
const QString kOutlineOverBand17 = "11,11,11,233";
const QString kBand17 = "25,25,25,210";           // the darkest shadow layer
// Fully clear black, what lies outside every shape.
const QString kClear = "0,0,0,0";
const QString kClearWhite = "255,255,255,0";      // pure white made clear

// Empty when the picture has the pixels of its golden PNG under
// tests/data/background/; otherwise what differs. With
// PELLORA_REFRESH_GOLDEN=1 the golden file is written from the picture, as
// the program writes its PNG files.
QString GoldenDifference(const QString& name, const QImage& picture) {
  // GoldenPath gives the file's place among the test data.
  const QString path = GoldenPath(QStringLiteral("background/") + name);
  // In refresh mode the picture becomes the golden file and the case passes, so a refresh run
  // checks nothing.
  if (qEnvironmentVariable("PELLORA_REFRESH_GOLDEN") == QLatin1String("1")) {
    QString why;
    if (!platform::SavePicturePNG(platform::FolderItem(path), picture, &why)) return path + ": " + why;
    qInfo("golden file %s refreshed", qPrintable(path));
    return QString();
  }
  // The golden file is converted to ARGB32, the format DrawBox returns, so pixel values compare
  // directly.
  const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
  if (golden.isNull()) return path + " is missing (PELLORA_REFRESH_GOLDEN=1 writes it)";
  // A size mismatch is reported before the pixel loop, which walks the golden file's size.
  if (golden.size() != picture.size())
    return QStringLiteral("%1 x %2 where the golden file is %3 x %4")
        .arg(picture.width()).arg(picture.height()).arg(golden.width()).arg(golden.height());
  int differing = 0;
  QString first;
  // Every differing pixel is counted; the post-increment makes the test true only for the first,
  // so only that one is described.
  for (int y = 0; y < golden.height(); ++y)
    for (int x = 0; x < golden.width(); ++x)
      if (golden.pixel(x, y) != picture.pixel(x, y) && differing++ == 0)
        first = QStringLiteral("(%1, %2) is %3, the golden file has %4")
                    .arg(x).arg(y).arg(Argb(picture.pixel(x, y)), Argb(golden.pixel(x, y)));
  // An empty result means a match, which the case checks with isEmpty.
  return differing ? QStringLiteral("%1 pixels differ; first %2").arg(differing).arg(first) : QString();
}

}  // namespace

class DrawBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void pixels_data();
  void pixels();
  void outlineLiesInsideTheShape_data();
  void outlineLiesInsideTheShape();
  void widthLeavesTheVerticalProfileAlone();
  void matchesGoldenPictures_data();
  void matchesGoldenPictures();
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
  // Starting settings, 300 x 300: the rectangle covers [5, 295) x [5, 285)
  // with corners of radius 25 about (30, 30) and the like; the 3-pixel
  // outline is the band just inside its edge, the fill [8, 292) x [8, 282)
  // with corners of radius 22 about the same points. Shadow layer i covers
  // rows 5 to 303 - i under the same corners, so the whole rectangle lies
  // over the darkest layer and the outline is seen over it.
  QTest::newRow("centre: fill") << "" << 150 << 145 << kFill;
  // Row 4 is the last row above the rectangle's top edge at 5.
  QTest::newRow("above the rectangle: clear") << "" << 150 << 4 << kClear;
  QTest::newRow("top outline, outer row: black at half opacity") << "" << 150 << 5 << kOutlineOverBand17;
  QTest::newRow("top outline, middle row") << "" << 150 << 6 << kOutlineOverBand17;
  QTest::newRow("top outline, inner row") << "" << 150 << 7 << kOutlineOverBand17;
  QTest::newRow("fill right below the outline") << "" << 150 << 8 << kFill;
  QTest::newRow("left of the rectangle: clear") << "" << 4 << 150 << kClear;
  QTest::newRow("left outline, outer column") << "" << 5 << 150 << kOutlineOverBand17;
  QTest::newRow("left outline, inner column") << "" << 7 << 150 << kOutlineOverBand17;
  QTest::newRow("left fill") << "" << 8 << 150 << kFill;
  QTest::newRow("right fill") << "" << 291 << 150 << kFill;
  // The fill covers [8, 292), so 292 to 294 are the right outline and 295 is outside.
  QTest::newRow("right outline, inner column") << "" << 292 << 150 << kOutlineOverBand17;
  QTest::newRow("right outline, outer column") << "" << 294 << 150 << kOutlineOverBand17;
  QTest::newRow("right of the rectangle: clear") << "" << 295 << 150 << kClear;
  QTest::newRow("bottom fill") << "" << 150 << 281 << kFill;
  // The rectangle ends before row 285, so its three outline rows are 282 to 284.
  QTest::newRow("bottom outline, inner row") << "" << 150 << 282 << kOutlineOverBand17;
  QTest::newRow("bottom outline, outer row") << "" << 150 << 284 << kOutlineOverBand17;
  // Layer 17 reaches row 286, two rows past the rectangle, so it shows on rows 285 and 286.
  QTest::newRow("shadow band 17 below the rectangle") << "" << 150 << 285 << kBand17;
  QTest::newRow("shadow band 17, second row") << "" << 150 << 286 << kBand17;
  // Each lighter layer reaches one row further, to 303 minus its number, and is 15 lighter and 15
  // less opaque: layer 16 on row 287 is grey 40 at opacity 195, and layer 11 on row 292 is 25 + 6
  // * 15 = 115 at 210 - 6 * 15 = 120.
  QTest::newRow("shadow band 16") << "" << 150 << 287 << "40,40,40,195";
  QTest::newRow("shadow band 15") << "" << 150 << 288 << "55,55,55,180";
  QTest::newRow("shadow band 14") << "" << 150 << 289 << "70,70,70,165";
  QTest::newRow("shadow band 13") << "" << 150 << 290 << "85,85,85,150";
  QTest::newRow("shadow band 12") << "" << 150 << 291 << "100,100,100,135";
  QTest::newRow("shadow band 11") << "" << 150 << 292 << "115,115,115,120";
  // Layer 11 is the last: row 293, 7 rows above the picture's bottom, and everything from there
  // down is clear.
  QTest::newRow("7 rows above the bottom: clear") << "" << 150 << 293 << kClear;
  QTest::newRow("bottom row: clear") << "" << 150 << 299 << kClear;
  // The rounded corner about (30, 30): on row 12 the rectangle's arc
  // (radius 25) starts at x = 12 and the fill's (radius 22) at x = 17.
  QTest::newRow("rounded corner cut away") << "" << 5 << 5 << kClear;
  // At pixel centres, row 12 lies 17.5 above the corner's centre; the radius-25 arc then lies
  // 17.85 left of 30, at 12.15, so pixel 12 is the first inside, and the radius-22 arc lies 13.33
  // left, at 16.67, so the fill starts with pixel 17.
  QTest::newRow("corner row 12, before the arc") << "" << 11 << 12 << kClear;
  QTest::newRow("corner row 12, outline starts") << "" << 12 << 12 << kOutlineOverBand17;
  QTest::newRow("corner row 12, outline ends") << "" << 16 << 12 << kOutlineOverBand17;
  QTest::newRow("corner row 12, fill") << "" << 17 << 12 << kFill;
  // The shadow layers share the rectangle's rounded corners, so (5, 292) beside the lower corner
  // stays clear.
  QTest::newRow("no shadow beside the lower corner") << "" << 5 << 292 << kClear;

  // With roundness 0 the corners are square: (5, 5) is outline and the shadow reaches the corner
  // columns too.
  QTest::newRow("square: outside the corner") << "square" << 4 << 4 << kClear;
  QTest::newRow("square: outer corner of the outline") << "square" << 5 << 5 << kOutlineOverBand17;
  QTest::newRow("square: inner corner of the outline") << "square" << 7 << 7 << kOutlineOverBand17;
  QTest::newRow("square: corner fill") << "square" << 8 << 8 << kFill;
  QTest::newRow("square: lower corner of the outline") << "square" << 5 << 284 << kOutlineOverBand17;
  QTest::newRow("square: shadow corner 17") << "square" << 5 << 286 << kBand17;
  QTest::newRow("square: shadow corner 15") << "square" << 5 << 288 << "55,55,55,180";
  QTest::newRow("square: shadow corner 11") << "square" << 5 << 292 << "115,115,115,120";
  QTest::newRow("square: right shadow corner") << "square" << 294 << 292 << "115,115,115,120";
  // The shadow layers span the rectangle's columns, 5 to 294, and no further.
  QTest::newRow("square: no shadow left of the shape") << "square" << 4 << 292 << kClear;

  // Pure white comes out fully clear with its colour kept as white, so a white fill leaves the
  // inside clear while the outline and the shadow stay.
  QTest::newRow("white fill: inside clear") << "white fill" << 150 << 145 << kClearWhite;
  QTest::newRow("white fill: clear up to the outline") << "white fill" << 150 << 8 << kClearWhite;
  QTest::newRow("white fill: outline stays") << "white fill" << 150 << 7 << kOutlineOverBand17;
  QTest::newRow("white fill: shadow stays") << "white fill" << 150 << 288 << "55,55,55,180";

  // At opacity 100 the white outline is pure white as well and is made clear across its width, and
  // the shadow under it does not show either.
  QTest::newRow("opaque white outline: nothing outside") << "white border" << 150 << 4 << kClear;
  QTest::newRow("opaque white outline: clear at the edge") << "white border" << 150 << 5 << kClearWhite;
  QTest::newRow("opaque white outline: clear next to the fill") << "white border" << 150 << 7 << kClearWhite;
  QTest::newRow("opaque white outline: clear at the bottom") << "white border" << 150 << 284 << kClearWhite;
  QTest::newRow("opaque white outline: fill stays") << "white border" << 150 << 8 << kFill;
  QTest::newRow("opaque white outline: shadow stays") << "white border" << 150 << 285 << kBand17;

  // Opacity 0: the band is still the outline's, only invisible, so the
  // shadow beneath shows through it.
  QTest::newRow("opacity 0: nothing outside") << "no outline" << 150 << 4 << kClear;
  QTest::newRow("opacity 0: the shadow shows at the edge") << "no outline" << 150 << 5 << kBand17;
  QTest::newRow("opacity 0: the shadow shows next to the fill") << "no outline" << 150 << 7 << kBand17;
  QTest::newRow("opacity 0: fill inside the band") << "no outline" << 150 << 8 << kFill;
  QTest::newRow("opacity 0: the shadow shows at the bottom") << "no outline" << 150 << 284 << kBand17;
  QTest::newRow("opacity 0: shadow band 17") << "no outline" << 150 << 285 << kBand17;
  QTest::newRow("opacity 0: shadow band 16") << "no outline" << 150 << 287 << "40,40,40,195";
  QTest::newRow("opacity 100: nothing outside") << "opaque outline" << 150 << 4 << kClear;
  // At opacity 100 the outline is plain black and covers the shadow completely.
  QTest::newRow("opacity 100: opaque at the edge") << "opaque outline" << 150 << 5 << "0,0,0,255";
  QTest::newRow("opacity 100: opaque at the bottom") << "opaque outline" << 150 << 284 << "0,0,0,255";
  QTest::newRow("opacity 100: shadow below the rectangle") << "opaque outline" << 150 << 285 << kBand17;
  QTest::newRow("20 %: nothing outside") << "green on red" << 150 << 4 << kClear;
  // Red at 20 % over band 17: opacity 51 + 210 * 0.8 = 219; red
  // (255 * 51 + 25 * 168) / 219 = 78.6, green and blue 25 * 168 / 219 = 19.2.
  QTest::newRow("20 % red over the shadow") << "green on red" << 150 << 7 << "79,19,19,219";
  // The fill is drawn opaque and the outline does not reach into it.
  QTest::newRow("20 % red leaves the fill alone") << "green on red" << 150 << 8 << "0,255,0,255";
  QTest::newRow("20 % red at the bottom") << "green on red" << 150 << 284 << "79,19,19,219";

  // 100 more rows move everything below the top down by 100: the bottom outline to 384, layer 17
  // to 385 and layer 11 to 392.
  QTest::newRow("taller: top unchanged") << "taller" << 200 << 5 << kOutlineOverBand17;
  QTest::newRow("taller: fill") << "taller" << 200 << 381 << kFill;
  QTest::newRow("taller: bottom outline") << "taller" << 200 << 384 << kOutlineOverBand17;
  QTest::newRow("taller: band 17") << "taller" << 200 << 385 << kBand17;
  QTest::newRow("taller: band 11") << "taller" << 200 << 392 << "115,115,115,120";
  QTest::newRow("taller: clear below") << "taller" << 200 << 393 << kClear;

  // 301 x 301: the rectangle is 291 x 281 from (5, 5); the same margins.
  QTest::newRow("odd: right fill") << "odd" << 292 << 150 << kFill;
  QTest::newRow("odd: right outline, inner column") << "odd" << 293 << 150 << kOutlineOverBand17;
  QTest::newRow("odd: right outline, outer column") << "odd" << 295 << 150 << kOutlineOverBand17;
  QTest::newRow("odd: clear right") << "odd" << 296 << 150 << kClear;
  QTest::newRow("odd: bottom outline") << "odd" << 150 << 285 << kOutlineOverBand17;
  // Layer 11 now reaches 293, the height plus 3 minus the layer's number, and row 294 is clear.
  QTest::newRow("odd: band 17") << "odd" << 150 << 286 << kBand17;
  QTest::newRow("odd: band 11") << "odd" << 150 << 293 << "115,115,115,120";
  QTest::newRow("odd: clear below") << "odd" << 150 << 294 << kClear;

  // A width of 1 gives one outline row at 5, with the fill from 6.
  QTest::newRow("width 1: nothing outside") << "thin" << 150 << 4 << kClear;
  QTest::newRow("width 1: one row at the edge") << "thin" << 150 << 5 << kOutlineOverBand17;
  QTest::newRow("width 1: then fill") << "thin" << 150 << 6 << kFill;
  // Border width 0 draws no outline: the fill reaches the rectangle's edges at 5 and 284.
  QTest::newRow("width 0: nothing outside") << "no border width" << 150 << 4 << kClear;
  QTest::newRow("width 0: fill to the edge") << "no border width" << 150 << 5 << kFill;
  QTest::newRow("width 0: fill to the bottom edge") << "no border width" << 150 << 284 << kFill;
  // An outline wider than the rectangle fills all of it, even the centre, yet draws nothing past
  // the rectangle and leaves the shadow below it.
  QTest::newRow("width 999: corner of the picture") << "border wider than the picture" << 0 << 0 << kClear;
  QTest::newRow("width 999: bottom row") << "border wider than the picture" << 150 << 299 << kClear;
  QTest::newRow("width 999: all outline, centre") << "border wider than the picture" << 150 << 145
                                                   << kOutlineOverBand17;
  QTest::newRow("width 999: shadow below") << "border wider than the picture" << 150 << 285 << kBand17;
}

void DrawBoxTest::pixels() {
  QFETCH(QString, preset);
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(QString, argb);
  const BoxSettings s = Preset(preset);
  const QImage picture = DrawBox(s);
  // Every row also checks that the picture has the settings' size and the ARGB32 format the pixel
  // strings assume.
  QCOMPARE(picture.size(), QSize(s.width, s.height));
  QCOMPARE(picture.format(), QImage::Format_ARGB32);
  QCOMPARE(Argb(picture.pixel(x, y)), argb);
}

void DrawBoxTest::outlineLiesInsideTheShape_data() {
  QTest::addColumn<int>("opacity");
  QTest::addColumn<int>("borderWidth");
  QTest::addColumn<int>("roundness");
  // The rows vary opacity, width and corners, including a width of 30, wider than the corners'
  // radius of 25, and an opaque outline.
  QTest::newRow("half, 3 wide") << 50 << 3 << 50;
  QTest::newRow("1 %, 3 wide") << 1 << 3 << 50;
  QTest::newRow("90 %, 10 wide") << 90 << 10 << 50;
  QTest::newRow("20 %, 1 wide, round") << 20 << 1 << 100;
  QTest::newRow("half, 4 wide, square corners") << 50 << 4 << 0;
  QTest::newRow("half, wider than the corners' radius") << 50 << 30 << 50;
  QTest::newRow("100 %: opaque across its width") << 100 << 3 << 50;
}

// The outline is the band of its width just inside the rectangle's edge:
// beyond the rectangle the picture is the one drawn with no outline width,
// and inside it every pixel is either the fill or the outline's colour at
// its opacity over the shadow beneath (no fill under it), so a partly opaque
// outline is partly clear across its whole width.
void DrawBoxTest::outlineLiesInsideTheShape() {
  QFETCH(int, opacity);
  QFETCH(int, borderWidth);
  QFETCH(int, roundness);
  BoxSettings with;
  with.opacity = opacity;
  with.borderWidth = borderWidth;
  with.roundness = roundness;
  // Three drawings of the same shape: one with the outline, one with the outline at opacity 0 to
  // show what lies beneath it, and one with no outline width to give the bare shape.
  BoxSettings invisible = with;
  invisible.opacity = 0;
  BoxSettings plain = with;
  plain.borderWidth = 0;
  const QImage a = DrawBox(with);
  const QImage beneath = DrawBox(invisible);
  const QImage shape = DrawBox(plain);
  const QRgb fill = qRgba(0x99, 0x66, 0x33, 255);
  const QRgb band17 = qRgba(25, 25, 25, 210);
  // Black at opacity t over band 17.
  const double t = opacity / 100.0;
  // At opacity 50, t is 0.5: alpha is 127.5 + 105 = 232.5, which lround rounds away from the half
  // to 233, and grey is 25 * 105 / 232.5 = 11.3, rounded to 11, which is kOutlineOverBand17.
  const double alpha = 255.0 * t + 210.0 * (1 - t);
  const int grey = static_cast<int>(std::lround(25.0 * 210.0 * (1 - t) / alpha));
  const QRgb outlineColour = qRgba(grey, grey, grey, static_cast<int>(std::lround(alpha)));
  int outline = 0, outside = 0, notOverTheShadow = 0, wrongColour = 0, opaque = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // The bare shape is fill over the whole rectangle, so any other pixel lies outside it and
      // must not change when the outline is added.
      if (shape.pixel(x, y) != fill) {
        outside += a.pixel(x, y) != shape.pixel(x, y);
        continue;
      }
      // Pixels that still show the fill lie inside the outline; the rest are outline pixels.
      if (a.pixel(x, y) == fill) continue;
      ++outline;
      // Every outline pixel must lie over the darkest shadow layer and show exactly the computed
      // colour.
      notOverTheShadow += beneath.pixel(x, y) != band17;
      wrongColour += a.pixel(x, y) != outlineColour;
      // Only an outline at full opacity gives opaque pixels, and then all of its pixels are
      // opaque.
      opaque += qAlpha(a.pixel(x, y)) == 255;
    }
  QVERIFY(outline > 0);
  QCOMPARE(outside, 0);
  QCOMPARE(notOverTheShadow, 0);
  QCOMPARE(wrongColour, 0);
  QCOMPARE(opaque, opacity == 100 ? outline : 0);
  // The centre column: clear above the rectangle, the outline's whole width
  // from its top edge down, then the fill.
  for (int y = 0; y < 5; ++y) QCOMPARE(qAlpha(a.pixel(150, y)), 0);
  // In the centre column the outline's rows run from 5 to 4 plus its width, and the fill follows
  // straight after.
  for (int y = 5; y < 5 + borderWidth; ++y) QCOMPARE(a.pixel(150, y), outlineColour);
  QCOMPARE(a.pixel(150, 5 + borderWidth), fill);
}

void DrawBoxTest::widthLeavesTheVerticalProfileAlone() {
  BoxSettings narrow;
  BoxSettings wide;
  wide.width = 500;
  // Widening to 500 moves the centre column from x 150 to x 250, but that column keeps the same
  // pixels from top to bottom, and the margin column x 4 is unchanged.
  const QImage a = DrawBox(narrow);
  const QImage b = DrawBox(wide);
  for (int y = 0; y < 300; ++y) {
    QCOMPARE(Argb(b.pixel(250, y)), Argb(a.pixel(150, y)));
    QCOMPARE(Argb(b.pixel(4, y)), Argb(a.pixel(4, y)));
  }
}

void DrawBoxTest::matchesGoldenPictures_data() {
  QTest::addColumn<QString>("preset");
  QTest::addColumn<QString>("golden");
  // The empty preset draws the starting settings.
  QTest::newRow("starting settings") << "" << "starting.png";
  QTest::newRow("opaque outline, square corners") << "opaque square" << "opaque-square.png";
  QTest::newRow("20 % red around green") << "green on red" << "red-around-green.png";
  QTest::newRow("white fill") << "white fill" << "white-fill.png";
}

void DrawBoxTest::matchesGoldenPictures() {
  QFETCH(QString, preset);
  QFETCH(QString, golden);
  // Any difference is shown in the failure message.
  const QString difference = GoldenDifference(golden, DrawBox(Preset(preset)));
  QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void DrawBoxTest::shapesWithoutSize_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("made");
  // A zero or negative side gives a null picture.
  QTest::newRow("0 x 300") << 0 << 300 << false;
  QTest::newRow("300 x 0") << 300 << 0 << false;
  QTest::newRow("empty") << 0 << 0 << false;
  QTest::newRow("negative") << -20 << 300 << false;
  // Any positive size makes a picture; the margins take 10 across and 20 down, so in the 1 by 1
  // case the shape inside is 1 - 10 by 1 - 20, both negative.
  QTest::newRow("1 x 1") << 1 << 1 << true;
  // 9 by 19 gives a shape of -1 by -1, and 10 by 20 gives one of 0 by 0.
  QTest::newRow("9 x 19: negative shape") << 9 << 19 << true;
  QTest::newRow("10 x 20: shape of no size") << 10 << 20 << true;
  // Only the width falls short: the shape is -1 wide and 280 high.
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
  // The picture has the size asked for even when the shape inside it has none.
  QCOMPARE(picture.size(), QSize(width, height));
  // Nothing of a shape without size is drawn: the picture stays clear.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) QCOMPARE(qAlpha(picture.pixel(x, y)), 0);
}

// 9999 is the widest and highest value the window's four-digit fields allow.
void DrawBoxTest::largestSizeDrawsOrReportsNull() {
  BoxSettings s;
  s.width = 9999;
  s.height = 9999;
  const QImage picture = DrawBox(s);
  // Either the picture is made whole, or a null image says it could not be.
  if (picture.isNull()) QSKIP("9999 x 9999 could not be allocated here");
  QCOMPARE(picture.size(), QSize(9999, 9999));
  // The rectangle is [5, 9994) by [5, 9984), so (4999, 4994) is its centre and the last fill row
  // is 9980, which is 9999 - 19.
  QCOMPARE(Argb(picture.pixel(4999, 4994)), kFill);
  QCOMPARE(Argb(picture.pixel(4999, 9999 - 19)), kFill);
  // Rows 9981 to 9983 are the outline, 9984 is the first row of layer 17, and layer 11 ends at
  // 9991, so 9992 is clear.
  QCOMPARE(Argb(picture.pixel(4999, 9999 - 16)), kOutlineOverBand17);
  QCOMPARE(Argb(picture.pixel(4999, 9999 - 15)), kBand17);
  QCOMPARE(Argb(picture.pixel(4999, 9999 - 7)), kClear);
}

void DrawBoxTest::pngOnDiskMatchesBySecondDecoder() {
  // The temporary folder and the file in it are removed when the case ends.
  QTemporaryDir dir;
  const QImage picture = DrawBox(BoxSettings());
  const platform::FolderItem file(dir.path() + "/Default.png");
  // The picture is saved through the same call the program uses for its PNG files.
  QVERIFY(platform::SavePicturePNG(file, picture));

  // Python's zlib: every pixel, colour and opacity.
  QProcess python;
  // The script is found under PELLORA_TEST_DATA and given the file's absolute path; the checks
  // expect it to print the width and height on one line and then the raw pixels.
  python.start("python3", {QString::fromLocal8Bit(qgetenv("PELLORA_TEST_DATA")) + "/background/decode_png.py",
                           file.AbsolutePath()});
  // A minute is allowed, and a script that does not finish fails the case.
  QVERIFY(python.waitForFinished(60000));
  QCOMPARE(python.exitCode(), 0);
  const QByteArray out = python.readAllStandardOutput();
  const int header = out.indexOf('\n');
  QCOMPARE(out.left(header), QByteArray("300 300"));
  const QByteArray rgba = out.mid(header + 1);
  // 300 * 300 pixels of 4 bytes each make 360000 bytes.
  QCOMPARE(rgba.size(), 300 * 300 * 4);
  int differing = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      // The pixels come row by row, each as red, green, blue and alpha bytes, and are compared as
      // unpremultiplied values, which is how pixel() returns an ARGB32 picture's pixels.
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
  // (150, 145) is the centre of the fill, #996633.
  QVERIFY2(identify("%[pixel:p{150,145}]").contains("153,102,51"), qPrintable(identify("%[pixel:p{150,145}]")));
  // Row 288 is layer 15: grey 55 at opacity 180, which fx reads as an alpha from 0 to 1 and which
  // is scaled back by 255.
  QVERIFY2(identify("%[pixel:p{150,288}]").contains("55,55,55"), qPrintable(identify("%[pixel:p{150,288}]")));
  QVERIFY2(identify("%[fx:round(255*p{150,288}.a)]") == "180", qPrintable(identify("%[fx:round(255*p{150,288}.a)]")));
  // The outline right next to the fill is partly clear.
  QVERIFY2(identify("%[fx:round(255*p{150,7}.a)]") == "233", qPrintable(identify("%[fx:round(255*p{150,7}.a)]")));
}

// QTEST_MAIN makes the application object and runs the private slots.
QTEST_MAIN(DrawBoxTest)
#include "tst_drawbox.moc"
