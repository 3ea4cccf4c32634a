// The named pictures and the hand cursor: every number is present, each is
// read once and then shared, a missing one is looked up again, white is made
// clear where asked, and the cursor comes from the cursors with its hot spot.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include "editor/main_window.h"
#include "platform/errors.h"
#include "shell/packedpictures.h"
#include "shell/pictures.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

namespace {

// A picture folder for one test: numbers written on demand.
struct PictureFolder {
  // The temporary folder goes away with the PictureFolder, so each test starts from an empty
  // picture root.
  QTemporaryDir dir;
  QString root() const { return dir.path(); }
  // Saves image as "<root>/<kind>/<number>.png" and creates the kind folder first. Passing
  // "cursors" as kind puts a cursor beside the pictures. A failed save fails the test through
  // QVERIFY.
  void Write(int number, const QImage& image, const QString& kind = "pictures") const {
    QDir().mkpath(root() + "/" + kind);
    QVERIFY(image.save(QString("%1/%2/%3.png").arg(root(), kind).arg(number)));
  }
  // Touches only the "pictures" folder, so it can show that a kept picture survives after its file
  // is gone.
  void Remove(int number) const { QFile::remove(QString("%1/pictures/%2.png").arg(root()).arg(number)); }
};

// White on the left, blue on the right.
QImage WhiteAndBlue() {
  // The format has no alpha, so any clear pixel seen after loading comes from the store and not
  // from the file.
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 255, 255));
  image.setPixel(1, 0, qRgb(20, 60, 200));
  return image;
}

// Restores the application's pictures at the end of a test.
using StoreInPlace = platform::Override<pictures::Store>;

}  // namespace

// Qt Test runs each private slot as a test, and each _data slot fills the rows for the slot of the
// same name.
class PicturesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyNumberIsPresent_data();
  void everyNumberIsPresent();
  void theBuildsPixelsAreThePngs_data();
  void theBuildsPixelsAreThePngs();
  void theCursorIsPresent();
  void aPictureIsReadOnceAndShared();
  void aMissingPictureIsLookedUpAgain();
  void whiteMadeTransparent_data();
  void whiteMadeTransparent();
  void applicationIconRaisesWhenAbsent();
  void noResourceDataRaises();
  void cursorIsFoundAmongTheCursors();
  void mainWindowShowsItsPictures();
};

// The list size must equal PictureNumbers, so a number added there without a row here fails at
// once. Each row is named after its accessor.
void PicturesTest::everyNumberIsPresent_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("item");
  const QList<QPair<int, const char*>> items = {
      {168, "rightAssit"},       {169, "leftAssit"},      {170, "assit"},
      {177, "BARhelp"},          {186, "BARhelp1"},       {187, "PelloraFlow"},
      {189, "BAR32folderUp"},    {190, "BAR32folderadd"}, {191, "BAR32pageadd"},
      {192, "BAR32add"},         {199, "BARsaveWidget1"}, {200, "BARfolderWidget"},
      {201, "BARsafari1"},       {202, "BARfinderWidget"}, {203, "BARsaveWidget"},
      {204, "BARsafari"},        {205, "BARfolderWidget1"}, {206, "BARfinderWidget1"},
      {207, "BARwidetwizard"},   {208, "BARwidetwizard1"}, {209, "BARWidgetHammar1"},
      {210, "BARWidgetHammar"},  {211, "remove"},         {212, "BARwidetBackgroundWizard"},
      {214, "PLR128"},
  };
  QCOMPARE(items.size(), pictures::PictureNumbers().size());
  for (const auto& [number, item] : items) QTest::newRow(item) << number << item;
}

void PicturesTest::everyNumberIsPresent() {
  QFETCH(int, number);
  QFETCH(QString, item);
  QVERIFY(pictures::PictureNumbers().contains(number));
  // Maps each row name to its accessor so the row can call it. A name missing here fails the
  // contains check below.
  const QHash<QString, QPixmap (*)()> accessors = {
      {"rightAssit", pictures::rightAssit},       {"leftAssit", pictures::leftAssit},
      {"assit", pictures::assit},                 {"BARhelp", pictures::BARhelp},
      {"BARhelp1", pictures::BARhelp1},           {"PelloraFlow", pictures::PelloraFlow},
      {"BAR32folderUp", pictures::BAR32folderUp}, {"BAR32folderadd", pictures::BAR32folderadd},
      {"BAR32pageadd", pictures::BAR32pageadd},   {"BAR32add", pictures::BAR32add},
      {"BARsaveWidget1", pictures::BARsaveWidget1}, {"BARfolderWidget", pictures::BARfolderWidget},
      {"BARsafari1", pictures::BARsafari1},       {"BARfinderWidget", pictures::BARfinderWidget},
      {"BARsaveWidget", pictures::BARsaveWidget}, {"BARsafari", pictures::BARsafari},
      {"BARfolderWidget1", pictures::BARfolderWidget1}, {"BARfinderWidget1", pictures::BARfinderWidget1},
      {"BARwidetwizard", pictures::BARwidetwizard}, {"BARwidetwizard1", pictures::BARwidetwizard1},
      {"BARWidgetHammar1", pictures::BARWidgetHammar1}, {"BARWidgetHammar", pictures::BARWidgetHammar},
      {"remove", pictures::remove},               {"BARwidetBackgroundWizard", pictures::BARwidetBackgroundWizard},
      {"PLR128", pictures::PLR128},
  };
  QVERIFY(accessors.contains(item));
  const QPixmap picture = accessors.value(item)();
  QVERIFY(!picture.isNull());
  // The accessor and the lookup by number hand out the one kept object.
  QCOMPARE(pictures::ByNumber(number).cacheKey(), picture.cacheKey());
  // Calling the accessor a second time returns the same cache key, so it hands back the kept
  // pixmap rather than making a new one.
  QCOMPARE(accessors.value(item)().cacheKey(), picture.cacheKey());
  if (number == 187) QCOMPARE(picture.size(), QSize(261, 327));  // fills the welcome canvas
}

