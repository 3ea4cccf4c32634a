// The load-widget chooser and the name prompt, shown for real and driven
// with clicks and keys while they run modally.
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "editor/loadwidgetwindow.h"
#include "editor/main_window.h"
#include "editor/widgetsaveaswin.h"
#include "platform/folderitem.h"
#include "kit/windows.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using platform::FolderItem;

namespace {

// Reads every row's text in one column: column 0 holds the names, column 1 the full paths.
QStringList Rows(const platform::Listbox* box, int column = 0) {
  QStringList out;
  for (int i = 0; i < box->ListCount(); ++i) out << box->Cell(i, column);
  return out;
}

// Selects through a real mouse click at the centre of the row's rectangle, so the row must be in
// view for the click to land.
void ClickRow(platform::Listbox* box, int row) {
  const QRect r = box->visualItemRect(box->topLevelItem(row));
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, r.center());
}

// As the tests use them, indexes 0 to 4 are the volume-0 library, 3rd Party, Sandbox, Developer
// Examples and the "Other" folder choice.
QRadioButton* Radio(LoadWidgetWindow* w, int index) { return w->RadioButtonX[index]; }

// What the callers do: show the chooser within Main, then load its answer.
void OpenWidget(Main& m) {
  // ShowModalWithin returns only after the chooser closes; NewWidgetItem then holds the chosen
  // folder, or nil after a dismissal, and LoadWidget gets either.
  LoadWidgetWindow::ShowModalWithin(&m);
  m.LoadWidget(m.NewWidgetItem);
}

// Opens the chooser on its first library, picks a row and clicks Load.
void LoadRowThroughChooser(Main& m, int row, bool byReturnKey = false) {
  // The callback must be queued before OpenWidget, because the chooser blocks until closed and the
  // callback runs on it while it is shown.
  WhenModal([row, byReturnKey](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    ClickRow(c->ListBox1, row);
    // With a row selected, Return in the list acts as the Load button.
    if (byReturnKey) QTest::keyClick(c->ListBox1, Qt::Key_Return);
    else QTest::mouseClick(c->PushButton1, Qt::LeftButton);
  });
  OpenWidget(m);
}

}  // namespace

class TestChooser : public QObject {
  Q_OBJECT

 private:
  // Four libraries, each with folders and files; the examples library only
  // when asked for.
  void makeLibraries(TestEnvironment& env, bool examples) {
    // The volume-0 library mixes bundles, a "Disabled.wdgt1" folder, a loose file and a plain
    // folder, showing that every folder and no file is listed; Mine and Boxed fill the 3rd Party
    // and Sandbox libraries.
    const QString apple = env.volume(0) + "/Library/Widgets";
    env.writeFile(apple + "/Weather.wdgt/index.html", "weather");
    env.writeFile(apple + "/Clock.wdgt/index.html", "clock");
    env.writeFile(apple + "/Disabled.wdgt1/index.html", "off");
    env.writeFile(apple + "/readme.txt", "a file, not listed");
    env.writeFile(apple + "/zz Last Folder/x", "x");
    env.writeFile(env.userWidgets() + "/Mine.wdgt/index.html", "mine");
    env.writeFile(env.sandbox() + "/Boxed.wdgt/index.html", "boxed");
    if (examples)
      env.writeFile(env.volume(1) + "/Developer/Examples/Dashboard/Sample Widgets/Sample.wdgt/index.html", "s");
  }

 private slots:
  void opensOnAppleWithFoldersOnly();
  void loadWithoutSelectionAsks();
  void radioButtonsListTheirLibrary_data();
  void radioButtonsListTheirLibrary();
  void hiddenFoldersAreNoWidgets_data();
  void hiddenFoldersAreNoWidgets();
  void missingExamplesKeepRows();
  void otherFolder();
  void dismissedChooserGivesNil_data();
  void dismissedChooserGivesNil();
  void pickAndLoadThroughTheWindow_data();
  void pickAndLoadThroughTheWindow();
  void promptLayoutAndAnswers_data();
  void promptLayoutAndAnswers();
  void promptStartsFromItsLayoutEachTime();
};

