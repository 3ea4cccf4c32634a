// Loading a widget into the sandbox, listing it, installing it (also under a
// new name), previewing it and building and previewing it, through the real
// main window.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/editselectallfield.h"
#include "editor/loadwidgetwindow.h"
#include "editor/main_window.h"
#include "editor/widgetsaveaswin.h"
#include "platform/files.h"
#include "platform/foldercopy.h"
#include "platform/folderitem.h"
#include "platform/override.h"
#include "support/doubles/foldertree.h"
#include "support/doubles/otherholder.h"
#include "support/doubles/smalldisk.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using platform::FolderItem;

namespace {

QStringList Rows(const platform::PopupMenu* pop) {
  QStringList out;
  for (int i = 0; i < pop->ListCount(); ++i) out << pop->List(i);
  return out;
}

QStringList Rows(const platform::Listbox* box, int column = 0) {
  QStringList out;
  for (int i = 0; i < box->ListCount(); ++i) out << box->Cell(i, column);
  return out;
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every entry below root with all of its bytes ("/" after a folder's place,
// "-> target" for a link), to tell a tree left byte for byte as it was.
QMap<QString, QByteArray> TreeBytes(const QString& root) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString place = path.mid(root.size());
    if (info.isSymLink()) out.insert(place, "-> " + QFile::encodeName(info.symLinkTarget()));
    else if (info.isDir()) out.insert(place + u'/', QByteArray());
    else out.insert(place, Read(path));
  }
  return out;
}

// Answers the name prompt: records what it showed, types name and confirms
// it with Return.
struct PromptAnswer {
  QString title, label, field;
  bool shown = false;
};
void AnswerPrompt(PromptAnswer* seen, const QString& name, const QString& how = QStringLiteral("return")) {
  WhenModal([=](QWidget* w) {
    auto* prompt = qobject_cast<WidgetSaveAsWin*>(w);
    if (!prompt) return;
    seen->shown = true;
    seen->title = prompt->windowTitle();
    seen->label = prompt->StaticText1->Text();
    seen->field = prompt->EditField1->text();
    prompt->EditField1->setText(name);
    if (how == QLatin1String("return")) QTest::keyClick(prompt->EditField1, Qt::Key_Return);
    else if (how == QLatin1String("save")) QTest::mouseClick(prompt->SaveButton, Qt::LeftButton);
    else if (how == QLatin1String("cancel")) QTest::mouseClick(prompt->PushButton2, Qt::LeftButton);
    else if (how == QLatin1String("escape")) QTest::keyClick(prompt->EditField1, Qt::Key_Escape);
    else prompt->close();
  });
}

// A question whose Replace keeps the replaced copy in the Trash: it names
// what it replaces, and Replace may be the default.
void VerifyTrashingQuestion(const platform::MessageDialogOptions& q, const QString& message,
                            const QString& explanation) {
  QCOMPARE(q.message, message);
  QCOMPARE(q.explanation, explanation);
  QCOMPARE(q.actionButtonCaption, QStringLiteral("Replace"));
  QCOMPARE(q.defaultButton, platform::DialogButton::Action);
  QVERIFY(q.cancelButtonVisible);
  QVERIFY(!q.alternateActionButtonVisible);
}

}  // namespace

class TestWidgetOps : public QObject {
  Q_OBJECT

 private:
  // The bundle of the edge-case list: two pictures, a page, a style sheet and
  // one folder at the top level.
  QString makeBundle(TestEnvironment& env, const QString& path) {
    env.writeFile(path + "/Icon.png", "png");
    env.writeFile(path + "/Default.png", "png");
    env.writeFile(path + "/index.html", "<html></html>");
    env.writeFile(path + "/style.css", "body {}");
    env.writeFile(path + "/Images/back.png", "png");
    env.writeFile(path + "/Images/notes.txt", "notes");
    return path;
  }

 private slots:
  void unwritableStateFolderReplacesNothing_data();
  void unwritableStateFolderReplacesNothing();
  void copyFaultsAtLoadAndInstall_data();
  void copyFaultsAtLoadAndInstall();
  void loadRemovesLeftovers_data();
  void loadRemovesLeftovers();
  void buildAndPreviewOfAVanishedCopySaysSoOnce();
  void notUtf8BundleIsListedAndLoads();
  void loadListsTheBundle();
  void choosingAFolderListsIt();
  void extensions_data();
  void extensions();
  void loadFromSandboxCopiesNothing_data();
  void loadFromSandboxCopiesNothing();
  void loadFromLibrariesCopies();
  void loadOverAChangedSandboxCopyAsks_data();
  void loadOverAChangedSandboxCopyAsks();
  void loadWhenTheTrashCannotTakeTheOldCopy_data();
  void loadWhenTheTrashCannotTakeTheOldCopy();
  void installAsksAboutUnsavedText_data();
  void installAsksAboutUnsavedText();
  void loadThatCannotWorkChangesNothing_data();
  void loadThatCannotWorkChangesNothing();
  void oddBundleNamesRoundTrip_data();
  void oddBundleNamesRoundTrip();
  void oddEntriesLoadWithOneMessage();
  void saveTwiceLeavesInstallEqual();
  void installOverWorkNotOurs_data();
  void installOverWorkNotOurs();
  void saveIntoALibraryThatCannotTakeIt_data();
  void saveIntoALibraryThatCannotTakeIt();
  void saveReportsAMissingSandboxCopy_data();
  void saveReportsAMissingSandboxCopy();
  void saveAs_data();
  void saveAs();
  void saveAsWhenInstallFails();
  void saveAsOverAnotherWidget_data();
  void saveAsOverAnotherWidget();
  void saveAsOverAChangedCopyWithoutATrash_data();
  void saveAsOverAChangedCopyWithoutATrash();
  void saveAsDismissed_data();
  void saveAsDismissed();
  void installOverAnInstallIsWholeOrNothing_data();
  void installOverAnInstallIsWholeOrNothing();
  void nothingLoadedDoesNothing();
  void preview_data();
  void preview();
  void previewThatCannotOpenIsReported();
  void buildAndPreview_data();
  void buildAndPreview();
  void buildAndPreviewAfterFailedCopyStillOpens();
  void reloadKeepsPositionNotName();
  void reloadWithoutWidgetReports();
};

void TestWidgetOps::loadListsTheBundle() {
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.userWidgets() + "/Edge.wdgt");
  RunningApp app;
  Main& m = app.main();
  FileNameText(m)->setText(QStringLiteral("left over"));
  PagePanel1(m)->SetValue(0);
  m.LoadWidget(FolderItem(bundle));

  const QString copy = env.sandbox() + "/Edge.wdgt";
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Edge.wdgt"));
  QCOMPARE(Rows(FolderPop(m)), (QStringList{"Root Folder", "Images"}));
  QCOMPARE(FolderPop(m)->RowTag(0).toString(), QStringLiteral("Root Folder"));
  QCOMPARE(FolderPop(m)->RowTag(1).toString(), QStringLiteral("Images"));
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Root Folder"));
  QCOMPARE(Rows(FilePop(m)), (QStringList{"index.html", "style.css"}));
  QCOMPARE(FilePop(m)->ListIndex(), 0);
  const QStringList names{"Default.png", "Icon.png", "Images", "index.html", "style.css"};
  QCOMPARE(Rows(FileBox(m)), names);
  QStringList paths;
  for (const QString& n : names) paths << copy + u'/' + n;
  QCOMPARE(Rows(FileBox(m), 1), paths);
  QCOMPARE(PagePanel1(m)->Value(), 3);
  QCOMPARE(FileNameText(m)->text(), QString());
  for (QWidget* w : std::initializer_list<QWidget*>{FileNameText(m), FilePop(m), FolderPop(m), WidgetNameText(m),
                                                    SaveFileButton(m), UpBevel(m)})
    QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));

  // Every row has its own 16 x 16 icon with a mask; the folder's differs
  // from a file's.
  for (int row = 0; row < FileBox(m)->ListCount(); ++row) {
    const QImage icon = FileBox(m)->RowPicture(row).toImage();
    QCOMPARE(icon.size(), QSize(16, 16));
    QVERIFY(icon.hasAlphaChannel());
    bool drawn = false;
    for (int y = 0; y < 16 && !drawn; ++y)
      for (int x = 0; x < 16 && !drawn; ++x) drawn = qAlpha(icon.pixel(x, y)) > 0;
    QVERIFY2(drawn, qPrintable(FileBox(m)->Cell(row, 0)));
  }
  QVERIFY(FileBox(m)->RowPicture(2).toImage() != FileBox(m)->RowPicture(4).toImage());
  QVERIFY(env.messages.messages.isEmpty());
}

void TestWidgetOps::choosingAFolderListsIt() {
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Edge.wdgt");
  env.writeFile(bundle + "/Images/zz-last.js", "js");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));

  // The user picks "Images" from the pop-up.
  FolderPop(m)->setFocus();
  QTest::keyClick(FolderPop(m), Qt::Key_Down);
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Images"));
  QCOMPARE(Rows(FileBox(m)), (QStringList{"back.png", "notes.txt", "zz-last.js"}));
  QCOMPARE(FileBox(m)->Cell(2, 1), bundle + "/Images/zz-last.js");
  QCOMPARE(Rows(FilePop(m)), (QStringList{"notes.txt", "zz-last.js"}));
  QCOMPARE(FilePop(m)->ListIndex(), 0);

  QTest::keyClick(FolderPop(m), Qt::Key_Up);
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Root Folder"));
  QCOMPARE(FileBox(m)->ListCount(), 5);
  QCOMPARE(FileBox(m)->Cell(4, 0), QStringLiteral("style.css"));
  QVERIFY(env.messages.messages.isEmpty());

  // A bundle without folders has the root row only.
  const QString flat = env.sandbox() + "/Flat.wdgt";
  env.writeFile(flat + "/main.js", "x");
  m.LoadWidget(FolderItem(flat));
  QCOMPARE(Rows(FolderPop(m)), QStringList{"Root Folder"});
  QCOMPARE(Rows(FileBox(m)), QStringList{"main.js"});
}

