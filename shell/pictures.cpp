/*
 * Loads the program's pictures and the hand cursor by number, and caches each one per Store. Every
 * named accessor goes through ByNumber, which uses CurrentStore (an Override when one is in
 * effect, else the compiled-in resources) and fixes, per number, whether white is made
 * transparent. A store prefers the build's packed pixels and otherwise reads the PNG. Null
 * pictures and unreadable cursors are never served from the cache, so the next call reads them
 * again.
 */
#include "shell/pictures.h"

#include <QFileInfo>
#include <QImage>

#include "platform/errors.h"
#include "platform/icons.h"
#include "platform/override.h"
#include "shell/packedpictures.h"

// The resources live in a static library: ask for them by name so that the
// linker keeps them.
static void InitPictureResources() {
  // A function-local static is initialised once, so Q_INIT_RESOURCE runs only on the first call,
  // even when several threads arrive together.
  static const bool done = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)done;
}

namespace pictures {

namespace {

constexpr int kAssit = 170;
constexpr int kPLR128 = 214;

// Any pixel whose red, green and blue are all 255 becomes fully transparent whatever its alpha:
// 0xFFFFFFFF and 0x80FFFFFF both turn to 0, while 0xFFFFFFFE is kept.
QImage WhiteMadeTransparent(const QPixmap& picture) {
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu) line[x] = 0;
  }
  return image;
}

}  // namespace

Store::Store(const QString& root, bool packed) : root_(root), packed_(packed) {}

// Throws only when neither the pictures folder nor the cursors folder exists under the root; it
// runs on each cache miss and never on a hit.
void Store::RequireResources() const {
  if (!QFileInfo(root_ + QStringLiteral("/pictures")).isDir() && !QFileInfo(root_ + QStringLiteral("/cursors")).isDir())
    throw platform::RuntimeError("the application has no resource data");
}

QPixmap Store::Picture(int number, bool whiteTransparent) {
  const auto cached = pictures_.constFind(number);
  // The cache is keyed by number alone, so later calls get the whiteTransparent choice of the
  // first successful load; ByNumber keeps that choice fixed for each number.
  if (cached != pictures_.cend() && !cached->isNull()) return *cached;
  RequireResources();
  ++reads_;
  QPixmap picture;
  if (const PackedPicture* p = packed_ ? FindPackedPicture(number) : nullptr) {
    // The image only reads the packed pixels; the pixmap shares them.
    picture = QPixmap::fromImage(QImage(p->bits, p->width, p->height, p->bytesPerLine, p->format));
  } else {
    // Read as PNG: left to guess, the reader loads every image-format plugin
    // to ask each whether it knows the file, which slows the start-up.
    picture = QPixmap::fromImage(
        platform::ReadImageFile(QStringLiteral("%1/pictures/%2.png").arg(root_).arg(number), "png"));
  }
  if (!picture.isNull() && whiteTransparent) picture = QPixmap::fromImage(WhiteMadeTransparent(picture));
  pictures_.insert(number, picture);
  return picture;
}

std::optional<QCursor> Store::Cursor(int number) {
  const auto cached = cursors_.constFind(number);
  if (cached != cursors_.cend()) return *cached;
  RequireResources();
  ++reads_;
  const QImage image = platform::ReadImageFile(QStringLiteral("%1/cursors/%2.png").arg(root_).arg(number), "png");
  // An unreadable cursor is not cached, so each later call reads the file again and counts another
  // read.
  if (image.isNull()) return std::nullopt;
  // A HotSpot text of "3, 7" gives the hot spot (3, 7); a missing text, or one without exactly one
  // comma, gives (0, 0).
  const QStringList hot = image.text(QStringLiteral("HotSpot")).split(u',');
  const int x = hot.size() == 2 ? hot[0].trimmed().toInt() : 0;
  const int y = hot.size() == 2 ? hot[1].trimmed().toInt() : 0;
  const QCursor cursor(QPixmap::fromImage(image), x, y);
  cursors_.insert(number, cursor);
  return cursor;
}

Store& ApplicationStore() {
  InitPictureResources();
  static Store store(QStringLiteral(":"), true);
  return store;
}

Store& CurrentStore() {
  if (Store* replacement = platform::Override<Store>::Current()) return *replacement;
  return ApplicationStore();
}

QList<int> PictureNumbers() {
  return {168, 169, 170, 177, 186, 187, 189, 190, 191, 192, 199, 200, 201,
          202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 214};
}

QPixmap ByNumber(int number) {
  // The application icon goes through PLR128, so a missing one raises an error here too instead of
  // giving a null picture.
  if (number == kPLR128) return PLR128();
  return CurrentStore().Picture(number, number == kAssit);
}

QPixmap rightAssit() { return ByNumber(168); }
QPixmap leftAssit() { return ByNumber(169); }
QPixmap assit() { return ByNumber(kAssit); }
QPixmap BARhelp() { return ByNumber(177); }
QPixmap BARhelp1() { return ByNumber(186); }
QPixmap PelloraFlow() { return ByNumber(187); }
QPixmap BAR32folderUp() { return ByNumber(189); }
QPixmap BAR32folderadd() { return ByNumber(190); }
QPixmap BAR32pageadd() { return ByNumber(191); }
QPixmap BAR32add() { return ByNumber(192); }
QPixmap BARsaveWidget1() { return ByNumber(199); }
QPixmap BARfolderWidget() { return ByNumber(200); }
QPixmap BARsafari1() { return ByNumber(201); }
QPixmap BARfinderWidget() { return ByNumber(202); }
QPixmap BARsaveWidget() { return ByNumber(203); }
QPixmap BARsafari() { return ByNumber(204); }
QPixmap BARfolderWidget1() { return ByNumber(205); }
QPixmap BARfinderWidget1() { return ByNumber(206); }
QPixmap BARwidetwizard() { return ByNumber(207); }
QPixmap BARwidetwizard1() { return ByNumber(208); }
QPixmap BARWidgetHammar1() { return ByNumber(209); }
QPixmap BARWidgetHammar() { return ByNumber(210); }
QPixmap remove() { return ByNumber(211); }
QPixmap BARwidetBackgroundWizard() { return ByNumber(212); }

QPixmap PLR128() {
  const QPixmap picture = CurrentStore().Picture(kPLR128, true);
  if (picture.isNull()) throw platform::RuntimeError("picture 214 is missing");
  return picture;
}

std::optional<QCursor> WebCursor() { return CurrentStore().Cursor(kWebCursorNumber); }

}  // namespace pictures