void TestChooser::opensOnAppleWithFoldersOnly() {
  TestEnvironment env;
  makeLibraries(env, false);
  RunningApp app;
  Main& m = app.main();
  QStringList rows, paths;
  bool appleChecked = false;
  // Starts at -2 so that reading -1 shows no row was selected at open, not merely an untouched
  // variable.
  int selected = -2;
  QString title, heading0, heading1, caption;
  Qt::WindowModality modality = Qt::NonModal;
  QRect listRect;
  // Values are only recorded here and compared after OpenWidget returns; this callback presses no
  // button.
  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    // While shown, Existing() returns this window; once it closes it returns null.
    QCOMPARE(LoadWidgetWindow::Existing(), c);
    rows = Rows(c->ListBox1);
    paths = Rows(c->ListBox1, 1);
    appleChecked = Radio(c, 0)->isChecked();
    selected = c->ListBox1->ListIndex();
    title = c->windowTitle();
    modality = c->windowModality();
    heading0 = c->ListBox1->headerItem()->text(0);
    heading1 = c->ListBox1->headerItem()->text(1);
    caption = c->StaticText1->Text();
    listRect = c->ListBox1->geometry();
    // FindControl matches the lowercase name "pushbutton1" to PushButton1.
    QCOMPARE(platform::FindControl(c, QStringLiteral("pushbutton1")), c->PushButton1);
    QCOMPARE(c->PushButton1->text(), QStringLiteral("Load"));
    QCOMPARE(c->PushButton2->text(), QStringLiteral("Cancel"));
    QCOMPARE(Radio(c, 3)->text(), QStringLiteral("Developer Examples"));
    QCOMPARE(Radio(c, 4)->property("Index").toInt(), 4);
  });
  OpenWidget(m);
  const QString apple = env.volume(0) + "/Library/Widgets";
  // Rows come sorted by name and include folders that are not bundles; readme.txt, a file, is left
  // out.
  QCOMPARE(rows, (QStringList{"Clock.wdgt", "Disabled.wdgt1", "Weather.wdgt", "zz Last Folder"}));
  QCOMPARE(paths, (QStringList{apple + "/Clock.wdgt", apple + "/Disabled.wdgt1", apple + "/Weather.wdgt",
                               apple + "/zz Last Folder"}));
  QVERIFY(appleChecked);
  QCOMPARE(selected, -1);
  QCOMPARE(title, QStringLiteral("Load Widget"));
  QCOMPARE(modality, Qt::WindowModal);
  QCOMPARE(heading0, QStringLiteral("Name"));
  QCOMPARE(heading1, QStringLiteral("Path"));
  QCOMPARE(caption, QStringLiteral("Choose where to load your widget from (just select and click load)"));
  QCOMPARE(listRect, QRect(20, 58, 510, 286));
  // Closed with the close box: nothing loaded, the chooser is gone.
  QVERIFY(m.NewWidgetItem.IsNil());
  QVERIFY(m.Widget().IsNil());
  // Closing without Load leaves both the chosen item and the edited widget nil.
  QVERIFY(!LoadWidgetWindow::Existing());
}

void TestChooser::loadWithoutSelectionAsks() {
  TestEnvironment env;
  makeLibraries(env, false);
  RunningApp app;
  Main& m = app.main();
  bool stillOpen = false;
  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    // Load with nothing selected shows the message and leaves the chooser open; Cancel is then
    // needed so OpenWidget can return.
    QTest::mouseClick(c->PushButton1, Qt::LeftButton);
    stillOpen = c->isVisible();
    QTest::mouseClick(c->PushButton2, Qt::LeftButton);
  });
  OpenWidget(m);
  QVERIFY(stillOpen);
  QCOMPARE(env.messages.messages, QStringList{"Please select the widget to open"});
  QVERIFY(m.NewWidgetItem.IsNil());
}

void TestChooser::radioButtonsListTheirLibrary_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QStringList>("rows");
  QTest::newRow("3rd Party") << 1 << QStringList{"Mine.wdgt"};
  QTest::newRow("Sandbox") << 2 << QStringList{"Boxed.wdgt"};
  QTest::newRow("Developer Examples") << 3 << QStringList{"Sample.wdgt"};
}