void TestWidgetOps::extensions_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("inFilePop");
  QTest::newRow("gif without a dot is a picture") << "gif" << false;
  QTest::newRow("name ending in a dot") << "odd." << true;
  QTest::newRow("tiff is not among the pictures") << "scan.tiff" << true;
  QTest::newRow("upper-case PNG") << "Back.PNG" << false;
  QTest::newRow("jpeg") << "photo.jpeg" << false;
  QTest::newRow("JPG") << "photo.JPG" << false;
  QTest::newRow("gif") << "anim.gif" << false;
  QTest::newRow("png inside the name only") << "png.txt" << true;
  QTest::newRow("no extension") << "README" << true;
  QTest::newRow("hidden file") << ".hidden" << true;
  QTest::newRow("plist") << "Info.plist" << true;
}

void TestWidgetOps::extensions() {
  QFETCH(QString, name);
  QFETCH(bool, inFilePop);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Ext.wdgt";
  env.writeFile(bundle + u'/' + name, "x");
  env.writeFile(bundle + "/zzz.txt", "last");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  const QStringList expected = inFilePop ? QStringList{name, "zzz.txt"} : QStringList{"zzz.txt"};
  QCOMPARE(Rows(FileBox(m)), (QStringList{name, "zzz.txt"}));
  QCOMPARE(Rows(FilePop(m)), expected);
  // reloadFilePop applies the same rule as LoadWidgetFolders.
  m.reloadFilePop();
  QCOMPARE(Rows(FilePop(m)), expected);
}

void TestWidgetOps::loadFromSandboxCopiesNothing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("the sandbox's own path") << "direct";
  QTest::newRow("a link to the sandbox") << "sandbox link";
  // A library entry that is a link to the sandbox's bundle of that name.
  QTest::newRow("a link to a bundle in the sandbox") << "bundle link";
}

void TestWidgetOps::loadFromSandboxCopiesNothing() {
  QFETCH(QString, how);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Here.wdgt");
  const auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };
  QString item = bundle;
  QString edited = bundle;
  if (how == QLatin1String("sandbox link")) {
    QVERIFY(link(env.sandbox(), env.root() + "/sandlink"));
    item = edited = env.root() + "/sandlink/Here.wdgt";
  } else if (how == QLatin1String("bundle link")) {
    env.makeFolder(env.volume(0) + "/Library/Widgets");
    item = env.volume(0) + "/Library/Widgets/Here.wdgt";
    QVERIFY(link(bundle, item));
  }
  const ino_t before = Inode(bundle + "/index.html");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(item));
  QCOMPARE(Inode(bundle + "/index.html"), before);
  QCOMPARE(Entries(env.sandbox()), QStringList{"Here.wdgt"});
  QCOMPARE(Entries(bundle), (QStringList{"Default.png", "Icon.png", "Images", "index.html", "style.css"}));
  QCOMPARE(m.Widget().AbsolutePath(), edited);
  QCOMPARE(FileBox(m)->ListCount(), 5);
  QVERIFY(env.messages.messages.isEmpty());
}

void TestWidgetOps::loadFromLibrariesCopies() {
  TestEnvironment env;
  const QString system = makeBundle(env, env.volume(0) + "/Library/Widgets/Shared.wdgt");
  const QString user = env.userWidgets() + "/Shared.wdgt";
  env.writeFile(user + "/user-only.js", "user");
  env.writeFile(user + "/index.html", "<html>user</html>");
  RunningApp app;
  Main& m = app.main();
  QCOMPARE(m.AppleWidgets().AbsolutePath(), env.volume(0) + "/Library/Widgets");

  m.LoadWidget(FolderItem(system));
  const QString copy = env.sandbox() + "/Shared.wdgt";
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QVERIFY(Inode(copy + "/index.html") != Inode(system + "/index.html"));
  QCOMPARE(Read(copy + "/Images/notes.txt"), QByteArray("notes"));

  // A second bundle of the same name goes into the same sandbox folder. Its
  // page differs from the one there, which is asked about first.
  env.messages.answers << platform::DialogButton::Action;
  m.LoadWidget(FolderItem(user));
  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QCOMPARE(Read(copy + "/index.html"), QByteArray("<html>user</html>"));
  QVERIFY(QFileInfo(copy + "/user-only.js").isFile());
  QVERIFY(QFileInfo(copy + "/style.css").isFile());
  QCOMPARE(Rows(FileBox(m)).size(), 6);
  // The originals are untouched.
  QCOMPARE(Read(system + "/index.html"), QByteArray("<html></html>"));
  QVERIFY(!QFileInfo::exists(system + "/user-only.js"));
  QVERIFY(env.messages.messages.isEmpty());
}

// A load from a library into a sandbox copy that holds changes of its own
// (saved there, never installed) asks first; what it replaces goes to the
// Trash. A copy the load would change nothing of is replaced unasked.
void TestWidgetOps::loadOverAChangedSandboxCopyAsks_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<platform::DialogButton>("answer");
  QTest::addColumn<bool>("asked");
  QTest::newRow("unchanged") << "" << platform::DialogButton::Cancel << false;
  QTest::newRow("a file of its own") << "own file" << platform::DialogButton::Cancel << false;
  QTest::newRow("a saved edit, replace") << "saved edit" << platform::DialogButton::Action << true;
  QTest::newRow("a saved edit, cancel") << "saved edit" << platform::DialogButton::Cancel << true;
  QTest::newRow("a link in a file's place, cancel") << "link" << platform::DialogButton::Cancel << true;
}

void TestWidgetOps::loadOverAChangedSandboxCopyAsks() {
  QFETCH(QString, change);
  QFETCH(platform::DialogButton, answer);
  QFETCH(bool, asked);
  TestEnvironment env;
  const QString library = env.userWidgets() + "/Clock.wdgt";
  env.writeFile(library + "/Clock.js", "var t;\n");
  env.writeFile(library + "/Clock.html", "<p>\n");
  env.writeFile(library + "/Images/back.png", "png");
  const QString copy = env.sandbox() + "/Clock.wdgt";
  RunningApp app;
  Main& m = app.main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  m.LoadWidget(FolderItem(library));
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  if (change == "saved edit") {
    // As the user does it: open the file, type, Save.
    const int row = int(Rows(FileBox(m)).indexOf("Clock.js"));
    m.FileBox_CellClick(row, 0, 0, 0);
    m.FileBox_CellClick(row, 0, 0, 0);
    Editfield1(m)->setFocus();
    QTest::keyClicks(Editfield1(m), "/*EDIT*/");
    QTest::mouseClick(SaveFileButton(m), Qt::LeftButton);
  } else if (change == "own file") {
    env.writeFile(copy + "/mine.js", "mine");
  } else if (change == "link") {
    QVERIFY(QFile::remove(copy + "/Clock.html"));
    QVERIFY(QFile::link("Clock.js", copy + "/Clock.html"));
  }
  QVERIFY(env.messages.dialogs.isEmpty());
  const QStringList held = Entries(copy);
  const QByteArray script = Read(copy + "/Clock.js");

  env.messages.answers << answer;
  m.LoadWidget(FolderItem(library));
  QCOMPARE(env.messages.dialogs.size(), asked ? 1 : 0);
  if (asked) {
    VerifyTrashingQuestion(env.messages.dialogs.first(),
                           QStringLiteral("The sandbox copy of \"Clock.wdgt\" holds changes that the widget being "
                                          "loaded does not have. Do you want to replace it?"),
                           QStringLiteral("The sandbox copy you replace will be moved to the Trash."));
    if (QTest::currentTestFailed()) return;
  }
  QCOMPARE(env.messages.messages, QStringList());
  const QString trashed = env.home() + "/.local/share/Trash/files/Clock.wdgt";
  const bool replaced = !asked || answer == platform::DialogButton::Action;
  if (replaced) {
    QCOMPARE(Read(copy + "/Clock.js"), QByteArray("var t;\n"));
    // Entries only the sandbox copy has stay in it.
    QCOMPARE(QFileInfo::exists(copy + "/mine.js"), change == "own file");
    // Only a copy that held changes is kept in the Trash, under its name.
    QCOMPARE(QFileInfo::exists(trashed), asked);
    if (asked) QCOMPARE(Read(trashed + "/Clock.js"), script);
  } else {
    QCOMPARE(Entries(copy), held);
    QCOMPARE(Read(copy + "/Clock.js"), script);
    QVERIFY(!QFileInfo::exists(trashed));
  }
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QVERIFY(Rows(FileBox(m)).contains("Clock.js"));
}

// The changed sandbox copy that a Load replaces cannot go to the Trash (a
// file stands where the Trash or a folder of it should be): the copy stays
// as it was, and the message names the Trash and what is wrong with it.
void TestWidgetOps::loadWhenTheTrashCannotTakeTheOldCopy_data() {
  QTest::addColumn<QString>("file");   // below the Trash, "" for the Trash itself
  QTest::addColumn<QString>("cause");  // %1 the Trash
  QTest::newRow("the Trash is a file") << "" << "the Trash \"%1\" is a file, not a folder";
  QTest::newRow("its info folder is a file") << "info" << "the Trash \"%1\" holds a file \"info\" where it needs a folder";
}

void TestWidgetOps::loadWhenTheTrashCannotTakeTheOldCopy() {
  QFETCH(QString, file);
  QFETCH(QString, cause);
  TestEnvironment env;
  const QString library = env.userWidgets() + "/Clock.wdgt";
  env.writeFile(library + "/Clock.js", "var t;\n");
  const QString copy = env.sandbox() + "/Clock.wdgt";
  const QString trash = env.home() + "/.local/share/Trash";
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(library));
  env.writeFile(copy + "/Clock.js", "var t; // saved in the sandbox\n");
  env.writeFile(file.isEmpty() ? trash : trash + u'/' + file, "not a folder");

  env.messages.answers << platform::DialogButton::Action;  // Replace
  m.LoadWidget(FolderItem(library));
  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(env.messages.messages,
           QStringList{"The copy of the widget \"Clock.wdgt\" into the sandbox failed, so it was not loaded: the Trash "
                       "could not take the old copy, which was left as it was: " + cause.arg(trash) + "."});
  QCOMPARE(Entries(env.sandbox()), QStringList{"Clock.wdgt"});
  QCOMPARE(Read(copy + "/Clock.js"), QByteArray("var t; // saved in the sandbox\n"));
  QCOMPARE(m.Widget().AbsolutePath(), copy);
}

