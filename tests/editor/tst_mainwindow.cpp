// The main window: library folders, sandbox, layout and edge locks, drops,
// window events.
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QtTest>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "app/app.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void libraryFolders_data();
  void libraryFolders();
  void sandboxIsCreatedAndWidgetsIsNot();
  void existingSandboxKeepsItsContents();
  void initialState();
  void controlsAreFoundByName_data();
  void controlsAreFoundByName();
  void geometry_data();
  void geometry();
  void laterControlsLieInFront();
  void noticeIsWholeAtEverySize_data();
  void noticeIsWholeAtEverySize();
  void toolbarSpansTheWindow();
  void drops_data();
  void drops();
  void closingQuitsWithOtherWindowsOpen();
};

namespace {

// Finds a control anywhere under the content widget and gives its rectangle in the content
// widget's coordinates, so controls on different pages and panels can be compared directly. An
// unknown name gives a null QRect, which won't equal any real expected rectangle.
QRect RectInContent(Main& main, const char* name) {
  QWidget* w = main.Content()->findChild<QWidget*>(QString::fromLatin1(name));
  if (!w) return QRect();
  // mapTo carries the control's origin up through each parent to the content widget.
  return QRect(w->mapTo(main.Content(), QPoint(0, 0)), w->size());
}

// Sizes the window so that its content widget, not the window with its frame, reaches the given
// size. The window changes by the gap between the wanted and the current content size: content at
// 837x650 asked to become 805x325 shrinks the window by 32 in width and 325 in height.
void ResizeContent(Main& main, QSize size) {
  main.resize(main.width() + size.width() - main.Content()->width(),
              main.height() + size.height() - main.Content()->height());
  // Lets the resize and layout events run before the caller measures anything.
  QCoreApplication::processEvents();
}

}  // namespace

void MainWindowTest::libraryFolders_data() {
  // Which fake volumes hold what: "w" Library/Widgets, "d" the whole sample
  // path, "p" Developer with only part of the path, "l" Library without
  // Widgets.
  QTest::addColumn<QString>("vol0");
  QTest::addColumn<QString>("vol1");
  QTest::addColumn<int>("appleVolume");  // -1: none
  QTest::addColumn<int>("examplesVolume");
  QTest::newRow("nothing anywhere") << "" << "" << -1 << -1;
  QTest::newRow("second volume only") << "" << "wd" << 1 << 1;
  // With both volumes holding both folders, volume 0 is expected: the volumes are searched in
  // order and the first match is kept.
  QTest::newRow("both: lowest wins") << "wd" << "wd" << 0 << 0;
  // Volume 0 has Library/Widgets but only part of the sample path, so the two folders are expected
  // on different volumes; each is searched for on its own.
  QTest::newRow("partial path skipped") << "wp" << "d" << 0 << 1;
  QTest::newRow("only partial") << "p" << "p" << -1 << -1;
  // Library alone on volume 0 doesn't count, so both folders come from volume 1.
  QTest::newRow("Library without Widgets skipped") << "lp" << "wd" << 1 << 1;
}

// Builds each volume's folders from its letters, starts the application, and checks which volume
// each of the two searches settled on; a column of -1 expects a nil folder item.
void MainWindowTest::libraryFolders() {
  QFETCH(QString, vol0);
  QFETCH(QString, vol1);
  QFETCH(int, appleVolume);
  QFETCH(int, examplesVolume);
  TestEnvironment env;
  const QStringList layouts{vol0, vol1};
  for (int v = 0; v < 2; ++v) {
    // Letters combine: "wd" makes both Library/Widgets and the whole sample path on the same
    // volume.
    if (layouts[v].contains('w')) env.makeFolder(env.volume(v) + "/Library/Widgets");
    if (layouts[v].contains('d')) env.makeFolder(env.volume(v) + "/Developer/Examples/Dashboard/Sample Widgets");
    if (layouts[v].contains('p')) env.makeFolder(env.volume(v) + "/Developer/Examples");
    if (layouts[v].contains('l')) env.makeFolder(env.volume(v) + "/Library");
  }
  // The application starts only after the folders exist, so its search sees them.
  RunningApp running;
  Main& main = running.main();
  if (appleVolume < 0) QVERIFY(main.AppleWidgets().IsNil());
  else QCOMPARE(main.AppleWidgets().AbsolutePath(), env.volume(appleVolume) + "/Library/Widgets");
  if (examplesVolume < 0) QVERIFY(main.DevExamples().IsNil());
  else
    QCOMPARE(main.DevExamples().AbsolutePath(),
             env.volume(examplesVolume) + "/Developer/Examples/Dashboard/Sample Widgets");
  // The remaining steps ran whatever was found.
  QCOMPARE(main.ThirdPartyWidgets().AbsolutePath(), env.userWidgets());
  QCOMPARE(main.SandBoxFolder().AbsolutePath(), env.sandbox());
  QVERIFY(QuitTimer1(main)->isActive());
  // No message was recorded, even in the rows where neither folder exists.
  QVERIFY(env.messages.messages.isEmpty());
}