void PicturesTest::theBuildsPixelsAreThePngs_data() {
  QTest::addColumn<int>("number");
  // There is one row per number, named by that number, so a failure names the picture.
  for (int number : pictures::PictureNumbers()) QTest::addRow("%d", number) << number;
}

// The application's pictures come from the table the build decoded; each
// must be its PNG, pixel for pixel, in the form a pixmap keeps it.
void PicturesTest::theBuildsPixelsAreThePngs() {
  QFETCH(int, number);
  pictures::ApplicationStore();  // registers the compiled-in PNGs
  // The ":/" prefix reads the PNG from the Qt resources that ApplicationStore registered just
  // above.
  const QImage png(QString(":/pictures/%1.png").arg(number), "png");
  QVERIFY(!png.isNull());
  const pictures::PackedPicture* packed = pictures::FindPackedPicture(number);
  QVERIFY(packed);
  // Wraps the packed bits with the table's own stride and format, so the comparison checks the
  // table itself.
  const QImage built(packed->bits, packed->width, packed->height, packed->bytesPerLine, packed->format);
  // A round trip through QPixmap gives the format a pixmap keeps on this platform, so a mismatch
  // in format fails as well as a mismatch in pixels.
  const QImage expected = QPixmap::fromImage(png).toImage();
  QCOMPARE(built.format(), expected.format());
  QCOMPARE(built, expected);
  pictures::Store packedStore(":", true);  // as the application's, with nothing kept yet
  // A fresh Store shows that the pixmap handed out also matches, not just the raw table.
  const QImage handedOut = packedStore.Picture(number).toImage();
  QCOMPARE(handedOut.format(), expected.format());
  QCOMPARE(handedOut, expected);
}

void PicturesTest::theCursorIsPresent() {
  const std::optional<QCursor> cursor = pictures::WebCursor();
  QVERIFY(cursor);
  QVERIFY(!cursor->pixmap().isNull());
  // The hot spot must lie inside the cursor picture's own rectangle.
  QVERIFY(QRect(QPoint(0, 0), cursor->pixmap().size()).contains(cursor->hotSpot()));
  QVERIFY(cursor->hotSpot() != QPoint(0, 0));  // at the fingertip, not the corner
  // Cursor 168 is not picture 168.
  QVERIFY(cursor->pixmap().toImage() != pictures::rightAssit().toImage());
  // A second call shares the same pixmap, so the cursor is built once.
  QCOMPARE(pictures::WebCursor()->pixmap().cacheKey(), cursor->pixmap().cacheKey());
}

void PicturesTest::aPictureIsReadOnceAndShared() {
  PictureFolder folder;
  folder.Write(177, WhiteAndBlue());
  pictures::Store store(folder.root());
  // Until this goes out of scope, the accessors read from this store.
  StoreInPlace inPlace(&store);
  const QPixmap first = pictures::BARhelp();
  QVERIFY(!first.isNull());
  QCOMPARE(pictures::BARhelp().cacheKey(), first.cacheKey());
  QCOMPARE(pictures::ByNumber(177).cacheKey(), first.cacheKey());
  // Three lookups by accessor and by number cause one read.
  QCOMPARE(store.Reads(), 1);
  // Once found, a picture is kept even when its file goes.
  folder.Remove(177);
  QCOMPARE(pictures::BARhelp().cacheKey(), first.cacheKey());
  QCOMPARE(store.Reads(), 1);
}

void PicturesTest::aMissingPictureIsLookedUpAgain() {
  PictureFolder folder;
  folder.Write(999, WhiteAndBlue());  // the folder holds resource data, not 203
  pictures::Store store(folder.root());
  StoreInPlace inPlace(&store);
  // A missing picture gives a null pixmap and is not kept, so each call reads again and the count
  // reaches 2 after two calls.
  QVERIFY(pictures::BARsaveWidget().isNull());
  QVERIFY(pictures::BARsaveWidget().isNull());
  QCOMPARE(store.Reads(), 2);
  folder.Write(203, WhiteAndBlue());
  const QPixmap found = pictures::BARsaveWidget();
  QVERIFY(!found.isNull());
  // Once the file exists the next call reads it (3 reads), and later calls reuse it without
  // reading.
  QCOMPARE(store.Reads(), 3);
  QCOMPARE(pictures::BARsaveWidget().cacheKey(), found.cacheKey());
  QCOMPARE(store.Reads(), 3);
}