void TestChooser::radioButtonsListTheirLibrary() {
  QFETCH(int, index);
  QFETCH(QStringList, rows);
  TestEnvironment env;
  // Passing true adds the examples library that index 3 lists.
  makeLibraries(env, true);
  RunningApp app;
  Main& m = app.main();
  QStringList listed;
  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    QTest::mouseClick(Radio(c, index), Qt::LeftButton);
    listed = Rows(c->ListBox1);
    // Each of these libraries holds one bundle, so row 0 is that bundle.
    ClickRow(c->ListBox1, 0);
    QTest::mouseClick(c->PushButton1, Qt::LeftButton);
  });
  OpenWidget(m);
  QCOMPARE(listed, rows);
  QCOMPARE(WidgetNameText(m)->Text(), rows.first());
  // Mine and Sample are copied into the sandbox under their names; Boxed already lives there, so
  // its path is the same either way.
  QCOMPARE(m.Widget().AbsolutePath(), env.sandbox() + u'/' + rows.first());
  QVERIFY(env.messages.messages.isEmpty());
}

// A disk's own Trash in a library on its own file system, copies being
// built under hidden names, any hidden folder: none is offered for loading.
void TestChooser::hiddenFoldersAreNoWidgets_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QStringList>("hidden");
  QTest::addColumn<QStringList>("rows");
  // Each hidden name gets a bundle nested inside it, so a hidden folder stays out even when it
  // holds a widget further down.
  QTest::newRow("sandbox: the disk's Trash and a copy being built")
      << 2 << QStringList{".Trash-0", ".Trash", ".pellora-new-0123456789abcdef", ".pellora-new-wip"}
      << QStringList{"Boxed.wdgt"};
  QTest::newRow("3rd Party: a hidden bundle") << 1 << QStringList{".Secret.wdgt", "..."} << QStringList{"Mine.wdgt"};
  // ".aaa" would sort before every listed row, so leaving it out must shift none of them.
  QTest::newRow("Apple: a hidden folder sorted first") << 0 << QStringList{".aaa"}
                                                       << QStringList{"Clock.wdgt", "Disabled.wdgt1", "Weather.wdgt",
                                                                      "zz Last Folder"};
}

void TestChooser::hiddenFoldersAreNoWidgets() {
  QFETCH(int, index);
  QFETCH(QStringList, hidden);
  QFETCH(QStringList, rows);
  TestEnvironment env;
  makeLibraries(env, false);
  // Maps the radio index to the folder that library lists: 0 the volume-0 library, 1 the user's
  // widgets, otherwise the sandbox.
  const QString library = index == 0 ? env.volume(0) + "/Library/Widgets" : index == 1 ? env.userWidgets() : env.sandbox();
  for (const QString& name : hidden) env.writeFile(library + u'/' + name + "/files/Old.wdgt/index.html", "old");
  RunningApp app;
  Main& m = app.main();
  QStringList listed;
  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    QTest::mouseClick(Radio(c, index), Qt::LeftButton);
    listed = Rows(c->ListBox1);
    // Cancel closes the chooser so OpenWidget returns; nothing is loaded.
    QTest::mouseClick(c->PushButton2, Qt::LeftButton);
  });
  OpenWidget(m);
  QCOMPARE(listed, rows);
}

void TestChooser::missingExamplesKeepRows() {
  TestEnvironment env;
  makeLibraries(env, false);
  RunningApp app;
  Main& m = app.main();
  // With no examples folder written on volume 1, the Developer Examples library is nil.
  QVERIFY(m.DevExamples().IsNil());
  QStringList listed;
  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    // 3rd Party is listed first; choosing the missing examples library then keeps its rows, so row
    // 0 is still Mine and loads.
    QTest::mouseClick(Radio(c, 1), Qt::LeftButton);
    QTest::mouseClick(Radio(c, 3), Qt::LeftButton);
    listed = Rows(c->ListBox1);
    ClickRow(c->ListBox1, 0);
    QTest::mouseClick(c->PushButton1, Qt::LeftButton);
  });
  OpenWidget(m);
  QCOMPARE(listed, QStringList{"Mine.wdgt"});
  QCOMPARE(m.Widget().AbsolutePath(), env.sandbox() + "/Mine.wdgt");
  QVERIFY(env.messages.messages.isEmpty());
}