// Starting creates the sandbox under a home folder that had no Library folder before, yet leaves
// the user's widgets folder uncreated.
void MainWindowTest::sandboxIsCreatedAndWidgetsIsNot() {
  TestEnvironment env;
  QVERIFY(!QFileInfo::exists(env.home() + "/Library"));
  RunningApp running;
  QVERIFY(QFileInfo(env.sandbox()).isDir());
  QVERIFY(!QFileInfo::exists(env.userWidgets()));
}

// A sandbox that already holds a bundle is reused as it is: a file written before start reads back
// unchanged afterwards.
void MainWindowTest::existingSandboxKeepsItsContents() {
  TestEnvironment env;
  const QString kept = env.writeFile(env.sandbox() + "/Old.wdgt/Info.plist", "keep me");
  RunningApp running;
  QFile f(kept);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("keep me"));
}

// Checks the window right after start, before any widget is loaded: page 3 of four is shown, the
// folder pop-up holds only the root entry, and the save notice and file pop-up are hidden.
void MainWindowTest::initialState() {
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  QCOMPARE(main.windowTitle(), QStringLiteral("Pellora by Brenvik Design"));
  QCOMPARE(PagePanel1(main)->Value(), 3);
  QCOMPARE(PagePanel1(main)->count(), 4);
  QCOMPARE(FolderPop(main)->ListCount(), 1);
  QCOMPARE(FolderPop(main)->Text(), QStringLiteral("Root folder"));
  QCOMPARE(WidgetNameText(main)->Text(), QStringLiteral(".."));
  QCOMPARE(VersionText(main)->Text(), running.app().CurrentVersionBrenvik);
  QVERIFY(!RememberText(main)->isVisibleTo(&main));
  QCOMPARE(RememberText(main)->Text(), QStringLiteral("Please Save"));
  QVERIFY(!FilePop(main)->isVisibleTo(&main));
  QCOMPARE(StaticText15(main)->Text(),
           QStringLiteral("Create your widgets\r\rManage your widgets\r\rModify your widgets"));
  // Text() keeps carriage returns, while the Qt text shows four newlines, so each carriage return
  // is shown as a line break.
  QCOMPARE(StaticText15(main)->text().count('\n'), 4);
  // The six editing controls wait for a widget; the tree, tools and editor do not.
  for (QWidget* w : std::initializer_list<QWidget*>{FileNameText(main), FilePop(main), FolderPop(main),
                                                     WidgetNameText(main), SaveFileButton(main), UpBevel(main)})
    QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
  for (QWidget* w : std::initializer_list<QWidget*>{FileBox(main), BevelButton1(main), BevelButton2(main),
                                                     BevelButton3(main), DeleteButton(main), Editfield1(main)})
    QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
  // StaticTextx is indexed from 1, and only index 1 is present: 0 and 2 give null.
  QCOMPARE(main.StaticTextx(1), StaticTextx1(main));
  QCOMPARE(main.StaticTextx(1)->Text(), QStringLiteral("Version:"));
  QVERIFY(main.StaticTextx(0) == nullptr);
  QVERIFY(main.StaticTextx(2) == nullptr);
  QCOMPARE(BevelButton1(main)->toolTip(), QStringLiteral("Add a folder to the widget"));
  QCOMPARE(BevelButton3(main)->toolTip(), QStringLiteral("Add a new blank file"));
  QCOMPARE(BevelButton2(main)->toolTip(), QStringLiteral("Add an existing file to your widget"));
  QCOMPARE(DeleteButton(main)->toolTip(), QStringLiteral("Remove a folder or file from your widget"));
  QVERIFY(UpBevel(main)->toolTip().isEmpty());
  QCOMPARE(StaticText13(main)->font().pixelSize(), 24);
  QVERIFY(VersionText(main)->font().underline());
  QVERIFY(RememberText(main)->font().bold());
  // 805x325 is the smallest content size; geometry checks the layout there too.
  QCOMPARE(main.Content()->minimumSize(), QSize(805, 325));
}