// Rows say whether white becomes clear for a number: 170 and 214 are cleared, while 177 and 187
// keep their white.
void PicturesTest::whiteMadeTransparent_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<bool>("clear");
  QTest::newRow("assistant backdrop") << 170 << true;
  QTest::newRow("application icon") << 214 << true;
  QTest::newRow("help icon keeps its white") << 177 << false;
  QTest::newRow("welcome picture keeps its white") << 187 << false;
}

void PicturesTest::whiteMadeTransparent() {
  QFETCH(int, number);
  QFETCH(bool, clear);
  PictureFolder folder;
  folder.Write(number, WhiteAndBlue());
  pictures::Store store(folder.root());
  StoreInPlace inPlace(&store);
  // Converting to ARGB32 gives an alpha channel to check even when the pixmap has none. Pixel
  // (0,0) is the white one.
  const QImage image = pictures::ByNumber(number).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(qAlpha(image.pixel(0, 0)), clear ? 0 : 255);
  // The blue pixel stays opaque and unchanged in every row, so only white is affected.
  QCOMPARE(image.pixel(1, 0), qRgb(20, 60, 200));
}

void PicturesTest::applicationIconRaisesWhenAbsent() {
  PictureFolder folder;
  folder.Write(999, WhiteAndBlue());
  pictures::Store store(folder.root());
  StoreInPlace inPlace(&store);
  // A missing 214 raises by accessor and by number alike, unlike 170 below.
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, pictures::PLR128());
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, pictures::ByNumber(214));
  // The assistant's backdrop is simply nil.
  QVERIFY(pictures::assit().isNull());
  folder.Write(214, WhiteAndBlue());
  // The failure was not kept: once the file is written, the next call finds it.
  QVERIFY(!pictures::PLR128().isNull());

  // The real one is drawn on white, which is clear at its corners.
  StoreInPlace applicationPictures(nullptr);
  const QImage icon = pictures::PLR128().toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
  // The centre stays opaque, so only the white is cleared, not the whole icon.
  QCOMPARE(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255);
}

// The root itself does not exist, so there is no resource data at all. Pictures and the cursor
// then raise instead of coming back null or empty.
void PicturesTest::noResourceDataRaises() {
  QTemporaryDir dir;
  pictures::Store store(dir.path() + "/missing");
  StoreInPlace inPlace(&store);
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, pictures::BARhelp());
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, pictures::WebCursor());
}

void PicturesTest::cursorIsFoundAmongTheCursors() {
  PictureFolder folder;
  folder.Write(168, WhiteAndBlue());  // picture 168 only
  pictures::Store store(folder.root());
  StoreInPlace inPlace(&store);
  // Only picture 168 exists, and the cursor is looked up among the cursors, so WebCursor stays
  // empty on every call.
  QVERIFY(!pictures::WebCursor());
  QVERIFY(!pictures::WebCursor());

  QImage hand(16, 16, QImage::Format_ARGB32);
  hand.fill(Qt::black);
  // The PNG text key "HotSpot" carries "5,7", which the cursor reads back as x 5, y 7.
  hand.setText("HotSpot", "5,7");
  folder.Write(168, hand, "cursors");
  const std::optional<QCursor> cursor = pictures::WebCursor();
  QVERIFY(cursor);
  QCOMPARE(cursor->hotSpot(), QPoint(5, 7));
  QCOMPARE(cursor->pixmap().size(), QSize(16, 16));
  const int reads = store.Reads();
  QCOMPARE(pictures::WebCursor()->pixmap().cacheKey(), cursor->pixmap().cacheKey());
  // A repeat call causes no further reads, so the found cursor is kept.
  QCOMPARE(store.Reads(), reads);
}

void PicturesTest::mainWindowShowsItsPictures() {
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  // The welcome canvas shows the very pixmap PelloraFlow keeps.
  QCOMPARE(Canvas2(main)->Backdrop().cacheKey(), pictures::PelloraFlow().cacheKey());
  const QList<QPair<platform::BevelButton*, int>> bevels = {
      {UpBevel(main), 189}, {BevelButton1(main), 190}, {BevelButton3(main), 191},
      {BevelButton2(main), 192}, {DeleteButton(main), 211}};
  for (const auto& [button, number] : bevels) {
    QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
    // Each button's icon, drawn at 32 pixels, must equal its numbered picture pixel for pixel.
    QCOMPARE(button->icon().pixmap(32).toImage(), pictures::ByNumber(number).toImage());
  }
  // One picture serves both save buttons.
  QCOMPARE(TCSaveButton(main)->Icon().cacheKey(), TCSaveAsButton(main)->Icon().cacheKey());
  // The masks are shared too, not just the icons.
  QCOMPARE(TCSaveButton(main)->Mask().cacheKey(), TCSaveAsButton(main)->Mask().cacheKey());
}

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