void TestChooser::otherFolder() {
  TestEnvironment env;
  makeLibraries(env, false);
  // A bundle outside every library, reachable only through "Other".
  const QString anywhere = env.root() + "/anywhere/Loose.wdgt";
  env.writeFile(anywhere + "/index.html", "loose");
  RunningApp app;
  Main& m = app.main();
  // First "Other" is cancelled in the folder dialog, the second picks.
  env.dialogs.folderAnswers = {FolderItem(), FolderItem(anywhere)};
  bool openAfterCancel = false;
  QStringList rowsAfterCancel;
  bool closedAfterPick = false;
  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    // The first answer is a nil FolderItem: the chooser stays open and still lists the four rows
    // of the volume-0 library.
    QTest::mouseClick(Radio(c, 4), Qt::LeftButton);
    openAfterCancel = c->isVisible();
    rowsAfterCancel = Rows(c->ListBox1);
    // The second answer picks the folder, which closes the chooser without any Load click.
    QTest::mouseClick(Radio(c, 4), Qt::LeftButton);
    closedAfterPick = !c->isVisible();
  });
  OpenWidget(m);
  QVERIFY(openAfterCancel);
  QCOMPARE(rowsAfterCancel.size(), 4);
  QVERIFY(closedAfterPick);
  // Each click on "Other" prompts once, so two clicks give two identical prompts.
  QCOMPARE(env.dialogs.folderPrompts,
           QStringList(2, QStringLiteral("Choose the widget folder to load")));
  // The chosen folder itself is the bundle.
  QCOMPARE(m.NewWidgetItem.AbsolutePath(), anywhere);
  // Like a library pick, the loose bundle is copied into the sandbox under its own name and its
  // index.html shows in the file list.
  QCOMPARE(m.Widget().AbsolutePath(), env.sandbox() + "/Loose.wdgt");
  QCOMPARE(FileBox(m)->Cell(0, 0), QStringLiteral("index.html"));
}

void TestChooser::dismissedChooserGivesNil_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel") << "cancel";
  QTest::newRow("Esc") << "escape";
  QTest::newRow("close box") << "close";
}

void TestChooser::dismissedChooserGivesNil() {
  QFETCH(QString, how);
  TestEnvironment env;
  makeLibraries(env, false);
  RunningApp app;
  Main& m = app.main();
  // An earlier Load of another widget.
  LoadRowThroughChooser(m, 2);
  QCOMPARE(m.Widget().AbsolutePath(), env.sandbox() + "/Weather.wdgt");
  // Set to 0 here so the later check shows the dismissal left the page alone.
  FolderPop(m)->SetListIndex(0);
  PagePanel1(m)->SetValue(0);

  WhenModal([&](QWidget* w) {
    auto* c = qobject_cast<LoadWidgetWindow*>(w);
    QVERIFY(c);
    ClickRow(c->ListBox1, 0);  // selected, but never loaded
    // Cancel, Esc and the close box must all give the same nil answer.
    if (how == QLatin1String("cancel")) QTest::mouseClick(c->PushButton2, Qt::LeftButton);
    else if (how == QLatin1String("escape")) QTest::keyClick(c->ListBox1, Qt::Key_Escape);
    else c->close();
  });
  OpenWidget(m);
  QVERIFY(m.NewWidgetItem.IsNil());
  QCOMPARE(m.Widget().AbsolutePath(), env.sandbox() + "/Weather.wdgt");
  QCOMPARE(PagePanel1(m)->Value(), 0);
  // The selected Clock.wdgt was never copied into the sandbox.
  QVERIFY(!QFileInfo::exists(env.sandbox() + "/Clock.wdgt"));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestChooser::pickAndLoadThroughTheWindow_data() {
  QTest::addColumn<bool>("byReturnKey");
  QTest::newRow("Load button") << false;
  QTest::newRow("Return key: Load is the default button") << true;
}

void TestChooser::pickAndLoadThroughTheWindow() {
  QFETCH(bool, byReturnKey);
  TestEnvironment env;
  makeLibraries(env, false);
  RunningApp app;
  Main& m = app.main();
  // Row 0 is Clock.wdgt, the first of the sorted rows.
  LoadRowThroughChooser(m, 0, byReturnKey);
  // NewWidgetItem keeps the library original while Widget() is the sandbox copy being edited.
  QCOMPARE(m.NewWidgetItem.AbsolutePath(), env.volume(0) + "/Library/Widgets/Clock.wdgt");
  QCOMPARE(m.Widget().AbsolutePath(), env.sandbox() + "/Clock.wdgt");
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Clock.wdgt"));
  // Column 1 of the file list holds each file's full path inside the sandbox copy.
  QCOMPARE(FileBox(m)->Cell(0, 1), env.sandbox() + "/Clock.wdgt/index.html");
  QVERIFY(!LoadWidgetWindow::Existing());
}

void TestChooser::promptLayoutAndAnswers_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("answer");
  QTest::newRow("Save") << "New Name" << "save" << "New Name";
  // Blanks, dots and the ".wdgt" ending come back exactly as typed; the prompt trims and appends
  // nothing.
  QTest::newRow("Return is Save") << "  blanks. kept .wdgt " << "return" << "  blanks. kept .wdgt ";
  QTest::newRow("Save with an empty field") << "" << "save" << "";
  // Every dismissal gives an empty name, whatever was typed.
  QTest::newRow("Cancel") << "typed" << "cancel" << "";
  QTest::newRow("Esc") << "typed" << "escape" << "";
  QTest::newRow("close box") << "typed" << "close" << "";
}