void MainWindowTest::controlsAreFoundByName_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("PagePanel1") << QStringLiteral("PagePanel1");
  QTest::newRow("StaticTextx") << QStringLiteral("StaticTextx");
  QTest::newRow("VersionText") << QStringLiteral("VersionText");
  QTest::newRow("ToolbarControl") << QStringLiteral("ToolbarControl");
  QTest::newRow("TCLoadAppleButton") << QStringLiteral("TCLoadAppleButton");
  QTest::newRow("TCEndCap") << QStringLiteral("TCEndCap");
  QTest::newRow("TCSaveButton") << QStringLiteral("TCSaveButton");
  QTest::newRow("TCSaveAsButton") << QStringLiteral("TCSaveAsButton");
  QTest::newRow("TCWinMgrButton") << QStringLiteral("TCWinMgrButton");
  QTest::newRow("TCPreviewButton") << QStringLiteral("TCPreviewButton");
  QTest::newRow("ESToolbarButton1") << QStringLiteral("ESToolbarButton1");
  QTest::newRow("FolderPop") << QStringLiteral("FolderPop");
  QTest::newRow("RememberText") << QStringLiteral("RememberText");
  QTest::newRow("FileBox") << QStringLiteral("FileBox");
  QTest::newRow("UpBevel") << QStringLiteral("UpBevel");
  QTest::newRow("BevelButton1") << QStringLiteral("BevelButton1");
  QTest::newRow("BevelButton2") << QStringLiteral("BevelButton2");
  QTest::newRow("BevelButton3") << QStringLiteral("BevelButton3");
  QTest::newRow("Canvas1") << QStringLiteral("Canvas1");
  QTest::newRow("FilePop") << QStringLiteral("FilePop");
  QTest::newRow("WidgetNameText") << QStringLiteral("WidgetNameText");
  QTest::newRow("SaveFileButton") << QStringLiteral("SaveFileButton");
  QTest::newRow("FileNameText") << QStringLiteral("FileNameText");
  QTest::newRow("Canvas2") << QStringLiteral("Canvas2");
  QTest::newRow("StaticText13") << QStringLiteral("StaticText13");
  QTest::newRow("StaticText15") << QStringLiteral("StaticText15");
  QTest::newRow("TCWinWizButton") << QStringLiteral("TCWinWizButton");
  QTest::newRow("TCcreateButton") << QStringLiteral("TCcreateButton");
  QTest::newRow("TCHelpButton") << QStringLiteral("TCHelpButton");
  QTest::newRow("DeleteButton") << QStringLiteral("DeleteButton");
  QTest::newRow("Editfield1") << QStringLiteral("Editfield1");
  QTest::newRow("TCBackgroundMGR") << QStringLiteral("TCBackgroundMGR");
}

// Tests reach the controls by name (FindControl ignores letter case), so each
// name must lead to its control and to nothing else in the window.
void MainWindowTest::controlsAreFoundByName() {
  QFETCH(QString, name);
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  int found = 0;
  // findChildren searches the whole tree, so a name clash between controls on different pages is
  // counted as well.
  for (QWidget* w : main.findChildren<QWidget*>())
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) ++found;
  QCOMPARE(found, 1);
  QVERIFY(platform::FindControl(&main, name));
}

