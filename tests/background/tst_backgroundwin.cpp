// The Background Maker window: its controls as the layout makes them, when it
// redraws, the colour swatches, the support-folder saves and the export with
// their failures, the previews, Ctrl+W, and how the toolbar (modeless) and
// the wizard (modal, "Return") open it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "background/backgroundwin.h"
#include "editor/main_window.h"
#include "kit/windows.h"
#include "platform/override.h"
#include "platform/settings.h"
#include "shell/commands.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using background::BoxSettings;
using platform::FolderItem;

namespace {

// Looks the window up without making one, unlike Open; the cases take a null result to mean the
// window has closed and gone, as after Ctrl+W or in cleanup.
BackGroundWin* Existing() { return platform::ExistingInstance<BackGroundWin>(); }

// Two pictures match when their sizes agree and their pixels agree once both are turned into
// ARGB32, so a picture read back from a PNG file, in whatever format the reader gives it, can be
// compared with the one the window drew.
bool SamePicture(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Gives a field the focus and types into it, as the user would.
bool Type(BackGroundWin& w, QLineEdit* field, const QString& text) {
  // The focus changes that make the fields redraw need an active window, so the wait is checked
  // and a false result lets the caller fail at once.
  w.activateWindow();
  if (!QTest::qWaitForWindowActive(&w)) return false;
  field->setFocus();
  // Selecting everything first makes the typed text replace the field's contents: typing 400 over
  // the starting 300 leaves 400, not 300400.
  field->selectAll();
  // Each character arrives as its own key press, so the field's filtering applies to it as it
  // would to a user's keys; that is how 4a0-0 ends up as 400.
  QTest::keyClicks(field, text);
  return true;
}

// A small file system of its own at `path` (made first): read-only, or
// filled to the last byte. Unmounted when it goes.
class SmallDisk {
 public:
  enum Kind { kReadOnly, kFull };
  // The path is kept as bytes in the file system's encoding, because mount, open and umount2 take
  // C strings.
  SmallDisk(const QString& path, Kind kind) : at_(QFile::encodeName(path)) {
    QDir().mkpath(path);
    // A 64 KiB tmpfs is mounted over the folder, read-only for kReadOnly; mounting needs
    // privileges, so on failure mounted_ stays false and the callers skip their case.
    mounted_ = ::mount("tmpfs", at_.constData(), "tmpfs", kind == kReadOnly ? MS_RDONLY : 0, "size=64k") == 0;
    // Only a mounted kFull disk goes on to be filled.
    if (!mounted_ || kind != kFull) return;
    const int fd = ::open((at_ + "/filler").constData(), O_WRONLY | O_CREAT, 0644);
    const QByteArray block(4096, 'x');
    // Whole 4096-byte blocks are written until the disk refuses one; a write that fails or writes
    // nothing ends the loop.
    while (fd >= 0 && ::write(fd, block.constData(), block.size()) > 0) {
    }
    // Then single bytes, so the space too small for a block is used up as well and no byte is left
    // for a picture.
    while (fd >= 0 && ::write(fd, block.constData(), 1) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  ~SmallDisk() {
    // MNT_DETACH takes the file system out of the tree even while something still holds a file in
    // it open.
    if (mounted_) ::umount2(at_.constData(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  QByteArray at_;
  bool mounted_ = false;
};

// A folder that refuses new files by its mode; root is refused only by a
// read-only disk, mounted there instead. False when neither can be had.
bool MakeReadOnly(const QString& path, std::unique_ptr<SmallDisk>* disk) {
  // The folder is made first, then chmod takes away its write bits.
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), 0555);
  // access checks the mode against the caller's rights: for an ordinary user 0555 already refuses
  // writing and the folder is enough, while root still gets write access and needs the read-only
  // mount.
  if (::access(QFile::encodeName(path).constData(), W_OK) != 0) return true;
  *disk = std::make_unique<SmallDisk>(path, SmallDisk::kReadOnly);
  return (*disk)->Mounted();
}

}  // namespace

// Each case gets a fresh TestEnvironment, whose messages, dialogs and opener record what the
// window asked for and hold the answers it gets; only the cases that open the window from the main
// program also make a RunningApp.
class BackgroundWinTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void controlsStartFromTheLayout_data();
  void controlsStartFromTheLayout();
  void firstDrawingIsTheStartingPicture();
  void fieldsRedrawWhenTheyLoseTheFocus();
  void slidersRedrawWhenLetGo();
  void badSizesKeepThePreviousPicture_data();
  void badSizesKeepThePreviousPicture();
  void colourChosenOrCancelled_data();
  void colourChosenOrCancelled();
  void setFrontAndBackSaveShowAndEnableView();
  void supportSaveFailures_data();
  void supportSaveFailures();
  void linkAtDefaultPngIsReplacedNotFollowed();
  void exportWritesTheChosenFile();
  void exportCancelledOrFailing_data();
  void exportCancelledOrFailing();
  void exportStartsWhereTheUserKeepsPictures_data();
  void exportStartsWhereTheUserKeepsPictures();
  void realExportDialogLabelsItsField();
  void smallPictureIsPreviewedCut();
  void unreadablePreviewKeepsThePrevious();
  void returnKeyRunsSetFrontWithTheTypedValue();
  void ctrlWClosesAndWAloneDoesNot();

  void toolbarOpensTheWindowModeless();
  void wizardOpensItModalAndReturnCloses();
  void wizardTakesOverAModelessWindow();

 private:
  // The cases expect platform::Instance to give back the window that is already open, if there is
  // one, and a new one built from the layout once the old one has closed.
  BackGroundWin& Open() {
    BackGroundWin& w = platform::Instance<BackGroundWin>();
    w.Show();
    return w;
  }
  // Set as Front Image and Set as Back Image save into this folder beside the application; cases
  // that want a save to succeed make it first, since a missing folder is one of the reported
  // failures.
  QString support() const { return env_->appFolder() + "/support"; }
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
};

void BackgroundWinTest::init() {
  env_ = std::make_unique<TestEnvironment>();
  // The folder last exported to lasts for the run; each case starts without one.
  platform::SetLastExportFolder(QString());
}

void BackgroundWinTest::cleanup() {
  // Every window but the program's main one is closed, so the next case starts with no Background
  // Maker open.
  CloseAllWindowsExcept(app_ ? &app_->main() : nullptr);
  // Closed windows go with the deferred deletes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A window still found here would carry into the next case, where Open would return it with this
  // case's settings instead of a fresh one.
  QVERIFY(!Existing());
  // The app is destroyed before the environment, the reverse of the order they are made in.
  app_.reset();
  env_.reset();
}

// One row per control of the layout gives its object name, the text it shows and whether it starts
// enabled; the two View buttons start disabled because no picture has been saved yet, and the
// three canvases show no text.
void BackgroundWinTest::controlsStartFromTheLayout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("GroupBox1") << "GroupBox1" << "Image Settings" << true;
  QTest::newRow("StaticText2") << "StaticText2" << "Height" << true;
  QTest::newRow("HeightBox") << "HeightBox" << "300" << true;
  QTest::newRow("StaticText3") << "StaticText3" << "Width" << true;
  QTest::newRow("WidthBox") << "WidthBox" << "300" << true;
  QTest::newRow("StaticText1") << "StaticText1" << "Roundness" << true;
  QTest::newRow("RoundSlider") << "RoundSlider" << "50" << true;
  QTest::newRow("StaticText5") << "StaticText5" << "Fill Color" << true;
  QTest::newRow("FillRect") << "FillRect" << "#996633" << true;
  QTest::newRow("FillColorButton") << "FillColorButton" << "Select" << true;
  QTest::newRow("StaticText6") << "StaticText6" << "Border Color" << true;
  QTest::newRow("borderRect") << "borderRect" << "#000000" << true;
  QTest::newRow("BorderColorButton") << "BorderColorButton" << "Select" << true;
  QTest::newRow("StaticText7") << "StaticText7" << "Border Width" << true;
  QTest::newRow("BorderWidthField") << "BorderWidthField" << "3" << true;
  QTest::newRow("StaticText4") << "StaticText4" << "Border Tranparency" << true;
  QTest::newRow("bTransSlider") << "bTransSlider" << "50" << true;
  QTest::newRow("SetFrontButton") << "SetFrontButton" << "Set as Front Image" << true;
  QTest::newRow("SetBackButton") << "SetBackButton" << "Set as Back Image" << true;
  QTest::newRow("ExportPNGButton") << "ExportPNGButton" << "Export PNG" << true;
  QTest::newRow("GroupBox2") << "GroupBox2" << "Front" << true;
  QTest::newRow("FrontText") << "FrontText" << "name: \rSize: 150 x 150" << true;
  QTest::newRow("ViewFrontButton") << "ViewFrontButton" << "View" << false;
  QTest::newRow("GroupBox3") << "GroupBox3" << "Back" << true;
  QTest::newRow("BackText") << "BackText" << "name: \rSize: 150 x 150" << true;
  QTest::newRow("ViewBackButton") << "ViewBackButton" << "View" << false;
  QTest::newRow("Canvas1") << "Canvas1" << "" << true;
  QTest::newRow("FrontCanvas") << "FrontCanvas" << "" << true;
  QTest::newRow("BackCanvas") << "BackCanvas" << "" << true;
}

void BackgroundWinTest::controlsStartFromTheLayout() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(bool, enabled);
  BackGroundWin& w = Open();
  // The control is found by its object name, and the name is compared again, so a lookup that
  // matched some other control fails.
  QWidget* control = platform::FindControl(&w, name);
  QVERIFY(control);
  QCOMPARE(control->objectName(), name);
  QVERIFY(control->isVisible());
  QCOMPARE(control->isEnabled(), enabled);
  QString shown;
  // The text is read in the way each kind of control shows it: a button's text, a label's text, a
  // field's contents, a group box's title, a swatch's colour as #rrggbb, a slider's value; the
  // canvases match none of these and keep the empty text.
  if (auto* b = qobject_cast<QPushButton*>(control)) shown = b->text();
  else if (auto* l = qobject_cast<platform::StaticText*>(control)) shown = l->Text();
  else if (auto* e = qobject_cast<QLineEdit*>(control)) shown = e->text();
  else if (auto* g = qobject_cast<QGroupBox*>(control)) shown = g->title();
  else if (auto* sw = qobject_cast<ColorSwatch*>(control)) shown = sw->FillColor().name();
  else if (auto* s = qobject_cast<QSlider*>(control)) {
    // Both sliders run from 0 to 100 by ones and jump 20 on a page step; tracking is off, so the
    // value changes only when the handle is let go, which slidersRedrawWhenLetGo relies on.
    shown = QString::number(s->value());
    QCOMPARE(s->minimum(), 0);
    QCOMPARE(s->maximum(), 100);
    QCOMPARE(s->singleStep(), 1);
    QCOMPARE(s->pageStep(), 20);
    QVERIFY(!s->hasTracking());
  }
  QCOMPARE(shown, text);
}

void BackgroundWinTest::firstDrawingIsTheStartingPicture() {
  BackGroundWin& w = Open();
  QCOMPARE(w.windowTitle(), QString("Background Maker"));
  QCOMPARE(w.size(), QSize(800, 600));
  QCOMPARE(w.minimumSize(), QSize(64, 64));
  // As the default button, Set as Front Image is what Return in a field presses.
  QVERIFY(w.SetFrontButton->isDefault());
  QCOMPARE(w.Canvas1->size(), QSize(563, 441));
  QCOMPARE(w.FrontCanvas->size(), QSize(150, 150));
  // The lengths match the largest values the drawing is tested with: a border width of 999 and a
  // width of 9999.
  QCOMPARE(w.BorderWidthField->maxLength(), 3);
  QCOMPARE(w.WidthBox->maxLength(), 4);
  // The first drawing is the one DrawBox makes from default BoxSettings; neither preview has a
  // picture and nothing is chosen as front or back.
  QVERIFY(SamePicture(w.Canvas1->Backdrop(), background::DrawBox(BoxSettings())));
  QVERIFY(w.FrontCanvas->Backdrop().isNull());
  QVERIFY(w.frontimage.IsNil() && w.backimage.IsNil());
  QVERIFY(env_->messages.messages.isEmpty());
  // The fields take digits only.
  QVERIFY(Type(w, w.WidthBox, "4a0-0"));
  QCOMPARE(w.WidthBox->text(), QString("400"));

  // The drawing area follows the window's size; the previews keep to the right.
  w.resize(1000, 700);
  // The canvas grows as much as the window does: 800 to 1000 wide adds 200 to 563, giving 763, and
  // 600 to 700 high adds 100 to 441, giving 541.
  QCOMPARE(w.Canvas1->size(), QSize(763, 541));
  // The front box's right edge, 779 in an 800-wide window, moves with the window's right edge to
  // 979.
  QCOMPARE(w.GroupBox2->geometry().right(), 1000 - 800 + 779);
  // The settings box's top, 474 in a 600-high window, moves with the bottom edge to 574.
  QCOMPARE(w.GroupBox1->geometry().top(), 474 + 100);
}

void BackgroundWinTest::fieldsRedrawWhenTheyLoseTheFocus() {
  BackGroundWin& w = Open();
  QVERIFY(Type(w, w.WidthBox, "400"));
  // Typing alone does not redraw: the drawing is still the starting 300 wide.
  QCOMPARE(w.Canvas1->Backdrop().width(), 300);
  // Another window taking the focus is not the field losing it.
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QCOMPARE(w.Canvas1->Backdrop().width(), 300);
  QVERIFY(Type(w, w.HeightBox, "200"));  // the width field lost the focus
  // The height 200 is only typed and its field still has the focus, so the drawing is 400 by the
  // old 300.
  QCOMPARE(w.Canvas1->Backdrop().size(), QSize(400, 300));
  QVERIFY(Type(w, w.BorderWidthField, "9"));
  // Moving to the border width field draws the height: 400 by 200.
  QCOMPARE(w.Canvas1->Backdrop().size(), QSize(400, 200));
  // Moving the focus to a slider draws the border width of 9, so the whole drawing now matches
  // those three settings.
  w.RoundSlider->setFocus();
  BoxSettings expected;
  expected.width = 400;
  expected.height = 200;
  expected.borderWidth = 9;
  QVERIFY(SamePicture(w.Canvas1->Backdrop(), background::DrawBox(expected)));
}

void BackgroundWinTest::slidersRedrawWhenLetGo() {
  BackGroundWin& w = Open();
  for (QSlider* slider : {w.RoundSlider, w.bTransSlider}) {
    const QImage before = w.Canvas1->Backdrop();
    // Holding the slider down while its position moves acts as a drag; with tracking off the value
    // stays the same, so nothing is redrawn yet.
    slider->setSliderDown(true);
    slider->setSliderPosition(10);
    QVERIFY(SamePicture(w.Canvas1->Backdrop(), before));  // still dragging
    // Letting go makes position 10 the value and redraws.
    slider->setSliderDown(false);
    QCOMPARE(slider->value(), 10);
  }
  // RoundSlider sets the roundness and bTransSlider the outline's opacity, both 10 after the loop.
  BoxSettings expected;
  expected.roundness = 10;
  expected.opacity = 10;
  QVERIFY(SamePicture(w.Canvas1->Backdrop(), background::DrawBox(expected)));
}

// A zero or empty size gives DrawBox nothing to make (see shapesWithoutSize in tst_drawbox), so
// the window reports it and keeps its picture; 1 by 1 and 9 by 19 are drawn even though the shape
// inside them has no size.
void BackgroundWinTest::badSizesKeepThePreviousPicture_data() {
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("height");
  QTest::addColumn<bool>("fails");
  QTest::newRow("width 0") << "0" << "300" << true;
  QTest::newRow("height 0") << "300" << "0" << true;
  QTest::newRow("empty width") << "" << "300" << true;
  QTest::newRow("1 x 1") << "1" << "1" << false;
  QTest::newRow("9 x 19") << "9" << "19" << false;
}

void BackgroundWinTest::badSizesKeepThePreviousPicture() {
  QFETCH(QString, width);
  QFETCH(QString, height);
  QFETCH(bool, fails);
  BackGroundWin& w = Open();
  const QImage before = w.Canvas1->Backdrop();
  w.WidthBox->setText(width);
  w.HeightBox->setText(height);
  // setText moves no focus, so the redraw is asked for directly.
  w.UpdateWindow();
  if (fails) {
    QCOMPARE(env_->messages.messages, QStringList{"error in drawbox"});
    QVERIFY(SamePicture(w.Canvas1->Backdrop(), before));
  } else {
    QVERIFY(env_->messages.messages.isEmpty());
    // The drawing takes the typed size, 9 by 19 for example.
    QCOMPARE(w.Canvas1->Backdrop().size(), QSize(width.toInt(), height.toInt()));
  }
}

// Each swatch can be changed from its Select button or by clicking on the swatch itself.
void BackgroundWinTest::colourChosenOrCancelled_data() {
  QTest::addColumn<QString>("swatch");
  QTest::addColumn<bool>("clickSwatch");
  QTest::newRow("fill, Select") << "FillRect" << false;
  QTest::newRow("fill, click on the swatch") << "FillRect" << true;
  QTest::newRow("border, Select") << "borderRect" << false;
  QTest::newRow("border, click on the swatch") << "borderRect" << true;
}

void BackgroundWinTest::colourChosenOrCancelled() {
  QFETCH(QString, swatch);
  QFETCH(bool, clickSwatch);
  BackGroundWin& w = Open();
  const bool fill = swatch == "FillRect";
  ColorSwatch* rect = fill ? w.FillRect : w.borderRect;
  QPushButton* select = fill ? w.FillColorButton : w.BorderColorButton;
  const QColor start = rect->FillColor();
  auto choose = [&] {
    // The click lands at (5, 5), inside the swatch.
    if (clickSwatch) QTest::mouseClick(rect, Qt::LeftButton, {}, QPoint(5, 5));
    else QTest::mouseClick(select, Qt::LeftButton);
  };

  // One answer is queued: the first request gets green, and the later one finds none left and
  // comes back as cancelled.
  env_->dialogs.colorAnswers = {QColor(0, 200, 0)};
  choose();
  QCOMPARE(env_->dialogs.colorRequests.size(), 1);
  // The dialog is titled Select a Color and starts at the swatch's current colour.
  QCOMPARE(env_->dialogs.colorRequests[0].first, QString("Select a Color"));
  QCOMPARE(env_->dialogs.colorRequests[0].second, start);
  QCOMPARE(rect->FillColor(), QColor(0, 200, 0));
  // Only the chosen swatch's member of the settings changes; the rest keep their starting values.
  BoxSettings expected;
  (fill ? expected.fill : expected.border) = QColor(0, 200, 0);
  QVERIFY(SamePicture(w.Canvas1->Backdrop(), background::DrawBox(expected)));

  // Cancelled: the swatch and the drawing stay as they were.
  choose();
  QCOMPARE(env_->dialogs.colorRequests.size(), 2);
  // The second request starts from the green chosen before.
  QCOMPARE(env_->dialogs.colorRequests[1].second, QColor(0, 200, 0));
  QCOMPARE(rect->FillColor(), QColor(0, 200, 0));
  QVERIFY(SamePicture(w.Canvas1->Backdrop(), background::DrawBox(expected)));
  QVERIFY(env_->messages.messages.isEmpty());
}

void BackgroundWinTest::setFrontAndBackSaveShowAndEnableView() {
  // Saving does not make the support folder, so it is made here.
  QDir().mkpath(support());
  BackGroundWin& w = Open();
  const QImage drawing = w.Canvas1->Backdrop();

  QTest::mouseClick(w.SetFrontButton, Qt::LeftButton);
  QVERIFY(env_->messages.messages.isEmpty());
  const QString front = support() + "/Default.png";
  // Default.png holds exactly the picture in the drawing area.
  QVERIFY(SamePicture(QImage(front), drawing));
  QCOMPARE(w.frontimage, FolderItem(front));
  QCOMPARE(w.FrontText->Text(), QString("name: Default.png\nsize: 300 by 300"));
  QCOMPARE(w.FrontCanvas->Backdrop().size(), QSize(150, 150));
  // The preview is the picture at half size: the fill at its centre.
  QCOMPARE(QColor(w.FrontCanvas->Backdrop().toImage().pixel(75, 72)), QColor(0x99, 0x66, 0x33));
  QVERIFY(w.ViewFrontButton->isEnabled());
  QVERIFY(!w.ViewBackButton->isEnabled());
  QVERIFY(w.BackCanvas->Backdrop().isNull());

  QTest::mouseClick(w.ViewFrontButton, Qt::LeftButton);
  // View opens the support folder, not the picture itself.
  QCOMPARE(env_->opener.files, QStringList{support()});

  // The drawing is redrawn 200 wide before it is set as the back.
  w.WidthBox->setText("200");
  w.UpdateWindow();
  QTest::mouseClick(w.SetBackButton, Qt::LeftButton);
  const QString back = support() + "/Default_back.png";
  QCOMPARE(QImage(back).size(), QSize(200, 300));
  QCOMPARE(w.backimage, FolderItem(back));
  QCOMPARE(w.BackText->Text(), QString("name: Default_back.png\nsize: 200 by 300"));
  // 200 x 300 is scaled to 100 x 150, the rest of the preview stays clear.
  const QImage preview = w.BackCanvas->Backdrop().toImage();
  QCOMPARE(preview.size(), QSize(150, 150));
  // x 50 lies inside the 100-wide scaled picture and shows the fill; x 120 lies past it and is
  // fully clear.
  QCOMPARE(QColor(preview.pixel(50, 72)), QColor(0x99, 0x66, 0x33));
  QCOMPARE(qAlpha(preview.pixel(120, 72)), 0);
  QVERIFY(w.ViewBackButton->isEnabled());
  QTest::mouseClick(w.ViewBackButton, Qt::LeftButton);
  QCOMPARE(env_->opener.files, (QStringList{support(), support()}));
  // The front keeps its own picture.
  QCOMPARE(QImage(front).size(), QSize(300, 300));
  QCOMPARE(w.FrontText->Text(), QString("name: Default.png\nsize: 300 by 300"));
}

void BackgroundWinTest::supportSaveFailures_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("back");
  QTest::addColumn<QString>("cause");  // after the fixed text; "" for none
  // Each failure is tried once for the front and once for the back with the same causes; a
  // read-only folder and one that refuses new files give the same cause text.
  for (bool back : {false, true}) {
    const char* side = back ? "back: " : "front: ";
    QTest::newRow(qPrintable(side + QString("support missing")))
        << "missing" << back << "there is no folder \"support\" beside the application";
    QTest::newRow(qPrintable(side + QString("support read-only")))
        << "read-only" << back << "the folder \"support\" beside the application is read-only";
    QTest::newRow(qPrintable(side + QString("disk full"))) << "full" << back << "the disk is full";
    QTest::newRow(qPrintable(side + QString("support refuses new files")))
        << "unwritable" << back << "the folder \"support\" beside the application is read-only";
    // A reason none of the known causes explains: the fixed text alone.
    QTest::newRow(qPrintable(side + QString("a folder in the file's place"))) << "folder in place" << back << "";
    QTest::newRow(qPrintable(side + QString("a file in support's place")))
        << "file" << back << "\"support\" beside the application is a file, not a folder";
  }
}