void TestChooser::promptLayoutAndAnswers() {
  QFETCH(QString, typed);
  QFETCH(QString, how);
  QFETCH(QString, answer);
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  // An earlier answer that every row must overwrite, empty answers included, while the field still
  // opens empty.
  m.NewWidgetName = QStringLiteral("an earlier answer");
  QString title, label, field;
  QSize size;
  WhenModal([&](QWidget* w) {
    auto* p = qobject_cast<WidgetSaveAsWin*>(w);
    QVERIFY(p);
    title = p->windowTitle();
    label = p->StaticText1->Text();
    field = p->EditField1->text();
    size = p->size();
    QCOMPARE(p->SaveButton->text(), QStringLiteral("Save"));
    QCOMPARE(p->PushButton2->text(), QStringLiteral("Cancel"));
    // keyClicks types into the focused field, so focus is set first.
    p->EditField1->setFocus();
    QTest::keyClicks(p->EditField1, typed);
    if (how == QLatin1String("save")) QTest::mouseClick(p->SaveButton, Qt::LeftButton);
    else if (how == QLatin1String("return")) QTest::keyClick(p->EditField1, Qt::Key_Return);
    else if (how == QLatin1String("cancel")) QTest::mouseClick(p->PushButton2, Qt::LeftButton);
    else if (how == QLatin1String("escape")) QTest::keyClick(p->EditField1, Qt::Key_Escape);
    else p->close();
  });
  // ShowModal returns only after the prompt closes, and then no prompt exists.
  WidgetSaveAsWin::Instance().ShowModal();
  QCOMPARE(title, QStringLiteral("Save As"));
  QCOMPARE(label, QStringLiteral("Give a New Widget Name:"));
  QCOMPARE(field, QString());
  QCOMPARE(size, QSize(501, 90));
  QCOMPARE(m.NewWidgetName, answer);
  QVERIFY(!WidgetSaveAsWin::Existing());
}

void TestChooser::promptStartsFromItsLayoutEachTime() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  WidgetSaveAsWin& first = WidgetSaveAsWin::Instance();
  // Instance returns the same prompt while it exists, so changes made to it show when it is next
  // shown.
  QCOMPARE(&WidgetSaveAsWin::Instance(), &first);
  first.setWindowTitle(QStringLiteral("Add a folder"));
  first.StaticText1->SetText(QStringLiteral("Enter the folder name"));
  QString firstTitle;
  WhenModal([&](QWidget* w) {
    auto* p = qobject_cast<WidgetSaveAsWin*>(w);
    QVERIFY(p);
    firstTitle = p->windowTitle();
    p->EditField1->setText(QStringLiteral("Folder"));
    QTest::mouseClick(p->SaveButton, Qt::LeftButton);
  });
  first.ShowModal();
  QCOMPARE(firstTitle, QStringLiteral("Add a folder"));
  QCOMPARE(m.NewWidgetName, QStringLiteral("Folder"));

  QString title, label, field;
  WhenModal([&](QWidget* w) {
    auto* p = qobject_cast<WidgetSaveAsWin*>(w);
    QVERIFY(p);
    title = p->windowTitle();
    label = p->StaticText1->Text();
    field = p->EditField1->text();
    QTest::mouseClick(p->PushButton2, Qt::LeftButton);
  });
  // With the earlier prompt closed, Instance gives one with the default title and label and an
  // empty field; Cancel then leaves the name empty.
  WidgetSaveAsWin::Instance().ShowModal();
  QCOMPARE(title, QStringLiteral("Save As"));
  QCOMPARE(label, QStringLiteral("Give a New Widget Name:"));
  QCOMPARE(field, QString());
  QCOMPARE(m.NewWidgetName, QString());
}

QTEST_MAIN(TestChooser)
#include "tst_chooser.moc"