// Save Widget, Save Widget As and Build & Preview install what the sandbox
// copy holds: text not yet saved is asked about first, as before a load.
void TestWidgetOps::installAsksAboutUnsavedText_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("edited");
  QTest::addColumn<platform::DialogButton>("answer");
  for (const char* action : {"save widget", "save widget as", "build and preview"}) {
    QTest::addRow("%s, nothing unsaved", action) << action << false << platform::DialogButton::Cancel;
    QTest::addRow("%s, save", action) << action << true << platform::DialogButton::Action;
    QTest::addRow("%s, don't save", action) << action << true << platform::DialogButton::AlternateAction;
    QTest::addRow("%s, cancel", action) << action << true << platform::DialogButton::Cancel;
  }
}

void TestWidgetOps::installAsksAboutUnsavedText() {
  QFETCH(QString, action);
  QFETCH(bool, edited);
  QFETCH(platform::DialogButton, answer);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Clock.wdgt";
  const QByteArray original = "var t;\n";
  env.writeFile(bundle + "/Clock.js", original);
  env.writeFile(bundle + "/Clock.html", "<p>\n");
  RunningApp app;
  Main& m = app.main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  m.LoadWidget(FolderItem(bundle));
  const int row = int(Rows(FileBox(m)).indexOf("Clock.js"));
  m.FileBox_CellClick(row, 0, 0, 0);
  m.FileBox_CellClick(row, 0, 0, 0);
  if (edited) {
    Editfield1(m)->setFocus();
    QTest::keyClicks(Editfield1(m), "/*EDIT*/");
  }
  env.messages.answers << answer;
  QString installed = env.userWidgets() + "/Clock.wdgt";
  PromptAnswer prompt;
  if (action == "save widget") {
    m.SaveWidget();
  } else if (action == "save widget as") {
    installed = env.userWidgets() + "/Timer.wdgt";
    AnswerPrompt(&prompt, "Timer.wdgt");
    m.SaveWidgetAs();
    QVERIFY(prompt.shown);
  } else {
    m.BuildAndPreview();
  }

  QCOMPARE(env.messages.dialogs.size(), edited ? 1 : 0);
  if (edited) {
    const platform::MessageDialogOptions& q = env.messages.dialogs.first();
    QCOMPARE(q.message, QStringLiteral("Do you want to save the changes you made to \"Clock.js\"?"));
    QCOMPARE(q.alternateActionButtonCaption, QStringLiteral("Don't Save"));
  }
  QCOMPARE(env.messages.messages, QStringList());
  const bool goesOn = !edited || answer != platform::DialogButton::Cancel;
  const bool saved = edited && answer == platform::DialogButton::Action;
  const QByteArray withEdit = "/*EDIT*/" + original;
  QCOMPARE(Read(bundle + "/Clock.js"), saved ? withEdit : original);
  QCOMPARE(Read(installed + "/Clock.js"), goesOn ? (saved ? withEdit : original) : QByteArray("<missing>"));
  if (action == "build and preview")
    QCOMPARE(env.opener.files, goesOn ? QStringList{installed + "/Clock.html"} : QStringList());
  // Don't Save installs without the edit and leaves it in the editor.
  QCOMPARE(Editfield1(m)->Text().contains("/*EDIT*/"), edited);
  QCOMPARE(RememberText(m)->isHidden(), !edited || saved);
}

void TestWidgetOps::loadThatCannotWorkChangesNothing_data() {
  QTest::addColumn<QString>("which");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("nil, a cancelled chooser") << "nil" << QStringList{};
  QTest::newRow("a volume's root") << "root" << QStringList{"Error in LoadWidgetButton"};
  // A folder that holds the sandbox is never copied into it, and the message says why.
  const auto intoItself = [](const QString& name) {
    return QStringList{"Error in CopyEntireFolder: \"" + name +
                       "\" holds the folder it was to be copied into, and a folder is never copied into itself."};
  };
  QTest::newRow("the home folder, holding the sandbox") << "home" << intoItself("$HOME");
  QTest::newRow("the sandbox itself") << "sandbox" << intoItself("Widgets_Sandbox");
  QTest::newRow("the Library above the sandbox") << "library" << intoItself("Library");
  // The refused copy must not hand the editor the sandbox's unrelated folder
  // of the same name.
  QTest::newRow("the home folder, with a namesake in the sandbox")
      << "home namesake" << intoItself("$HOME");
  QTest::newRow("a vanished folder") << "vanished" << QStringList{};
}

void TestWidgetOps::loadThatCannotWorkChangesNothing() {
  QFETCH(QString, which);
  QFETCH(QStringList, messages);
  TestEnvironment env;
  const QString first = makeBundle(env, env.sandbox() + "/First.wdgt");
  if (which == QLatin1String("home namesake"))
    env.writeFile(env.sandbox() + u'/' + QFileInfo(env.home()).fileName() + "/other.js", "x");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(first));
  FolderPop(m)->SetListIndex(1);
  PagePanel1(m)->SetValue(0);
  FileNameText(m)->setText(QStringLiteral("style.css"));
  const QStringList sandboxBefore = Entries(env.sandbox());
  const QStringList boxBefore = Rows(FileBox(m));

  FolderItem item;
  if (which == QLatin1String("root")) item = FolderItem(QStringLiteral("/"));
  else if (which.startsWith(QLatin1String("home"))) item = FolderItem(env.home());
  else if (which == QLatin1String("sandbox")) item = FolderItem(env.sandbox());
  else if (which == QLatin1String("library")) item = FolderItem(env.home() + "/Library");
  else if (which == QLatin1String("vanished")) item = FolderItem(env.root() + "/gone.wdgt");
  m.LoadWidget(item);

  messages.replaceInStrings("$HOME", QFileInfo(env.home()).fileName());
  QCOMPARE(env.messages.messages, messages);
  QCOMPARE(Entries(env.sandbox()), sandboxBefore);
  QCOMPARE(m.Widget().AbsolutePath(), first);
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Images"));
  QCOMPARE(Rows(FileBox(m)), boxBefore);
  QCOMPARE(PagePanel1(m)->Value(), 0);
  QCOMPARE(FileNameText(m)->text(), QStringLiteral("style.css"));
}

void TestWidgetOps::oddBundleNamesRoundTrip_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("spaces") << "My Widget.wdgt";
  QTest::newRow("quotes") << "It's \"quoted\".wdgt";
  QTest::newRow("dollar and semicolon") << "$HOME; rm -rf x.wdgt";
  QTest::newRow("non-ASCII") << "Ünïcødé Wïdgét 日本.wdgt";
  QTest::newRow("leading dash") << "-n.wdgt";
}

void TestWidgetOps::oddBundleNamesRoundTrip() {
  QFETCH(QString, name);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.volume(1) + "/Library/Widgets/" + name);
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  const QString copy = env.sandbox() + u'/' + name;
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QCOMPARE(WidgetNameText(m)->Text(), name);
  QCOMPARE(FileBox(m)->ListCount(), 5);

  m.SaveWidget();
  QCOMPARE(Read(env.userWidgets() + u'/' + name + "/style.css"), QByteArray("body {}"));
  m.PreviewWidget();
  QCOMPARE(env.opener.files, QStringList{copy + "/index.html"});
  m.BuildAndPreview();
  QCOMPARE(env.opener.files.value(1), env.userWidgets() + u'/' + name + "/index.html");
  QVERIFY(env.messages.messages.isEmpty());
}

// Links that loop, dangle or climb, and a FIFO: loading copies the rest as it
// is (links stay links), says so once, and lists what arrived.
void TestWidgetOps::oddEntriesLoadWithOneMessage() {
  TestEnvironment env;
  const QString bundle = env.volume(0) + "/Library/Widgets/Odd.wdgt";
  env.writeFile(bundle + "/index.html", "page");
  const auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };
  QVERIFY(link("loop", bundle + "/loop"));
  QVERIFY(link("nowhere", bundle + "/dangling"));
  QVERIFY(link("..", bundle + "/up"));
  QVERIFY(::mkfifo(QFile::encodeName(bundle + "/pipe").constData(), 0644) == 0);
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));

  const QString copy = env.sandbox() + "/Odd.wdgt";
  QCOMPARE(env.messages.messages,
           QStringList{"Error in CopyEntireFolder: the special file \"pipe\" was not copied."});
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QCOMPARE(Rows(FileBox(m)), (QStringList{"dangling", "index.html", "loop", "up"}));
  QCOMPARE(QFileInfo(copy + "/up").symLinkTarget(), env.sandbox());
  // A link to a folder is listed as a folder, like an alias.
  QCOMPARE(Rows(FolderPop(m)), (QStringList{"Root Folder", "up"}));
  QCOMPARE(Entries(env.sandbox()), QStringList{"Odd.wdgt"});
  m.SaveWidget();
  QCOMPARE(env.messages.messages.size(), 1);
  QCOMPARE(QFileInfo(env.userWidgets() + "/Odd.wdgt/loop").symLinkTarget(), env.userWidgets() + "/Odd.wdgt/loop");
}

void TestWidgetOps::saveTwiceLeavesInstallEqual() {
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.volume(0) + "/Library/Widgets/Twice.wdgt");
  RunningApp app;
  Main& m = app.main();
  // The user's widget folder is not there until the first save needs it.
  QVERIFY(!QFileInfo::exists(env.userWidgets()));
  m.LoadWidget(FolderItem(bundle));
  QVERIFY(!QFileInfo::exists(env.userWidgets()));
  m.SaveWidget();
  const QString copy = env.sandbox() + "/Twice.wdgt";
  const QString installed = env.userWidgets() + "/Twice.wdgt";
  QVERIFY(QFileInfo(installed).isDir());

  env.writeFile(copy + "/style.css", "body { color: red; }");
  env.writeFile(copy + "/Images/new.js", "added");
  env.writeFile(copy + "/.hidden", "hidden");
  m.SaveWidget();
  QProcess diff;
  diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), copy, installed});
  QVERIFY(diff.waitForFinished());
  QCOMPARE(QString::fromUtf8(diff.readAllStandardOutput()), QString());
  QCOMPARE(diff.exitCode(), 0);
  QVERIFY(env.messages.messages.isEmpty());
}