void BackgroundWinTest::supportSaveFailures() {
  QFETCH(QString, kind);
  QFETCH(bool, back);
  QFETCH(QString, cause);
  std::unique_ptr<SmallDisk> disk;
  // support is made a plain file, so no folder of that name can be used.
  if (kind == "file") env_->writeFile(support(), "not a folder");
  // The folder is made read-only by its mode or, when running as root, by a read-only disk mounted
  // there.
  if (kind == "read-only" && !MakeReadOnly(support(), &disk)) QSKIP("cannot make a read-only folder here");
  if (kind == "full") {
    // The full disk is mounted at support itself, so support exists but has no room.
    disk = std::make_unique<SmallDisk>(support(), SmallDisk::kFull);
    if (!disk->Mounted()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  }
  // The new folder loses its write bits first; for an ordinary user that is enough.
  if (kind == "unwritable") {
    ::chmod(QFile::encodeName(env_->makeFolder(support())).constData(), 0555);
    // Permissions do not stop root: a folder of /proc stands in.
    if (::access(QFile::encodeName(support()).constData(), W_OK) == 0) {
      // The folder is swapped for a link to /proc/self, a folder in which no new file can be made
      // whoever the user is.
      QDir(support()).removeRecursively();
      QVERIFY(QFile::link("/proc/self", support()));
    }
  }
  // A folder with the picture's own name sits where the file would go.
  if (kind == "folder in place") env_->makeFolder(support() + (back ? "/Default_back.png" : "/Default.png"));
  // The listings taken before the click show later that the failed save made and left nothing.
  const QStringList before = QDir(env_->appFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  const QStringList inSupportBefore = QDir(support()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  BackGroundWin& w = Open();
  QTest::mouseClick(back ? w.SetBackButton : w.SetFrontButton, Qt::LeftButton);
  // The fixed text first, then the cause the user can mend.
  const QString text = back ? "error in set back" : "error in set front";
  QCOMPARE(env_->messages.messages, QStringList{cause.isEmpty() ? text : text + ": " + cause});
  // Nothing changes: no folder made, nothing left in it, no preview, no file to view.
  QCOMPARE(QDir(env_->appFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  // This listing is not compared in the unwritable case, where support may be the link into /proc.
  if (kind != "unwritable")
    QCOMPARE(QDir(support()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), inSupportBefore);
  // A failed save records no front or back picture, keeps View disabled and leaves both previews
  // with their starting text and no picture.
  QVERIFY(w.frontimage.IsNil() && w.backimage.IsNil());
  QVERIFY(!w.ViewFrontButton->isEnabled() && !w.ViewBackButton->isEnabled());
  QCOMPARE(w.FrontText->Text(), QString("name: \rSize: 150 x 150"));
  QCOMPARE(w.BackText->Text(), QString("name: \rSize: 150 x 150"));
  QVERIFY(w.FrontCanvas->Backdrop().isNull() && w.BackCanvas->Backdrop().isNull());
}

void BackgroundWinTest::linkAtDefaultPngIsReplacedNotFollowed() {
  QDir().mkpath(support());
  // A file outside support, reached only through the link, must keep its contents.
  const QString outside = env_->writeFile(env_->root() + "/outside/keep.png", "keep me");
  QVERIFY(QFile::link(outside, support() + "/Default.png"));
  BackGroundWin& w = Open();
  // The save puts a picture file of its own in place of the link and writes nothing through it.
  QTest::mouseClick(w.SetFrontButton, Qt::LeftButton);
  QVERIFY(env_->messages.messages.isEmpty());
  QFile f(outside);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("keep me"));
  QVERIFY(!QFileInfo(support() + "/Default.png").isSymLink());
  QCOMPARE(QImage(support() + "/Default.png").size(), QSize(300, 300));
}

void BackgroundWinTest::exportWritesTheChosenFile() {
  BackGroundWin& w = Open();
  const QString path = env_->makeFolder(env_->root() + "/pictures") + "/Mine.png";
  // The one queued answer is the place the user picks in the save dialog.
  env_->dialogs.saveAnswers = {FolderItem(path)};
  QTest::mouseClick(w.ExportPNGButton, Qt::LeftButton);
  QCOMPARE(env_->dialogs.saveRequests.size(), 1);
  // The dialog proposes the name Image.png.
  QCOMPARE(env_->dialogs.saveRequests[0].suggestedName, QString("Image.png"));
  QVERIFY(env_->messages.messages.isEmpty());
  QVERIFY(SamePicture(QImage(path), w.Canvas1->Backdrop()));
  // The front preview shows the exported file; View and frontimage stay.
  QCOMPARE(w.FrontText->Text(), QString("name: Mine.png\nsize: 300 by 300"));
  QCOMPARE(w.FrontCanvas->Backdrop().size(), QSize(150, 150));
  // Export shows the file in the front preview but does not make it the front picture, so View
  // stays disabled.
  QVERIFY(!w.ViewFrontButton->isEnabled());
  QVERIFY(w.frontimage.IsNil());
}

void BackgroundWinTest::exportCancelledOrFailing_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("cancelled") << "cancel" << QStringList();
  // The cause names the folder by its last part only, which is why /proc/self is reported as self.
  QTest::newRow("read-only folder") << "read-only" << QStringList{"error in export: the folder \"out\" is read-only"};
  QTest::newRow("folder missing") << "missing" << QStringList{"error in export: there is no folder \"out\""};
  QTest::newRow("disk full") << "full" << QStringList{"error in export: the disk is full"};
  QTest::newRow("folder refuses new files")
      << "unwritable" << QStringList{"error in export: the folder \"self\" is read-only"};
  // A reason none of the known causes explains: the fixed text alone.
  QTest::newRow("a folder in the file's place") << "folder in place" << QStringList{"error in export"};
}

void BackgroundWinTest::exportCancelledOrFailing() {
  QFETCH(QString, kind);
  QFETCH(QStringList, messages);
  BackGroundWin& w = Open();
  // out is not made here; the missing case leaves it so, and the other cases make it or mount on
  // it as they need.
  QString folder = env_->root() + "/out";
  std::unique_ptr<SmallDisk> disk;
  if (kind == "read-only" && !MakeReadOnly(folder, &disk)) QSKIP("cannot make a read-only folder here");
  if (kind == "full") {
    disk = std::make_unique<SmallDisk>(folder, SmallDisk::kFull);
    if (!disk->Mounted()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  }
  // /proc/self is used directly because no new file can be made in it, not even by root.
  if (kind == "unwritable") folder = "/proc/self";
  if (kind == "folder in place") env_->makeFolder(folder + "/Image.png");
  // With no answer queued, the save dialog comes back cancelled.
  if (kind != "cancel") env_->dialogs.saveAnswers = {FolderItem(folder + "/Image.png")};
  QTest::mouseClick(w.ExportPNGButton, Qt::LeftButton);
  // Every case asks for a place exactly once, whether or not a file is then written.
  QCOMPARE(env_->dialogs.saveRequests.size(), 1);
  QCOMPARE(env_->messages.messages, messages);
  // Only a folder the case put there exists under the picture's name; no cancelled or failed
  // export leaves a file.
  QCOMPARE(QFileInfo::exists(folder + "/Image.png"), kind == "folder in place");
  if (kind == "full")
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"filler"});
  // Export does not make a missing folder; out exists only where the case made it or mounted on
  // it.
  QVERIFY(!QFileInfo::exists(env_->root() + "/out") || kind == "read-only" || kind == "full" ||
          kind == "folder in place");
  // A cancelled or failed export leaves the front preview as it started.
  QCOMPARE(w.FrontText->Text(), QString("name: \rSize: 150 x 150"));
  QVERIFY(w.FrontCanvas->Backdrop().isNull());
}

// The first export opens in the home folder's Pictures (the home folder when
// there is none); a later one where the last picture went, while that folder
// is there.
void BackgroundWinTest::exportStartsWhereTheUserKeepsPictures_data() {
  QTest::addColumn<bool>("pictures");       // home/Pictures exists
  QTest::addColumn<QString>("firstExport");  // "", "ok", "fails", "folder gone"
  QTest::addColumn<QString>("expected");     // relative to the test root
  QTest::newRow("Pictures") << true << "" << "home/Pictures";
  QTest::newRow("no Pictures") << false << "" << "home";
  QTest::newRow("after an export") << true << "ok" << "out";
  // A failed export does not change where the next one starts: it stays at Pictures.
  QTest::newRow("after a failed export") << true << "fails" << "home/Pictures";
  // The last folder no longer exists, so the start falls back as for a first export, here to home
  // since there is no Pictures.
  QTest::newRow("last folder gone") << false << "folder gone" << "home";
}

void BackgroundWinTest::exportStartsWhereTheUserKeepsPictures() {
  QFETCH(bool, pictures);
  QFETCH(QString, firstExport);
  QFETCH(QString, expected);
  if (pictures) env_->makeFolder(env_->home() + "/Pictures");
  BackGroundWin& w = Open();
  const QString out = env_->root() + "/out";
  if (!firstExport.isEmpty()) {
    // For fails, out is never made, so the first export cannot write.
    if (firstExport != "fails") env_->makeFolder(out);
    env_->dialogs.saveAnswers = {FolderItem(out + "/Image.png")};
    QTest::mouseClick(w.ExportPNGButton, Qt::LeftButton);
    QCOMPARE(QFileInfo::exists(out + "/Image.png"), firstExport != "fails");
    // out is removed only after the export into it has succeeded.
    if (firstExport == "folder gone") QVERIFY(QDir(out).removeRecursively());
  }
  // The second request has no answer queued and is cancelled; only where it starts matters.
  QTest::mouseClick(w.ExportPNGButton, Qt::LeftButton);
  QVERIFY(!env_->dialogs.saveRequests.isEmpty());
  // The starting folder is compared as a path under the test root, root/home/Pictures for example.
  QCOMPARE(env_->dialogs.saveRequests.last().initialDirectory, env_->root() + u'/' + expected);
  QCOMPARE(env_->dialogs.saveRequests.last().suggestedName, QString("Image.png"));
}

// Qt's own dialog: the name field has the label every save dialog has, and
// the dialog opens in the Pictures folder.
void BackgroundWinTest::realExportDialogLabelsItsField() {
  const QString pictures = env_->makeFolder(env_->home() + "/Pictures");
  BackGroundWin& w = Open();
  // While this override lives, the dialog provider is null, and the window shows Qt's own
  // QFileDialog, as the handler checks.
  const platform::Override<platform::DialogProvider> qtDialogs(nullptr);
  bool checked = false;
  // The handler runs while the dialog is shown and finds the name label and field by the object
  // names Qt gives them.
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(label && name);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("File &name:"));
    QCOMPARE(name->text(), QStringLiteral("Image.png"));
    QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), pictures);
    // A failed check inside the handler returns before this line, so checked stays false and the
    // case also fails when the dialog never appeared.
    checked = true;
  });
  QTest::mouseClick(w.ExportPNGButton, Qt::LeftButton);
  QVERIFY(checked);
  // No file comes of the dialog and no message is shown.
  QVERIFY(env_->messages.messages.isEmpty());
  QVERIFY(!QFileInfo::exists(pictures + "/Image.png"));
}