void MainWindowTest::geometry_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QRect>("expected");
  // Design rectangles and locks, as the window's layout has them.
  struct Row { const char* name; QRect rect; bool l, t, r, b; };
  // Each row gives a control's rectangle at the design size 837x650 and whether it is locked to
  // the left, top, right and bottom edges.
  const Row rows[] = {
      {"PagePanel1", {222, 101, 612, 550}, 1, 1, 1, 1},
      {"FolderPop", {19, 71, 157, 22}, 0, 0, 0, 0},
      {"UpBevel", {188, 68, 28, 28}, 0, 0, 0, 0},
      {"WidgetNameText", {220, 69, 171, 20}, 0, 0, 0, 0},
      {"RememberText", {545, 68, 92, 22}, 0, 1, 1, 0},
      {"FileNameText", {639, 69, 115, 22}, 0, 1, 1, 0},
      {"SaveFileButton", {763, 69, 60, 20}, 0, 1, 1, 0},
      {"FileBox", {15, 101, 201, 500}, 1, 1, 0, 1},
      {"BevelButton1", {15, 608, 28, 28}, 1, 0, 0, 1},
      {"BevelButton3", {48, 608, 28, 28}, 1, 0, 0, 1},
      {"BevelButton2", {82, 608, 28, 28}, 1, 0, 0, 1},
      {"DeleteButton", {188, 608, 28, 28}, 1, 0, 0, 1},
      {"FilePop", {61, 640, 29, 11}, 0, 0, 0, 0},
      {"Editfield1", {228, 104, 595, 532}, 1, 1, 1, 1},
      {"Canvas1", {228, 101, 442, 437}, 1, 1, 1, 1},
      {"StaticText13", {244, 101, 371, 42}, 0, 0, 0, 0},
      {"StaticTextx", {249, 155, 53, 20}, 0, 0, 0, 0},
      {"VersionText", {318, 155, 251, 20}, 0, 0, 0, 0},
      {"Canvas2", {317, 187, 261, 327}, 0, 0, 0, 0},
      {"StaticText15", {317, 509, 246, 85}, 0, 0, 0, 0},
  };
  // Expected rectangles are derived for three content sizes; dw and dh are how far each size
  // differs from 837x650.
  for (QSize size : {QSize(837, 650), QSize(805, 325), QSize(1200, 900)}) {
    const int dw = size.width() - 837, dh = size.height() - 650;
    for (const Row& row : rows) {
      QRect r = row.rect;
      // Locked left and right, a control stretches by dw; locked right only, it moves by dw.
      // FileNameText at 805 wide: dw is -32, so its left goes from 639 to 607.
      if (row.l && row.r) r.setWidth(r.width() + dw);
      else if (row.r) r.moveLeft(r.left() + dw);
      // The same rule vertically: PagePanel1 at 805x325 has dh -325, so its height 550 becomes
      // 225; DeleteButton, locked bottom only, moves from 608 to 283.
      if (row.t && row.b) r.setHeight(r.height() + dh);
      else if (row.b) r.moveTop(r.top() + dh);
      // A control without locks keeps its design rectangle at every size.
      QTest::addRow("%s at %dx%d", row.name, size.width(), size.height()) << row.name << size << r;
    }
  }
  // The figures the layout promises at the smallest size, written out.
  const QSize min(805, 325);
  // These rows write out as numbers what the loop derives at 805x325, so the derived figures are
  // also checked against literal ones.
  QTest::newRow("min: page panel") << "PagePanel1" << min << QRect(222, 101, 580, 225);
  QTest::newRow("min: editor") << "Editfield1" << min << QRect(228, 104, 563, 207);
  QTest::newRow("min: picture view") << "Canvas1" << min << QRect(228, 101, 410, 112);
  QTest::newRow("min: file tree") << "FileBox" << min << QRect(15, 101, 201, 175);
  QTest::newRow("min: tool button") << "DeleteButton" << min << QRect(188, 283, 28, 28);
  QTest::newRow("min: file name") << "FileNameText" << min << QRect(607, 69, 115, 22);
  QTest::newRow("min: save") << "SaveFileButton" << min << QRect(731, 69, 60, 20);
  // The notice keeps beside the field, so the field never covers it.
  QTest::newRow("min: notice beside the field") << "RememberText" << min << QRect(513, 68, 92, 22);
}

// Shows the window, resizes its content, and first checks that the content reached the asked size,
// so a window that can't take that size fails there and not in the rectangle.
void MainWindowTest::geometry() {
  QFETCH(QString, control);
  QFETCH(QSize, size);
  QFETCH(QRect, expected);
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  main.show();
  ResizeContent(main, size);
  QCOMPARE(main.Content()->size(), size);
  QCOMPARE(RectInContent(main, control.toLatin1().constData()), expected);
}

void MainWindowTest::laterControlsLieInFront() {
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  main.show();
  // Page 3 is the page shown at start; childAt gives its topmost child at a point once the point
  // is mapped from content coordinates.
  QWidget* page3 = PagePanel1(main)->Page(3);
  // StaticText15 covers the lowest five pixels of the welcome picture.
  QWidget* hit = page3->childAt(page3->mapFrom(main.Content(), QPoint(400, 511)));
  QCOMPARE(hit, static_cast<QWidget*>(StaticText15(main)));
  // Canvas2 covers y 187 to 513 and StaticText15 starts at 509, so y 505 lies on the picture alone
  // while y 511 lies on both and must find the later control.
  QCOMPARE(page3->childAt(page3->mapFrom(main.Content(), QPoint(400, 505))), static_cast<QWidget*>(Canvas2(main)));
  // The file tree ends 7 pixels above the tool buttons.
  QCOMPARE(RectInContent(main, "BevelButton1").top() - (RectInContent(main, "FileBox").bottom() + 1), 7);
}

// Sizes run from the smallest to beyond the design size; RememberText is locked top and right, so
// it moves with the right edge.
void MainWindowTest::noticeIsWholeAtEverySize_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("smallest") << QSize(805, 325);
  QTest::newRow("between") << QSize(820, 400);
  QTest::newRow("design") << QSize(837, 650);
  QTest::newRow("large") << QSize(1600, 1000);
}