// Save Widget and Build & Preview over an installed copy that holds work
// this program did not put there: the user's own widget of that name while
// another library's widget of that name is edited, or changes another
// program made after the load. Replacing it is asked about by name, and the
// old copy then goes to the Trash whole while the merge keeps what only it
// had; Cancel installs and opens nothing. Save Widget As under the widget's
// own name asks the same. The copy this program last read or
// wrote there is replaced unasked and fills no Trash, also after a restart,
// and so is an older install (no note) that the sandbox copy holds all of.
void TestWidgetOps::installOverWorkNotOurs_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("story");
  QTest::addColumn<platform::DialogButton>("answer");
  QTest::addColumn<bool>("asked");
  using platform::DialogButton;
  // Save Widget As under the widget's own name is a Save Widget.
  for (const char* action : {"save widget", "build and preview", "save widget as, its own name"}) {
    QTest::addRow("%s: the user's own, the system's loaded, Replace", action)
        << action << "system" << DialogButton::Action << true;
    QTest::addRow("%s: the user's own, the system's loaded, Cancel", action)
        << action << "system" << DialogButton::Cancel << true;
    QTest::addRow("%s: changed by another program after the load, Replace", action)
        << action << "changed" << DialogButton::Action << true;
    QTest::addRow("%s: changed by another program after the load, Cancel", action)
        << action << "changed" << DialogButton::Cancel << true;
    QTest::addRow("%s: a file added by another program after the load, Replace", action)
        << action << "added" << DialogButton::Action << true;
    QTest::addRow("%s: the usual loop", action) << action << "loop" << DialogButton::Cancel << false;
    QTest::addRow("%s: the usual loop across a restart", action)
        << action << "restart" << DialogButton::Cancel << false;
    QTest::addRow("%s: nothing installed", action) << action << "none" << DialogButton::Cancel << false;
    QTest::addRow("%s: an older install the sandbox copy holds all of", action)
        << action << "older" << DialogButton::Cancel << false;
  }
}

void TestWidgetOps::installOverWorkNotOurs() {
  QFETCH(QString, action);
  QFETCH(QString, story);
  QFETCH(platform::DialogButton, answer);
  QFETCH(bool, asked);
  TestEnvironment env;
  const QString installed = env.userWidgets() + "/Weather.wdgt";
  const QString system = env.volume(0) + "/Library/Widgets/Weather.wdgt";
  const QString copy = env.sandbox() + "/Weather.wdgt";
  const QString trash = env.home() + "/.local/share/Trash";
  env.writeFile(system + "/Hello.html", "<p>hello</p>\n");
  env.writeFile(system + "/Hello.js", "var hello;\n");
  env.writeFile(system + "/Images/sun.png", "png");
  if (story == "older") {
    env.writeFile(installed + "/Hello.html", "<p>hello</p>\n");
    env.writeFile(installed + "/Hello.js", "var hello;\n");
    env.writeFile(copy + "/Hello.html", "<p>hello</p>\n");
    env.writeFile(copy + "/Hello.js", "var hello;\n");
    env.writeFile(copy + "/new.js", "new\n");
  } else if (story != "none") {
    // The user's own Weather: work in its script and a file of its own.
    env.writeFile(installed + "/Hello.html", "<p>hello</p>\n");
    env.writeFile(installed + "/Hello.js", "var hello; /*MYWORK*/\n");
    env.writeFile(installed + "/mine.js", "mine\n");
  }
  auto app = std::make_unique<RunningApp>();
  Main* m = &app->main();
  auto showMain = [&] {
    m->show();
    return QTest::qWaitForWindowExposed(m);
  };
  QVERIFY(showMain());
  // Types at the start of the script and saves it into the sandbox copy.
  auto edit = [&](const char* mark) {
    const int row = int(Rows(FileBox(*m)).indexOf("Hello.js"));
    m->FileBox_CellClick(row, 0, 0, 0);
    m->FileBox_CellClick(row, 0, 0, 0);
    Editfield1(*m)->setFocus();
    Editfield1(*m)->moveCursor(QTextCursor::Start);
    QTest::keyClicks(Editfield1(*m), mark);
    QTest::mouseClick(SaveFileButton(*m), Qt::LeftButton);
  };
  auto install = [&] {
    if (action == "save widget") {
      m->SaveWidget();
    } else if (action == "build and preview") {
      m->BuildAndPreview();
    } else {
      PromptAnswer seen;
      AnswerPrompt(&seen, QStringLiteral("Weather.wdgt"));
      m->SaveWidgetAs();
      QVERIFY(seen.shown);
    }
  };

  if (story == "system" || story == "none") m->LoadWidget(FolderItem(system));
  else if (story == "older") m->LoadWidget(FolderItem(copy));
  else m->LoadWidget(FolderItem(installed));
  QCOMPARE(m->Widget().AbsolutePath(), copy);
  if (story == "changed") {
    env.writeFile(installed + "/Hello.js", "var hello; /*OTHER PROGRAM*/\n");
  } else if (story == "added") {
    // What only the installed copy has: a plain comparison sees no loss.
    env.writeFile(installed + "/added.js", "added\n");
  } else if (story == "loop" || story == "restart") {
    edit("/*EDIT1*/");
    install();
    if (story == "restart") {
      // A new run over the same home and state folder; Load ▸ Sandbox.
      app.reset();
      app = std::make_unique<RunningApp>();
      m = &app->main();
      QVERIFY(showMain());
      m->LoadWidget(FolderItem(copy));
    }
    edit("/*EDIT2*/");
  }
  QCOMPARE(env.messages.dialogs.size(), 0);
  QCOMPARE(env.messages.messages, QStringList());
  const QMap<QString, QByteArray> before = TreeBytes(installed);
  env.opener.files.clear();
  env.messages.answers << answer;
  install();

  QCOMPARE(env.messages.messages, QStringList());
  QCOMPARE(env.messages.dialogs.size(), asked ? 1 : 0);
  if (asked) {
    VerifyTrashingQuestion(env.messages.dialogs.first(),
                           QStringLiteral("The widget \"Weather.wdgt\" in your widget folder holds changes that the "
                                          "widget being saved does not have. Do you want to replace it?"),
                           QStringLiteral("The copy you replace will be moved to the Trash."));
    if (QTest::currentTestFailed()) return;
  }
  const bool replaced = !asked || answer == platform::DialogButton::Action;
  QCOMPARE(env.opener.files, action == "build and preview" && replaced ? QStringList{installed + "/Hello.html"}
                                                                        : QStringList());
  QCOMPARE(Entries(trash + "/files"), asked && replaced ? QStringList{"Weather.wdgt"} : QStringList());
  if (!replaced) {
    QCOMPARE(TreeBytes(installed), before);
    return;
  }
  // The sandbox copy's files, and what only the old copy had.
  QMap<QString, QByteArray> expected = before;
  expected.insert(TreeBytes(copy));
  QCOMPARE(TreeBytes(installed), expected);
  if (asked) QCOMPARE(TreeBytes(trash + "/files/Weather.wdgt"), before);
  if (story == "loop" || story == "restart")
    QVERIFY(Read(installed + "/Hello.js").startsWith("/*EDIT2*//*EDIT1*/var hello; /*MYWORK*/"));
}

// The user's widget folder cannot take the widget: the message says why
// after the entry that could not be copied.
void TestWidgetOps::saveIntoALibraryThatCannotTakeIt_data() {
  QTest::addColumn<QString>("library");
  QTest::addColumn<QString>("problem");
  QTest::newRow("read-only folder") << "read-only folder" << "\"One.wdgt\" could not be copied: the folder is read-only.";
  QTest::newRow("read-only disk") << "read-only disk" << "\"One.wdgt\" could not be copied: the disk is read-only.";
  QTest::newRow("full disk") << "full disk" << "\"index.html\" could not be copied: the disk is full.";
}