void BackgroundWinTest::smallPictureIsPreviewedCut() {
  QDir().mkpath(support());
  BackGroundWin& w = Open();
  // A 100 by 100 drawing, smaller than the 150 by 150 preview.
  w.WidthBox->setText("100");
  w.HeightBox->setText("100");
  w.UpdateWindow();
  QTest::mouseClick(w.SetFrontButton, Qt::LeftButton);
  // Scaled to 150 x 150 but kept at its own 100 x 100: the upper left of the enlargement.
  QCOMPARE(w.FrontCanvas->Backdrop().size(), QSize(100, 100));
  QCOMPARE(w.FrontText->Text(), QString("name: Default.png\nsize: 100 by 100"));
}

void BackgroundWinTest::unreadablePreviewKeepsThePrevious() {
  QDir().mkpath(support());
  BackGroundWin& w = Open();
  QTest::mouseClick(w.SetFrontButton, Qt::LeftButton);
  const QImage before = w.FrontCanvas->Backdrop().toImage();
  const QString broken = env_->writeFile(env_->root() + "/broken.png", "not a picture");
  // A file that is not a PNG for the front and one that does not exist for the back are passed
  // straight to the preview methods.
  w.DrawFront(w.Canvas1->Backdrop(), FolderItem(broken));
  w.DrawBack(w.Canvas1->Backdrop(), FolderItem(env_->root() + "/missing.png"));
  QCOMPARE(env_->messages.messages, (QStringList{"error in draw back", "error in draw back"}));
  // The front preview keeps the picture and text from the earlier save, and the back stays empty.
  QCOMPARE(w.FrontCanvas->Backdrop().toImage(), before);
  QCOMPARE(w.FrontText->Text(), QString("name: Default.png\nsize: 300 by 300"));
  QVERIFY(w.BackCanvas->Backdrop().isNull());
  QCOMPARE(w.BackText->Text(), QString("name: \rSize: 150 x 150"));
}