// "Please Save" is read whole wherever the window's size allows: no control
// covers it, and its own box holds the whole text.
void MainWindowTest::noticeIsWholeAtEverySize() {
  QFETCH(QSize, size);
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  main.show();
  ResizeContent(main, size);
  platform::StaticText* notice = RememberText(main);
  // The notice is hidden at start; it is shown here because childAt passes over hidden widgets.
  notice->setVisible(true);
  const QRect box = RectInContent(main, "RememberText");
  // The text's width in the control's own font must fit the box, so no letters are cut off.
  QVERIFY(QFontMetrics(notice->font()).horizontalAdvance(notice->Text()) <= box.width());
  // These are the controls beside the notice in the top row; none may overlap its box.
  for (const char* other : {"WidgetNameText", "FileNameText", "SaveFileButton", "UpBevel"})
    QVERIFY2(!box.intersects(RectInContent(main, other)), other);
  // What is drawn at the notice's ends is the notice.
  for (QPoint at : {box.topLeft() + QPoint(1, box.height() / 2), box.topRight() + QPoint(-1, box.height() / 2)})
    QCOMPARE(main.Content()->childAt(at), static_cast<QWidget*>(notice));
}

// At each content size, the smallest included, the toolbar keeps x 0, the whole content width and
// a height of 57.
void MainWindowTest::toolbarSpansTheWindow() {
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  main.show();
  for (QSize size : {QSize(837, 650), QSize(900, 700), QSize(805, 325)}) {
    ResizeContent(main, size);
    QCOMPARE(ToolbarControl(main)->x(), 0);
    QCOMPARE(ToolbarControl(main)->width(), size.width());
    QCOMPARE(ToolbarControl(main)->height(), 57);
  }
  // Resizing records no message.
  QVERIFY(env.messages.messages.isEmpty());
}

// A name ending in "/" becomes a folder; for files the extension decides in any letter case: jpeg,
// jpg, jfif, gif, png, tif and tiff are accepted. A bare "png" has no dot and so no extension.
void MainWindowTest::drops_data() {
  QTest::addColumn<QString>("name");  // ends in "/" for a folder
  QTest::addColumn<bool>("accepted");
  QTest::newRow("folder") << "Some.wdgt/" << true;
  QTest::newRow("jpeg") << "a.jpeg" << true;
  QTest::newRow("JPG upper") << "B.JPG" << true;
  QTest::newRow("jfif") << "c.jfif" << true;
  QTest::newRow("gif") << "d.Gif" << true;
  QTest::newRow("png") << "e.png" << true;
  QTest::newRow("tiff") << "f.TIFF" << true;
  QTest::newRow("tif") << "g.tif" << true;
  QTest::newRow("css") << "style.css" << false;
  QTest::newRow("text") << "notes.txt" << false;
  QTest::newRow("no extension") << "png" << false;
  QTest::newRow("html") << "index.html" << false;
}

// Sends a drag-enter with one local URL to the main window and compares whether it was accepted;
// only an accepted drag is followed by a drop.
void MainWindowTest::drops() {
  QFETCH(QString, name);
  QFETCH(bool, accepted);
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  // Folders and one-byte files are made under drop/ in the fixture's root.
  const QString path = name.endsWith('/') ? env.makeFolder(env.root() + "/drop/" + name.chopped(1))
                                          : env.writeFile(env.root() + "/drop/" + name, "x");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&main, &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  if (accepted) {
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main, &drop);
  }
  // A drop changes nothing that can be seen.
  QVERIFY(env.messages.messages.isEmpty());
  // Page 3 still showing means the drop switched no page.
  QCOMPARE(PagePanel1(main)->Value(), 3);
}

// Closing the main window must end the event loop with code 0 while another top-level window is
// still shown.
void MainWindowTest::closingQuitsWithOtherWindowsOpen() {
  TestEnvironment env;
  RunningApp running;
  Main& main = running.main();
  main.show();
  QWidget other;
  other.setWindowTitle("Widget Manager");
  other.show();
  // The close is queued so that it runs inside exec below.
  QTimer::singleShot(0, &main, [&] { main.close(); });
  // If the loop never ends, the fail-safe exits it with code 1 after ten seconds, so exec returns
  // and the case fails instead of hanging.
  QTimer failSafe;
  failSafe.setSingleShot(true);
  bool timedOut = false;
  connect(&failSafe, &QTimer::timeout, [&] { timedOut = true; QCoreApplication::exit(1); });
  failSafe.start(10000);
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(!timedOut);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