void TestWidgetOps::saveIntoALibraryThatCannotTakeIt() {
  QFETCH(QString, library);
  QFETCH(QString, problem);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/One.wdgt";
  env.writeFile(bundle + "/index.html", "<html></html>");
  env.makeFolder(env.userWidgets());
  // Root writes through permissions; an immutable folder stops root too.
  struct Immutable {
    QString path;
    ~Immutable() {
      if (!path.isEmpty()) QProcess::execute("chattr", {"-i", path});
    }
  } immutable;
  std::unique_ptr<SmallDisk> disk;
  if (library == "read-only folder") {
    QVERIFY(QFile::setPermissions(env.userWidgets(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (::geteuid() == 0) {
      if (QProcess::execute("chattr", {"+i", env.userWidgets()}) != 0) QSKIP("cannot make a folder read-only for root");
      immutable.path = env.userWidgets();
    }
  } else {
    disk = std::make_unique<SmallDisk>(env.userWidgets(), "64k");
    if (!disk->valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
    if (library == "full disk") disk->fill();
    else QVERIFY(disk->setReadOnly(true));
  }
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  m.SaveWidget();
  QCOMPARE(env.messages.messages,
           QStringList{"The widget \"One.wdgt\" could not be saved whole into your widget folder: " + problem});
}

void TestWidgetOps::saveReportsAMissingSandboxCopy_data() {
  QTest::addColumn<QString>("operation");
  QTest::newRow("Save") << "save";
  // An earlier Save As left that name installed and in the sandbox: finding
  // them must not pass for an install.
  QTest::newRow("Save As over an earlier one") << "save as";
}

void TestWidgetOps::saveReportsAMissingSandboxCopy() {
  QFETCH(QString, operation);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Gone.wdgt");
  makeBundle(env, env.sandbox() + "/Earlier.wdgt");
  makeBundle(env, env.userWidgets() + "/Earlier.wdgt");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  QVERIFY(QDir(bundle).removeRecursively());
  if (operation == "save") {
    m.SaveWidget();
    QCOMPARE(env.messages.messages,
             QStringList{"The widget \"Gone.wdgt\" is no longer in the sandbox, so it cannot be saved."});
  } else {
    PromptAnswer seen;
    AnswerPrompt(&seen, QStringLiteral("Earlier.wdgt"));
    m.SaveWidgetAs();
    QCOMPARE(env.messages.messages, QStringList{"Error in save as button"});
    QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Gone.wdgt"));
    QCOMPARE(m.Widget().AbsolutePath(), bundle);
  }
  QVERIFY(!QFileInfo::exists(env.userWidgets() + "/Gone.wdgt"));
}

void TestWidgetOps::saveAs_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("installs");
  QTest::newRow("without .wdgt") << "Renamed" << true;
  QTest::newRow("with .wdgt") << "Copy.wdgt" << true;
  QTest::newRow("blanks kept") << "  spaced name  " << true;
  QTest::newRow("quotes, $ and ;") << "a'b\"c$d;e.wdgt" << true;
  QTest::newRow("non-ASCII") << "Grüße.wdgt" << true;
  QTest::newRow("other letter case") << "orig.WDGT" << true;
  QTest::newRow("the same name") << "Orig.wdgt" << true;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("dot") << "." << false;
  QTest::newRow("dot dot") << ".." << false;
  QTest::newRow("climbs out") << "../Escape.wdgt" << false;
  QTest::newRow("a path") << "sub/Name.wdgt" << false;
  QTest::newRow("absolute") << "/tmp/abs.wdgt" << false;
  QTest::newRow("root") << "/" << false;
  QTest::newRow("line break") << "Two\nLines.wdgt" << false;
  QTest::newRow("tab") << "Tab\t.wdgt" << false;
}

void TestWidgetOps::saveAs() {
  QFETCH(QString, name);
  QFETCH(bool, installs);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Orig.wdgt");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  FolderPop(m)->SetListIndex(1);  // "Images" is current

  PromptAnswer seen;
  AnswerPrompt(&seen, name);
  m.SaveWidgetAs();
  QVERIFY(seen.shown);
  QCOMPARE(seen.title, QStringLiteral("Save As"));
  QCOMPARE(seen.label, QStringLiteral("Give a New Widget Name:"));
  QCOMPARE(seen.field, QStringLiteral("Orig.wdgt"));
  QCOMPARE(m.NewWidgetName, name);
  // No other widget holds the name: nothing to confirm.
  QVERIFY(env.messages.dialogs.isEmpty());

  // A name that cannot be used gets the explanation every name prompt gives.
  const bool refused = !installs && !name.isEmpty();
  QCOMPARE(env.messages.messages,
           refused ? QStringList{"The name \"" + name + "\" cannot be used: a name may not be \".\" or \"..\" or "
                                 "hold a \"/\", a line break or a tab."}
                   : QStringList{});
  if (!installs) {
    QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Orig.wdgt"));
    QCOMPARE(m.Widget().AbsolutePath(), bundle);
    QCOMPARE(Entries(env.sandbox()), QStringList{"Orig.wdgt"});
    QVERIFY(!QFileInfo::exists(env.userWidgets()));
    QVERIFY(!QFileInfo::exists(env.home() + "/Library/Escape.wdgt"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/abs.wdgt")));
    return;
  }
  const QString installed = env.userWidgets() + u'/' + name;
  const QString copy = env.sandbox() + u'/' + name;
  QCOMPARE(Entries(env.userWidgets()), QStringList{name});
  QCOMPARE(Entries(installed), (QStringList{"Default.png", "Icon.png", "Images", "index.html", "style.css"}));
  QCOMPARE(Read(installed + "/Images/notes.txt"), QByteArray("notes"));
  // The editor goes on with the sandbox copy of the new name.
  QCOMPARE(WidgetNameText(m)->Text(), name);
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QVERIFY(QFileInfo(copy + "/index.html").isFile());
  QVERIFY(QFileInfo(bundle + "/index.html").isFile());
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Images"));
  QCOMPARE(FileBox(m)->Cell(0, 1), copy + "/Images/back.png");
  // Saving now installs the new copy.
  env.writeFile(copy + "/later.js", "later");
  m.SaveWidget();
  QVERIFY(QFileInfo(installed + "/later.js").isFile());
  QVERIFY(env.messages.messages.isEmpty());
}

// The user's widget folder cannot be made (a file holds its name): the
// failure is told once, with that cause, and the editor keeps its widget
// and name.
void TestWidgetOps::saveAsWhenInstallFails() {
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Orig.wdgt");
  env.writeFile(env.userWidgets(), "a file where the folder belongs");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  PromptAnswer seen;
  AnswerPrompt(&seen, QStringLiteral("New.wdgt"));
  m.SaveWidgetAs();
  QVERIFY(seen.shown);
  QCOMPARE(env.messages.messages,
           QStringList{"The widget could not be saved whole as \"New.wdgt\": \"Orig.wdgt\" could not be copied: a "
                       "file has the folder's name."});
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Orig.wdgt"));
  QCOMPARE(m.Widget().AbsolutePath(), bundle);
  QCOMPARE(Entries(env.sandbox()), QStringList{"Orig.wdgt"});
  QVERIFY(QFileInfo(env.userWidgets()).isFile());
}

// The name already belongs to another widget (in the sandbox, installed, or
// both): its files are only merged over after the user says so. A copy
// whose content the merge would overwrite (say work saved in the sandbox
// and never installed) is named in the question and goes to the Trash
// whole; the merge keeps what only the old copy has. Replace is the default
// only when what it replaces is kept in the Trash.
void TestWidgetOps::saveAsOverAnotherWidget_data() {
  QTest::addColumn<QString>("sandbox");    // the other widget's sandbox copy: none, same, changed
  QTest::addColumn<QString>("installed");  // its installed copy: none, same, changed
  QTest::addColumn<bool>("replace");
  QTest::addColumn<QString>("question");
  QTest::addColumn<QString>("explanation");
  const QString merge = "A widget named \"Other.wdgt\" already exists. Do you want to replace its files?";
  const QString mergeWhy = "Files of the same name in that widget will be replaced by this widget's files.";
  const QString inSandbox = "The sandbox copy of \"Other.wdgt\" holds changes that the widget being saved does "
                            "not have. Do you want to replace it?";
  const QString inSandboxWhy = "The sandbox copy you replace will be moved to the Trash.";
  const QString inLibrary = "The widget \"Other.wdgt\" in your widget folder holds changes that the widget being "
                            "saved does not have. Do you want to replace it?";
  const QString inLibraryWhy = "The copy you replace will be moved to the Trash.";
  const QString inBoth = "The widget \"Other.wdgt\" in your widget folder and its sandbox copy hold changes that "
                         "the widget being saved does not have. Do you want to replace them?";
  const QString inBothWhy = "The copies you replace will be moved to the Trash.";
  for (const bool replace : {false, true}) {
    const char* how = replace ? "replaced" : "kept";
    QTest::addRow("sandbox same, %s", how) << "same" << "none" << replace << merge << mergeWhy;
    QTest::addRow("installed same, %s", how) << "none" << "same" << replace << merge << mergeWhy;
    QTest::addRow("both same, %s", how) << "same" << "same" << replace << merge << mergeWhy;
    QTest::addRow("sandbox changed, %s", how) << "changed" << "none" << replace << inSandbox << inSandboxWhy;
    QTest::addRow("installed changed, %s", how) << "none" << "changed" << replace << inLibrary << inLibraryWhy;
    QTest::addRow("sandbox changed, installed same, %s", how)
        << "changed" << "same" << replace << inSandbox << inSandboxWhy;
    QTest::addRow("sandbox same, installed changed, %s", how)
        << "same" << "changed" << replace << inLibrary << inLibraryWhy;
    QTest::addRow("both changed, %s", how) << "changed" << "changed" << replace << inBoth << inBothWhy;
  }
}

void TestWidgetOps::saveAsOverAnotherWidget() {
  QFETCH(QString, sandbox);
  QFETCH(QString, installed);
  QFETCH(bool, replace);
  QFETCH(QString, question);
  QFETCH(QString, explanation);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Orig.wdgt");
  const QString otherCopy = env.sandbox() + "/Other.wdgt";
  const QString otherInstalled = env.userWidgets() + "/Other.wdgt";
  // The other widget: a file of its own and a style sheet that is this
  // widget's ("same") or its own ("changed").
  auto makeOther = [&](const QString& folder, const QString& kind) {
    if (kind == "none") return;
    env.writeFile(folder + "/own.js", "other's own file");
    env.writeFile(folder + "/style.css", kind == "changed" ? "other's own style" : "body {}");
  };
  makeOther(otherCopy, sandbox);
  makeOther(otherInstalled, installed);
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  env.messages.answers = {replace ? platform::DialogButton::Action : platform::DialogButton::Cancel};
  PromptAnswer seen;
  AnswerPrompt(&seen, QStringLiteral("Other.wdgt"));
  m.SaveWidgetAs();

  QCOMPARE(env.messages.dialogs.size(), 1);
  const platform::MessageDialogOptions& q = env.messages.dialogs.first();
  QCOMPARE(q.message, question);
  QCOMPARE(q.explanation, explanation);
  QCOMPARE(q.actionButtonCaption, QStringLiteral("Replace"));
  QVERIFY(q.cancelButtonVisible);
  const bool trashes = sandbox == "changed" || installed == "changed";
  QCOMPARE(q.defaultButton, trashes ? platform::DialogButton::Action : platform::DialogButton::Cancel);
  QCOMPARE(env.messages.messages, QStringList());

  // What the Trash holds, by the place each folder came from.
  const QString trash = env.home() + "/.local/share/Trash";
  QMap<QString, QString> trashed;
  for (const QString& info : Entries(trash + "/info")) {
    const QByteArray text = Read(trash + "/info/" + info);
    const qsizetype at = text.indexOf("\nPath=") + 6;
    const QString from = QUrl::fromPercentEncoding(text.mid(at, text.indexOf('\n', at) - at));
    trashed.insert(from, trash + "/files/" + info.chopped(int(sizeof(".trashinfo") - 1)));
  }
  const QString ownStyle = "other's own style";
  if (!replace) {
    QCOMPARE(m.Widget().AbsolutePath(), bundle);
    QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Orig.wdgt"));
    QCOMPARE(Read(otherCopy + "/style.css"),
             sandbox == "none" ? QByteArray("<missing>") : sandbox == "same" ? "body {}" : ownStyle.toUtf8());
    QCOMPARE(Read(otherInstalled + "/style.css"),
             installed == "none" ? QByteArray("<missing>") : installed == "same" ? "body {}" : ownStyle.toUtf8());
    QVERIFY(trashed.isEmpty());
    return;
  }
  QCOMPARE(m.Widget().AbsolutePath(), otherCopy);
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Other.wdgt"));
  // Each copy is this widget's, with what only the other one had kept, and
  // no part of a copy left beside it.
  for (const QString& copy : {otherCopy, otherInstalled}) {
    QCOMPARE(Read(copy + "/style.css"), QByteArray("body {}"));
    QCOMPARE(Read(copy + "/index.html"), QByteArray("<html></html>"));
    QCOMPARE(Read(copy + "/Images/notes.txt"), QByteArray("notes"));
  }
  QCOMPARE(QFileInfo::exists(otherCopy + "/own.js"), sandbox != "none");
  QCOMPARE(QFileInfo::exists(otherInstalled + "/own.js"), installed != "none");
  QCOMPARE(Entries(env.sandbox()), (QStringList{"Orig.wdgt", "Other.wdgt"}));
  QCOMPARE(Entries(env.userWidgets()), QStringList{"Other.wdgt"});
  // Only a copy that held content of its own is in the Trash, whole.
  QStringList expected;
  if (sandbox == "changed") expected << otherCopy;
  if (installed == "changed") expected << otherInstalled;
  expected.sort();
  QCOMPARE(trashed.keys(), expected);
  for (const QString& from : expected) {
    QCOMPARE(Entries(trashed.value(from)), (QStringList{"own.js", "style.css"}));
    QCOMPARE(Read(trashed.value(from) + "/style.css"), ownStyle.toUtf8());
    QCOMPARE(Read(trashed.value(from) + "/own.js"), QByteArray("other's own file"));
  }
}

// No Trash can take the copy that Save Widget As would replace (a file
// holds the Trash's name): that copy stays whole under its name, the
// failure is said once, and the editor keeps its widget.
void TestWidgetOps::saveAsOverAChangedCopyWithoutATrash_data() {
  QTest::addColumn<bool>("installedChanged");
  QTest::newRow("installed and sandbox copy changed") << true;
  QTest::newRow("only the sandbox copy changed") << false;
}

void TestWidgetOps::saveAsOverAChangedCopyWithoutATrash() {
  QFETCH(bool, installedChanged);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Orig.wdgt");
  const QString otherCopy = env.sandbox() + "/Other.wdgt";
  const QString otherInstalled = env.userWidgets() + "/Other.wdgt";
  env.writeFile(otherCopy + "/style.css", "saved in the sandbox");
  env.writeFile(otherInstalled + "/style.css", installedChanged ? "installed" : "body {}");
  env.writeFile(env.home() + "/.local/share/Trash", "a file where the Trash belongs");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  env.messages.answers = {platform::DialogButton::Action};
  PromptAnswer seen;
  AnswerPrompt(&seen, QStringLiteral("Other.wdgt"));
  m.SaveWidgetAs();

  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(env.messages.messages.size(), 1);
  // The Trash is what failed, and the message says so.
  QCOMPARE(env.messages.messages.first(),
           "The widget could not be saved whole as \"Other.wdgt\": the Trash could not take the old copy, which was "
           "left as it was: the Trash \"" + env.home() + "/.local/share/Trash\" is a file, not a folder.");
  QCOMPARE(Read(otherCopy + "/style.css"), QByteArray("saved in the sandbox"));
  QCOMPARE(Read(otherInstalled + "/style.css"), installedChanged ? QByteArray("installed") : QByteArray("body {}"));
  QCOMPARE(Entries(env.sandbox()), (QStringList{"Orig.wdgt", "Other.wdgt"}));
  QCOMPARE(Entries(env.userWidgets()), QStringList{"Other.wdgt"});
  QCOMPARE(m.Widget().AbsolutePath(), bundle);
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Orig.wdgt"));
}

void TestWidgetOps::saveAsDismissed_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel") << "cancel";
  QTest::newRow("Esc") << "escape";
  QTest::newRow("close box") << "close";
}

void TestWidgetOps::saveAsDismissed() {
  QFETCH(QString, how);
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Orig.wdgt");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  // An earlier confirmed name is not handed back again.
  PromptAnswer first;
  AnswerPrompt(&first, QStringLiteral("Earlier.wdgt"));
  m.SaveWidgetAs();
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Earlier.wdgt"));
  const QStringList installedBefore = Entries(env.userWidgets());
  const QStringList sandboxBefore = Entries(env.sandbox());

  PromptAnswer seen;
  AnswerPrompt(&seen, QStringLiteral("Typed but dismissed.wdgt"), how);
  m.SaveWidgetAs();
  QVERIFY(seen.shown);
  // A new prompt: the field starts from the current name.
  QCOMPARE(seen.field, QStringLiteral("Earlier.wdgt"));
  QCOMPARE(m.NewWidgetName, QString());
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral("Earlier.wdgt"));
  QCOMPARE(Entries(env.userWidgets()), installedBefore);
  QCOMPARE(Entries(env.sandbox()), sandboxBefore);
  QVERIFY(!WidgetSaveAsWin::Existing());
  QVERIFY(env.messages.messages.isEmpty());
}

// The installed copy is either left as it was or replaced whole: on a
// disk that fills half-way, and when a second Pellora puts a new sandbox
// copy in place of the one being saved (its Load of the same widget). Save
// As never leaves part of a widget under the new name.
void TestWidgetOps::installOverAnInstallIsWholeOrNothing_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("problem");
  const QString full = "the disk is full.";
  const QString changed = "it changed while it was being saved, so nothing was replaced.";
  QTest::newRow("Save, the disk fills") << "save" << "full disk" << full;
  QTest::newRow("Save, the sandbox copy replaced") << "save" << "replaced" << changed;
  QTest::newRow("Save, the sandbox copy removed") << "save" << "removed" << changed;
  QTest::newRow("Save As, the disk fills") << "save as" << "full disk" << full;
  QTest::newRow("Save As, the sandbox copy replaced") << "save as" << "replaced" << changed;
}

void TestWidgetOps::installOverAnInstallIsWholeOrNothing() {
  QFETCH(QString, operation);
  QFETCH(QString, fault);
  QFETCH(QString, problem);
  TestEnvironment env;
  // Pages of the small disk: the installed copy takes 40 of its 100, the
  // new one 120 more.
  const QString bundle = env.sandbox() + "/Huge.wdgt";
  const QString other = env.root() + "/Other/Huge.wdgt";
  for (int i = 0; i < 40; ++i) {
    const QString name = QStringLiteral("/data/%1.dat").arg(i, 3, 10, QChar(u'0'));
    env.writeFile(bundle + name, QByteArray(3 * 4096, 'n'));
    env.writeFile(other + name, "another instance's");
  }
  env.makeFolder(env.userWidgets());
  std::unique_ptr<SmallDisk> disk;
  if (fault == "full disk") {
    disk = std::make_unique<SmallDisk>(env.userWidgets(), "400k");
    if (!disk->valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  }
  const QString installed = env.userWidgets() + "/Huge.wdgt";
  for (int i = 0; i < 40; ++i)
    env.writeFile(installed + QStringLiteral("/data/%1.dat").arg(i, 3, 10, QChar(u'0')), QByteArray(4096, 'o'));
  env.writeFile(installed + "/mine.js", "only installed");
  const QStringList before = FolderTree(env.userWidgets());
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  ReplaceAt replace(10, bundle, fault == "replaced" ? other : QString());
  const platform::Override<platform::CopyObserver> observe(fault == "full disk" ? nullptr : &replace);
  QString text;
  if (operation == "save") {
    // An older install that holds files of its own: replacing it is asked
    // about, and it would go to the Trash.
    env.messages.answers << platform::DialogButton::Action;
    m.SaveWidget();
    QCOMPARE(env.messages.dialogs.size(), 1);
    text = "The widget \"Huge.wdgt\" could not be saved whole into your widget folder: ";
  } else {
    PromptAnswer seen;
    AnswerPrompt(&seen, QStringLiteral("Cut.wdgt"));
    m.SaveWidgetAs();
    text = "The widget could not be saved whole as \"Cut.wdgt\": ";
    QCOMPARE(m.Widget().AbsolutePath(), bundle);
  }
  QCOMPARE(env.messages.messages.size(), 1);
  QVERIFY2(env.messages.messages.first().startsWith(text), qPrintable(env.messages.messages.first()));
  QVERIFY2(env.messages.messages.first().endsWith(problem), qPrintable(env.messages.messages.first()));
  // The library as it was: the older install whole, nothing under the new
  // name, no hidden folder left.
  QCOMPARE(FolderTree(env.userWidgets()), before);
  QVERIFY(env.opener.files.isEmpty());
}

void TestWidgetOps::nothingLoadedDoesNothing() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  bool prompted = false;
  WhenModal([&](QWidget* w) { prompted = w != nullptr; });
  m.SaveWidget();
  m.SaveWidgetAs();
  m.PreviewWidget();
  m.BuildAndPreview();
  QTest::qWait(20);  // lets the check above run when no prompt ran it
  QVERIFY(!prompted);
  QVERIFY(env.messages.messages.isEmpty());
  QVERIFY(env.opener.files.isEmpty());
  QVERIFY(!QFileInfo::exists(env.userWidgets()));
  QCOMPARE(WidgetNameText(m)->Text(), QStringLiteral(".."));
  QVERIFY(!SaveFileButton(m)->isEnabled());
}

void TestWidgetOps::preview_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("opened");
  QTest::newRow("first of two pages") << QStringList{"b.html", "a.html"} << "a.html";
  QTest::newRow("the last entry") << QStringList{"a.css", "m.js", "z.html"} << "z.html";
  QTest::newRow("upper-case extension") << QStringList{"Main.HTML", "x.js"} << "Main.HTML";
  QTest::newRow("htm does not count") << QStringList{"index.htm"} << "";
  QTest::newRow("no page") << QStringList{"a.js"} << "";
  QTest::newRow("a folder named like a page") << QStringList{"a.html/inner.txt", "b.html"} << "b.html";
  QTest::newRow("only the top level") << QStringList{"sub/page.html"} << "";
  QTest::newRow("odd page name") << QStringList{"it's $x; ü.html"} << "it's $x; ü.html";
}

void TestWidgetOps::preview() {
  QFETCH(QStringList, files);
  QFETCH(QString, opened);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/P.wdgt";
  for (const QString& f : files) env.writeFile(bundle + u'/' + f, "x");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  m.PreviewWidget();
  QCOMPARE(env.opener.files, opened.isEmpty() ? QStringList{} : QStringList{bundle + u'/' + opened});
  QVERIFY(env.opener.urls.isEmpty());
  // With no page to open, Preview says so, as Build & Preview does.
  QCOMPARE(env.messages.messages,
           opened.isEmpty() ? QStringList{"The widget \"P.wdgt\" has no HTML page to show."} : QStringList{});
  // Previewing installs nothing.
  QVERIFY(!QFileInfo::exists(env.userWidgets()));
}

// Nothing could open the page: told like any other failure, never silent.
void TestWidgetOps::previewThatCannotOpenIsReported() {
  struct FailingOpener : platform::RecordingOpener {
    bool OpenFile(const QString& path) override {
      files.append(path);
      return false;
    }
  } failing;
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/P.wdgt";
  env.writeFile(bundle + "/index.html", "x");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  {
    platform::Override<platform::Opener> failingInEffect(&failing);
    m.PreviewWidget();
  }
  QCOMPARE(failing.files, QStringList{bundle + "/index.html"});
  QCOMPARE(env.messages.messages,
           QStringList{"The page \"index.html\" could not be opened: no program to show it was found."});
  // Build & Preview says the same, once.
  env.messages.messages.clear();
  {
    platform::Override<platform::Opener> failingInEffect(&failing);
    m.BuildAndPreview();
  }
  QCOMPARE(env.messages.messages,
           QStringList{"The page \"index.html\" could not be opened: no program to show it was found."});
}

void TestWidgetOps::buildAndPreview_data() {
  QTest::addColumn<QString>("mainHtml");  // empty: no Info.plist
  QTest::addColumn<QString>("opened");    // relative to the installed bundle
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("its MainHTML") << "Front.html" << "Front.html" << QStringList{};
  QTest::newRow("MainHTML in a folder") << "Pages/Deep.html" << "Pages/Deep.html" << QStringList{};
  QTest::newRow("MainHTML climbing out falls back") << "../../../outside.html" << "a.html" << QStringList{};
  QTest::newRow("absolute MainHTML falls back") << "/etc/hostname" << "a.html" << QStringList{};
  QTest::newRow("MainHTML through a link out falls back") << "out-link.html" << "a.html" << QStringList{};
  QTest::newRow("missing MainHTML falls back") << "Nope.html" << "a.html" << QStringList{};
  QTest::newRow("no Info.plist") << "" << "a.html" << QStringList{};
}

void TestWidgetOps::buildAndPreview() {
  QFETCH(QString, mainHtml);
  QFETCH(QString, opened);
  QFETCH(QStringList, messages);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Built.wdgt";
  env.writeFile(bundle + "/a.html", "first");
  env.writeFile(bundle + "/Front.html", "front");
  env.writeFile(bundle + "/Pages/Deep.html", "deep");
  env.writeFile(env.root() + "/outside.html", "outside");
  QVERIFY(::symlink(QFile::encodeName(env.root() + "/outside.html").constData(),
                    QFile::encodeName(bundle + "/out-link.html").constData()) == 0);
  if (!mainHtml.isEmpty()) {
    env.writeFile(bundle + "/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\"><dict>\n"
                  "<key>CFBundleName</key><string>Built</string>\n"
                  "<key>Nested</key><dict><key>MainHTML</key><string>Pages/Deep.html</string></dict>\n"
                  "<key>MainHTML</key><string>" + mainHtml.toUtf8() + "</string>\n"
                  "</dict></plist>\n");
  }
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  m.BuildAndPreview();
  const QString installed = env.userWidgets() + "/Built.wdgt";
  QVERIFY(QFileInfo(installed + "/Pages/Deep.html").isFile());
  QCOMPARE(env.opener.files, QStringList{installed + u'/' + opened});
  QCOMPARE(env.messages.messages, messages);
}

void TestWidgetOps::buildAndPreviewAfterFailedCopyStillOpens() {
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Fifo.wdgt";
  env.writeFile(bundle + "/index.html", "page");
  QVERIFY(::mkfifo(QFile::encodeName(bundle + "/pipe").constData(), 0644) == 0);
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  m.BuildAndPreview();
  QCOMPARE(env.messages.messages,
           QStringList{"Error in CopyEntireFolder: the special file \"pipe\" was not copied."});
  QCOMPARE(env.opener.files, QStringList{env.userWidgets() + "/Fifo.wdgt/index.html"});

  // With nothing installed and no page to show, the failure is reported.
  env.messages.messages.clear();
  env.opener.files.clear();
  const QString empty = env.sandbox() + "/Empty.wdgt";
  env.makeFolder(empty);
  m.LoadWidget(FolderItem(empty));
  m.BuildAndPreview();
  QCOMPARE(env.messages.messages, QStringList{"The widget \"Empty.wdgt\" has no HTML page to show."});
  QVERIFY(env.opener.files.isEmpty());
}

void TestWidgetOps::reloadKeepsPositionNotName() {
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Pos.wdgt";
  for (const char* f : {"b.js", "c.js", "d.js"}) env.writeFile(bundle + u'/' + QString::fromLatin1(f), "x");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  FilePop(m)->SetListIndex(1);
  QCOMPARE(FilePop(m)->Text(), QStringLiteral("c.js"));
  env.writeFile(bundle + "/a.js", "new first");
  m.reloadFilePop();
  QCOMPARE(FilePop(m)->ListIndex(), 1);
  QCOMPARE(FilePop(m)->Text(), QStringLiteral("b.js"));
  QCOMPARE(FileBox(m)->ListCount(), 4);

  // A position past the refilled rows selects nothing.
  FilePop(m)->SetListIndex(3);
  for (const char* f : {"a.js", "b.js", "c.js"}) QFile::remove(bundle + u'/' + QString::fromLatin1(f));
  m.reloadFilePop();
  QCOMPARE(Rows(FilePop(m)), QStringList{"d.js"});
  QCOMPARE(FilePop(m)->ListIndex(), -1);
  QVERIFY(env.messages.messages.isEmpty());
}

void TestWidgetOps::reloadWithoutWidgetReports() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  m.reloadFilePop();
  QCOMPARE(env.messages.messages, QStringList{"Error in reloadfilepop"});
  QCOMPARE(FileBox(m)->ListCount(), 0);
}