void BackgroundWinTest::returnKeyRunsSetFrontWithTheTypedValue() {
  QDir().mkpath(support());
  BackGroundWin& w = Open();
  QVERIFY(Type(w, w.WidthBox, "250"));
  // Return presses the default button, Set as Front Image.
  QTest::keyClick(w.WidthBox, Qt::Key_Return);
  QVERIFY(env_->messages.messages.isEmpty());
  // The field gave up the focus first, so the typed width was drawn and saved.
  QCOMPARE(QImage(support() + "/Default.png").size(), QSize(250, 300));
  // The save went through, so View is enabled.
  QVERIFY(w.ViewFrontButton->isEnabled());
}

void BackgroundWinTest::ctrlWClosesAndWAloneDoesNot() {
  BackGroundWin& w = Open();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  // W alone is ordinary typing and leaves the window open.
  QTest::keyClick(&w, Qt::Key_W);
  QVERIFY(Existing() && w.isVisible());
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  // As soon as Ctrl+W is handled, the lookup no longer finds the window.
  QVERIFY(!Existing());
  // The next opening starts again from the layout.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  BackGroundWin& again = Open();
  // The fresh window shows the layout's Export PNG caption.
  QCOMPARE(again.ExportPNGButton->text(), QString("Export PNG"));
}

