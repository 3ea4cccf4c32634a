#pragma once
// Named pictures and the hand cursor. Each is taken from the application's
// resources by number the first time it is asked for and then kept for the
// run; a missing one gives nil (a null picture) and is looked up again at the
// next call.
#include <QCursor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

namespace pictures {

// Where pictures and cursors are found by number: "<root>/pictures/<n>.png"
// and "<root>/cursors/<n>.png" (picture and cursor numbers are separate
// ranges). A cursor's hot spot is the PNG text "HotSpot" ("x,y").
class Store {
 public:
  // With packed, a picture the build decoded (shell/packedpictures.h) is
  // taken from there instead of its PNG: the application's own store.
  explicit Store(const QString& root, bool packed = false);

  // The picture of that number, cached once found; white made transparent
  // when asked. Raises platform::RuntimeError when the root holds no
  // resource data at all.
  QPixmap Picture(int number, bool whiteTransparent = false);
  std::optional<QCursor> Cursor(int number);
  // How often the resource data was read (each image is read once per run).
  int Reads() const { return reads_; }

 private:
  void RequireResources() const;
  QString root_;
  bool packed_ = false;
  QHash<int, QPixmap> pictures_;
  QHash<int, QCursor> cursors_;
  int reads_ = 0;
};

// The application's compiled-in resources.
Store& ApplicationStore();
// The store the accessors use: an Override<Store> (platform/override.h) when
// one is in effect (tests put other pictures in place), else the
// application's.
Store& CurrentStore();

// Every picture number the program asks for, and the one cursor number.
QList<int> PictureNumbers();
constexpr int kWebCursorNumber = 168;

// The picture item of that number, with its treatment after loading.
QPixmap ByNumber(int number);

QPixmap rightAssit();
QPixmap leftAssit();
QPixmap assit();  // white made transparent
QPixmap BARhelp();
QPixmap BARhelp1();
QPixmap PelloraFlow();
QPixmap BAR32folderUp();
QPixmap BAR32folderadd();
QPixmap BAR32pageadd();
QPixmap BAR32add();
QPixmap BARsaveWidget1();
QPixmap BARfolderWidget();
QPixmap BARsafari1();
QPixmap BARfinderWidget();
QPixmap BARsaveWidget();
QPixmap BARsafari();
QPixmap BARfolderWidget1();
QPixmap BARfinderWidget1();
QPixmap BARwidetwizard();
QPixmap BARwidetwizard1();
QPixmap BARWidgetHammar1();
QPixmap BARWidgetHammar();
QPixmap remove();
QPixmap BARwidetBackgroundWizard();
// The application icon, white made transparent; raises the platform's error
// when the picture is absent.
QPixmap PLR128();
std::optional<QCursor> WebCursor();

}  // namespace pictures