// A copy into the sandbox or into the widget folder that does not complete
// is never shown as the loaded widget or opened as the installed one, and
// the message says which copy failed.
// With the state folder unwritable (below a file, or a read-only disk), a
// Load over a changed sandbox copy and a Save Widget over the installed
// copy replace nothing, and the message names the state folder and why.
// (The note of what was loaded lies in the state folder too: without it,
// Save Widget finds the edited sandbox copy differing and asks first.)
void TestWidgetOps::unwritableStateFolderReplacesNothing_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("state");
  for (const char* action : {"Load", "Save Widget"})
    for (const char* state : {"below a file", "read-only disk"}) QTest::addRow("%s, %s", action, state) << action << state;
}

void TestWidgetOps::unwritableStateFolderReplacesNothing() {
  QFETCH(QString, action);
  QFETCH(QString, state);
  TestEnvironment env;
  const QString library = env.userWidgets() + "/Clock.wdgt";
  env.writeFile(library + "/Clock.js", "var t;\n");
  const QString copy = env.sandbox() + "/Clock.wdgt";
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(library));
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  // A saved edit in the sandbox copy only.
  env.writeFile(copy + "/Clock.js", "var t; // edited\n");
  const QStringList sandboxBefore = FolderTree(env.sandbox()), libraryBefore = FolderTree(env.userWidgets());

  std::unique_ptr<SmallDisk> disk;
  QString folder;
  if (state == "below a file") {
    folder = env.writeFile(env.root() + "/afile", "a file") + "/state";
  } else {
    disk = std::make_unique<SmallDisk>(env.makeFolder(env.root() + "/state"), "64k");
    if (!disk->valid()) QSKIP("a small disk cannot be mounted here");
    QVERIFY(disk->setReadOnly(true));
    folder = disk->path();
  }
  qputenv("XDG_STATE_HOME", QFile::encodeName(folder));
  const QString cause = state == "below a file" ? "a file has the folder's name" : "the disk is read-only";
  const QString why = "the state folder \"" + folder + "/pellora\" cannot be written (" + cause +
                      "), so nothing was replaced.";
  if (action == "Load") {
    env.messages.answers << platform::DialogButton::Action;  // Replace
    m.LoadWidget(FolderItem(library));
    QCOMPARE(env.messages.messages,
             QStringList{"The copy of the widget \"Clock.wdgt\" into the sandbox failed, so it was not loaded: " + why});
  } else {
    env.messages.answers << platform::DialogButton::Action;  // Replace
    m.SaveWidget();
    QCOMPARE(env.messages.dialogs.size(), 1);
    QCOMPARE(env.messages.messages,
             QStringList{"The widget \"Clock.wdgt\" could not be saved whole into your widget folder: " + why});
  }
  QCOMPARE(FolderTree(env.sandbox()), sandboxBefore);
  QCOMPARE(FolderTree(env.userWidgets()), libraryBefore);
  QVERIFY(!QFileInfo::exists(env.home() + "/.local/share/Trash/files"));
}