void BackgroundWinTest::toolbarOpensTheWindowModeless() {
  // The toolbar needs the main program running.
  app_ = std::make_unique<RunningApp>();
  Main& main = app_->main();
  // The press goes to the toolbar control that TCBackgroundMGR returns for the main window.
  QTest::mouseClick(TCBackgroundMGR(main), Qt::LeftButton);
  BackGroundWin* w = Existing();
  QVERIFY(w);
  QVERIFY(w->isVisible());
  // Opened from the toolbar, the window does not block the rest of the program.
  QCOMPARE(w->windowModality(), Qt::NonModal);
  QCOMPARE(w->ExportPNGButton->text(), QString("Export PNG"));
  // It has already drawn the starting picture.
  QVERIFY(!w->Canvas1->Backdrop().isNull());
  // A second press brings the same window forward.
  QTest::mouseClick(TCBackgroundMGR(main), Qt::LeftButton);
  QCOMPARE(Existing(), w);
  QVERIFY(env_->messages.messages.isEmpty());
}

void BackgroundWinTest::wizardOpensItModalAndReturnCloses() {
  app_ = std::make_unique<RunningApp>();
  QDir().mkpath(support());
  QString caption;
  bool modal = false;
  // The handler runs once a modal window is shown; other modal windows are ignored.
  WhenModal([&](QWidget* window) {
    auto* w = qobject_cast<BackGroundWin*>(window);
    if (!w) return;
    // Modality and caption are read before the click that ends the run.
    modal = w->isModal();
    caption = w->ExportPNGButton->text();
    // The export button, which has the caption Return in this mode, closes the window and ends the
    // modal run.
    QTest::mouseClick(w->ExportPNGButton, Qt::LeftButton);
  });
  // This call returns only after the modal run has ended.
  Commands().ShowBackgroundMakerForWizard();
  QVERIFY(modal);
  QCOMPARE(caption, QString("Return"));
  // The window is gone after Return.
  QVERIFY(!Existing());
  // "Return" saves nothing.
  QVERIFY(!QFileInfo::exists(support() + "/Default.png"));
  QVERIFY(env_->messages.messages.isEmpty());
}

void BackgroundWinTest::wizardTakesOverAModelessWindow() {
  app_ = std::make_unique<RunningApp>();
  // A modeless window is opened first and given a width of 222.
  Commands().ShowBackgroundMaker();
  BackGroundWin* open = Existing();
  QVERIFY(open);
  open->WidthBox->setText("222");
  open->UpdateWindow();
  QString width;
  BackGroundWin* seen = nullptr;
  WhenModal([&](QWidget* window) {
    seen = qobject_cast<BackGroundWin*>(window);
    if (!seen) return;
    width = seen->WidthBox->text();
    // Ctrl+W ends the modal run as well.
    QTest::keyClick(seen, Qt::Key_W, Qt::ControlModifier);
  });
  Commands().ShowBackgroundMakerForWizard();
  // The wizard runs the window that is already open rather than making a new one, so the typed
  // width is still there.
  QCOMPARE(seen, open);
  QCOMPARE(width, QString("222"));
  // Ctrl+W leaves no window behind.
  QVERIFY(!Existing());
}

// QTEST_MAIN makes the QApplication the windows need and runs each private slot in turn, with init
// before it and cleanup after it.
QTEST_MAIN(BackgroundWinTest)
#include "tst_backgroundwin.moc"