void TestWidgetOps::copyFaultsAtLoadAndInstall_data() {
  QTest::addColumn<QString>("fault");
  QTest::newRow("load: sandbox copy is a link") << "load link";
  // Another window disables the older copy (renames it) while the copy runs.
  QTest::newRow("load: older copy moved away during the copy") << "load moved away";
  QTest::newRow("load: copy fails half-way") << "load clash";
  QTest::newRow("load: copy over the widget being edited fails") << "load clash over edited";
  QTest::newRow("build & preview: install fails half-way") << "install clash";
  QTest::newRow("load and save: a killed copy's leftovers") << "leftovers";
}

void TestWidgetOps::copyFaultsAtLoadAndInstall() {
  QFETCH(QString, fault);
  TestEnvironment env;
  const QString bundle = env.volume(0) + "/Library/Widgets/Half.wdgt";
  env.writeFile(bundle + "/index.html", "new page");
  env.writeFile(bundle + "/Images/pic.js", "new");
  const QString copy = env.sandbox() + "/Half.wdgt";
  const QString previous = env.sandbox() + "/Before.wdgt";
  env.writeFile(previous + "/before.js", "before");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(previous));

  if (fault == "load link") {
    const QString outside = env.makeFolder(env.root() + "/outside");
    QVERIFY(QFile::link(outside, copy));
    m.LoadWidget(FolderItem(bundle));
    QCOMPARE(env.messages.messages,
             QStringList{"The copy of the widget \"Half.wdgt\" into the sandbox failed, so it was not loaded: its "
                         "destination is a link, which is never written through."});
    QCOMPARE(Entries(outside), QStringList());
    QCOMPARE(m.Widget().AbsolutePath(), previous);
  } else if (fault == "load moved away") {
    env.writeFile(copy + "/old.js", "edited");
    struct MoveAway : platform::CopyObserver {
      QString from;
      void AtEntry(platform::CopyControl&) override {
        if (!from.isEmpty()) QDir().rename(from, from + "1");
        from.clear();
      }
    } moveAway;
    moveAway.from = copy;
    const platform::Override<platform::CopyObserver> observe(&moveAway);
    m.LoadWidget(FolderItem(bundle));
    QCOMPARE(env.messages.messages,
             QStringList{"The copy of the widget \"Half.wdgt\" into the sandbox failed, so it was not loaded: the "
                         "older copy it was to go over was moved or removed while the copy ran."});
    QCOMPARE(Entries(env.sandbox()), (QStringList{"Before.wdgt", "Half.wdgt1"}));
    QCOMPARE(Entries(copy + "1"), QStringList{"old.js"});
    QCOMPARE(m.Widget().AbsolutePath(), previous);
  } else if (fault.startsWith("load clash")) {
    // An older sandbox copy holds a file where the widget has a folder.
    env.writeFile(copy + "/Images", "in the way");
    env.writeFile(copy + "/old.js", "edited");
    const bool edited = fault.endsWith("over edited");
    if (edited) m.LoadWidget(FolderItem(copy));
    const QStringList boxBefore = Rows(FileBox(m));
    m.LoadWidget(FolderItem(bundle));
    QCOMPARE(env.messages.messages,
             QStringList{"The copy of the widget \"Half.wdgt\" into the sandbox failed, so it was not loaded: "
                         "\"Images\" could not be copied."});
    // The older copy is whole as it was, nothing half-built is left beside
    // it, and the editor goes on with the widget it had.
    QCOMPARE(Entries(copy), (QStringList{"Images", "old.js"}));
    QCOMPARE(Read(copy + "/Images"), QByteArray("in the way"));
    QCOMPARE(Entries(env.sandbox()), (QStringList{"Before.wdgt", "Half.wdgt"}));
    QCOMPARE(m.Widget().AbsolutePath(), edited ? copy : previous);
    QCOMPARE(WidgetNameText(m)->Text(), edited ? QStringLiteral("Half.wdgt") : QStringLiteral("Before.wdgt"));
    QCOMPARE(Rows(FileBox(m)), boxBefore);
  } else if (fault == "install clash") {
    m.LoadWidget(FolderItem(bundle));
    QCOMPARE(m.Widget().AbsolutePath(), copy);
    env.writeFile(env.userWidgets() + "/Half.wdgt/Images", "in the way");
    m.BuildAndPreview();
    QCOMPARE(env.messages.messages,
             QStringList{"The widget \"Half.wdgt\" could not be saved whole into your widget folder: "
                         "\"Images\" could not be copied."});
    QVERIFY(env.opener.files.isEmpty());
  } else {
    env.writeFile(bundle + "/.pellora-0123456789abcdef.tmp", "half");
    env.writeFile(copy + "/.pellora-00000000000000ff.tmp", "stale");
    m.LoadWidget(FolderItem(bundle));
    QVERIFY(env.messages.messages.isEmpty());
    QCOMPARE(Rows(FileBox(m)), (QStringList{"Images", "index.html"}));
    QCOMPARE(Entries(copy), (QStringList{"Images", "index.html"}));
    env.writeFile(copy + "/.pellora-1111111111111111.tmp", "killed");
    m.reloadFilePop();
    QCOMPARE(Rows(FileBox(m)), (QStringList{"Images", "index.html"}));
    m.SaveWidget();
    QCOMPARE(Entries(env.userWidgets() + "/Half.wdgt"), (QStringList{"Images", "index.html"}));
  }
}

// What killed saves and copies left goes when a bundle is loaded: in the
// bundle's whole tree, and beside it in the sandbox; what a running save of
// another process still holds stays.
void TestWidgetOps::loadRemovesLeftovers_data() {
  QTest::addColumn<bool>("fromLibrary");
  QTest::newRow("a sandbox bundle, edited in place") << false;
  QTest::newRow("a bundle copied into the sandbox") << true;
}

void TestWidgetOps::loadRemovesLeftovers() {
  QFETCH(bool, fromLibrary);
  TestEnvironment env;
  const QString copy = makeBundle(env, env.sandbox() + "/Kept.wdgt");
  const QString bundle = makeBundle(env, env.userWidgets() + "/Kept.wdgt");
  env.writeFile(copy + "/.pellora-00000000000000a1.tmp", "killed save");
  env.writeFile(copy + "/Images/deep/.pellora-00000000000000a2.tmp", "killed copy");
  env.writeFile(copy + "/.pellora-new-00000000000000a3/index.html", "killed wizard");
  env.writeFile(env.sandbox() + "/.pellora-new-00000000000000a4/index.html", "killed load");
  const QString running = env.writeFile(copy + "/Images/.pellora-00000000000000a5.tmp", "running save");
  const OtherProcessHold other(running);
  QVERIFY(other.holds());
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(fromLibrary ? bundle : copy));
  QVERIFY(env.messages.messages.isEmpty());
  QCOMPARE(m.Widget().AbsolutePath(), copy);
  QCOMPARE(Entries(copy), (QStringList{"Default.png", "Icon.png", "Images", "index.html", "style.css"}));
  QCOMPARE(Entries(copy + "/Images/deep"), QStringList());
  QCOMPARE(Entries(env.sandbox()), QStringList{"Kept.wdgt"});
  // (A copy into the sandbox replaces the old folder as a whole.)
  if (!fromLibrary) QVERIFY(QFileInfo::exists(running));
}

void TestWidgetOps::buildAndPreviewOfAVanishedCopySaysSoOnce() {
  TestEnvironment env;
  const QString bundle = makeBundle(env, env.sandbox() + "/Gone.wdgt");
  makeBundle(env, env.userWidgets() + "/Gone.wdgt");  // an older install
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  QVERIFY(QDir(bundle).removeRecursively());
  m.BuildAndPreview();
  QCOMPARE(env.messages.messages,
           QStringList{"The widget \"Gone.wdgt\" is no longer in the sandbox, so it cannot be saved."});
  QVERIFY(env.opener.files.isEmpty());
}

// A bundle whose name is not UTF-8 is listed by the chooser, loads and
// installs under its own bytes.
void TestWidgetOps::notUtf8BundleIsListedAndLoads() {
  TestEnvironment env;
  const QByteArray raw = QFile::encodeName(env.volume(0) + "/Library/Widgets") + "/Caf\xE9.wdgt";
  QVERIFY(QDir().mkpath(env.volume(0) + "/Library/Widgets"));
  QVERIFY(::mkdir(raw.constData(), 0755) == 0);
  const int fd = ::open((raw + "/index.html").constData(), O_WRONLY | O_CREAT, 0644);
  QVERIFY(fd >= 0 && ::write(fd, "page", 4) == 4);
  ::close(fd);
  RunningApp app;
  Main& m = app.main();
  QStringList listed;
  WhenModal([&](QWidget* w) {
    auto* chooser = qobject_cast<LoadWidgetWindow*>(w);
    if (!chooser) return;
    chooser->RadioButtonX_Action(0);
    listed = Rows(chooser->ListBox1, 1);
  });
  m.operations.ShowLoadWidgetChooser();
  QCOMPARE(listed.size(), 1);
  QCOMPARE(platform::EncodePath(listed.first()), raw);
  m.LoadWidget(FolderItem(listed.first()));
  QVERIFY(env.messages.messages.isEmpty());
  QCOMPARE(Rows(FileBox(m)), QStringList{"index.html"});
  m.SaveWidget();
  struct stat st;
  QVERIFY(::stat((QFile::encodeName(env.userWidgets()) + "/Caf\xE9.wdgt/index.html").constData(), &st) == 0);
  QVERIFY(::stat((QFile::encodeName(env.sandbox()) + "/Caf\xE9.wdgt/index.html").constData(), &st) == 0);
  QVERIFY(env.messages.messages.isEmpty());
}

QTEST_MAIN(TestWidgetOps)
#include "tst_widgetops.moc"
