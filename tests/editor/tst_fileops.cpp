// The file tree and the file operations of the main window, driven through
// the real window: clicks in the file tree, the add, delete and save buttons,
// the name prompt and the recorded dialogs.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "editor/widgetsaveaswin.h"
#include "platform/files.h"
#include "platform/folderitem.h"
#include "platform/textfile.h"
#include "support/doubles/smalldisk.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using platform::DialogButton;
using platform::FolderItem;

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Rows(const platform::Listbox* box) {
  QStringList out;
  for (int i = 0; i < box->ListCount(); ++i) out << box->Cell(i, 0);
  return out;
}

void WritePng(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QVERIFY(image.save(path, "PNG"));
}

// Whether the first occurrence of word in the editor shows the keyword colour.
bool ShownAsKeyword(SyntaxColorField& field, const QString& word) {
  const int at = int(field.Text().indexOf(word));
  if (at < 0) return false;
  field.EnsureColoured(at, int(word.size()));
  const QTextBlock block = field.document()->findBlock(at);
  const int local = at - block.position();
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (local >= r.start && local < r.start + r.length) return r.format.foreground().color() == field.keywordColor();
  return false;
}

struct PromptSeen {
  bool shown = false;
  QString title, label, field;
};

// Answers the next name prompt with name (Save), or cancels it when name is null.
void AnswerPrompt(PromptSeen* seen, const QString& name) {
  WhenModal([seen, name](QWidget* w) {
    auto* prompt = qobject_cast<WidgetSaveAsWin*>(w);
    if (!prompt) return;
    seen->shown = true;
    seen->title = prompt->windowTitle();
    seen->label = prompt->StaticText1->Text();
    seen->field = prompt->EditField1->text();
    if (name.isNull()) {
      QTest::mouseClick(prompt->PushButton2, Qt::LeftButton);
    } else {
      prompt->EditField1->setText(name);
      QTest::mouseClick(prompt->SaveButton, Qt::LeftButton);
    }
  });
}

// A loaded widget in a shown main window.
class Session {
 public:
  explicit Session(TestEnvironment& env) : env_(env) {
    bundle = env.sandbox() + "/Demo.wdgt";
    env.writeFile(bundle + "/main.js", "function go() {\n  dim x = 1;\n}\n");
    env.writeFile(bundle + "/style.css", "div { width: 1px; dim: 0 }\n");
    env.writeFile(bundle + "/index.html", "<table><tr><td>dim</td></tr></table>\n");
    env.writeFile(bundle + "/Info.plist", "<plist>tr td dim width</plist>\n");
    WritePng(bundle + "/Default.png");
    WritePng(bundle + "/Images/pic.png");
    env.writeFile(bundle + "/Images/notes.txt", "notes\n");
    env.writeFile(bundle + "/Images/sub/deep.txt", "deep\n");
    app_ = std::make_unique<RunningApp>();
    m = &app_->main();
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m));
    m->LoadWidget(FolderItem(bundle));
  }

  int row(const QString& name) const { return int(Rows(FileBox(*m)).indexOf(name)); }

  void click(const QString& name) {
    const int r = row(name);
    QVERIFY2(r >= 0, qPrintable(name));
    QTreeWidgetItem* item = FileBox(*m)->topLevelItem(r);
    FileBox(*m)->scrollToItem(item);
    QTest::mouseClick(FileBox(*m)->viewport(), Qt::LeftButton, {}, FileBox(*m)->visualItemRect(item).center());
  }

  // Opens an entry as the user does: a click to select it, one more to open.
  void open(const QString& name) {
    if (FileBox(*m)->ListIndex() != row(name)) click(name);
    click(name);
  }

  void chooseFolder(const QString& name) {
    for (int i = 0; i < FolderPop(*m)->ListCount(); ++i)
      if (FolderPop(*m)->List(i) == name) FolderPop(*m)->SetListIndex(i);
    QCOMPARE(FolderPop(*m)->Text(), name);
  }

  void typeInEditor(const QString& text) {
    Editfield1(*m)->setFocus();
    QTest::keyClicks(Editfield1(*m), text);
  }

  void save() { QTest::mouseClick(SaveFileButton(*m), Qt::LeftButton); }

  QString bundle;
  Main* m = nullptr;

 private:
  TestEnvironment& env_;
  std::unique_ptr<RunningApp> app_;
};

}  // namespace

class TestFileOps : public QObject {
  Q_OBJECT

 private slots:
  void keywordSetsByKind_data();
  void keywordSetsByKind();
  void clickSelectsThenOpens_data();
  void clickSelectsThenOpens();
  void otherExtensionKeepsTheKeywordList();
  void folderWithoutRowKeepsTheCurrentFolder();
  void vanishedEntryOpensNothing();
  void doubleClickOpensOnce_data();
  void doubleClickOpensOnce();
  void notTextIsRefused_data();
  void notTextIsRefused();
  void roundTrip_data();
  void roundTrip();
  void newLinesTakeTheFileStyle_data();
  void newLinesTakeTheFileStyle();
  void pictureLookalikesOpenAsText_data();
  void pictureLookalikesOpenAsText();
  void textTheEncodingCannotStoreIsNotSaved();
  void saveWritesWhereAndWhatItShould();
  void outsideChangeIsAskedAbout_data();
  void outsideChangeIsAskedAbout();
  void outsideChangeAfterOwnSave();
  void reopeningTheOpenFileShowsWhatWasSaved_data();
  void reopeningTheOpenFileShowsWhatWasSaved();
  void saveOverAnotherFileAsks_data();
  void saveOverAnotherFileAsks();
  void theListFollowsTheOpenFile_data();
  void theListFollowsTheOpenFile();
  void saveLeavesTheFocusInTheText();
  void pleaseSaveFollowsTheText_data();
  void pleaseSaveFollowsTheText();
  void failedSaveKeepsTheFileAndTheNotice_data();
  void failedSaveKeepsTheFileAndTheNotice();
  void saveAfterAChangeOutsideSaysWhyOnce_data();
  void saveAfterAChangeOutsideSaysWhyOnce();
  void ownNameIsSavedBackWhateverItHolds_data();
  void ownNameIsSavedBackWhateverItHolds();
  void linksOutOfTheBundleAreRefused();
  void names_data();
  void names();
  void addingNeverReplacesAnEntry_data();
  void addingNeverReplacesAnEntry();
  void addExistingFile_data();
  void addExistingFile();
  void deleteMovesToTheHomeTrash_data();
  void deleteMovesToTheHomeTrash();
  void deleteAsksAndChecks();
  void deleteUsesTheTrashOfTheFilesOwnDisk_data();
  void deleteUsesTheTrashOfTheFilesOwnDisk();
  void deleteOnADiskThatCannotTakeIt_data();
  void deleteOnADiskThatCannotTakeIt();
  void deleteWhenTheTrashCannotBeUsed_data();
  void deleteWhenTheTrashCannotBeUsed();
  void namesThatAreNotUtf8_data();
  void namesThatAreNotUtf8();
  void deleteStaysInsideTheBundle_data();
  void deleteStaysInsideTheBundle();
  void upAndAddFolderWorkFromTheRoot();
  void nothingLoadedCreatesNothing();
};

void TestFileOps::keywordSetsByKind_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("entries");
  const QStringList js = {"{", "}", "(", ")", ".", ",", ";", ":", "'", "=", "/*", "*/",
                          "and", "as", "boolean", "byref", "byval", "case", "color", "const", "declare", "dim",
                          "do", "double", "downto", "else", "elseif", "end", "exception", "exit", "false", "for",
                          "function", "goto", "if", "integer", "isa", "loop", "me", "mod", "new", "next", "nil",
                          "not", "of", "or", "raise", "return", "select", "self", "string", "sub", "then", "to",
                          "true", "until", "var", "wend", "while"};
  QTest::newRow("0 none") << 0 << QStringList();
  QTest::newRow("1 js") << 1 << js;
  QTest::newRow("2 css") << 2
                         << QStringList{"{", "}", ":", ";", "#", "position", "top", "left", "width", "bottom",
                                        "cursor", "margin", "padding", "overflow"};
  QTest::newRow("3 html") << 3 << QStringList{"<", ">", "tr", "td", "<br>", "}", "{"};
  QTest::newRow("4 none") << 4 << QStringList();
  QTest::newRow("-1 none") << -1 << QStringList();
}

void TestFileOps::keywordSetsByKind() {
  QFETCH(int, kind);
  QFETCH(QStringList, entries);
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  // Main.Open chose kind 0.
  QVERIFY(Editfield1(m)->keyword().isEmpty());
  m.SetSyntaxWords(1);
  m.SetSyntaxWords(kind);
  m.SetSyntaxWords(kind);
  QCOMPARE(Editfield1(m)->keyword(), entries);
}

void TestFileOps::clickSelectsThenOpens_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("keyword");     // shown as a keyword once open
  QTest::addColumn<QString>("notKeyword");  // shown in the normal colour
  QTest::newRow("js") << "main.js" << 0 << "main.js" << "Root Folder" << "dim" << "x";
  QTest::newRow("css") << "style.css" << 0 << "style.css" << "Root Folder" << "width" << "dim";
  QTest::newRow("html") << "index.html" << 0 << "index.html" << "Root Folder" << "td" << "dim";
  QTest::newRow("picture") << "Default.png" << 1 << "keep.txt" << "Root Folder" << "" << "";
  QTest::newRow("folder") << "Images" << 3 << "keep.txt" << "Images" << "" << "";
}

void TestFileOps::clickSelectsThenOpens() {
  QFETCH(QString, name);
  QFETCH(int, page);
  QFETCH(QString, fileName);
  QFETCH(QString, folder);
  QFETCH(QString, keyword);
  QFETCH(QString, notKeyword);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  FileNameText(m)->setText("keep.txt");
  Editfield1(m)->SetText("keep");
  RememberText(m)->setVisible(true);
  FileBox(m)->SetListIndex(-1);

  s.click(name);
  QCOMPARE(FileBox(m)->ListIndex(), s.row(name));
  QCOMPARE(PagePanel1(m)->Value(), 3);
  QCOMPARE(FileNameText(m)->text(), QStringLiteral("keep.txt"));
  QVERIFY(!RememberText(m)->isHidden());

  s.click(name);
  QCOMPARE(PagePanel1(m)->Value(), page);
  QCOMPARE(FileNameText(m)->text(), fileName);
  QCOMPARE(FolderPop(m)->Text(), folder);
  QVERIFY(RememberText(m)->isHidden());
  if (page == 0) {
    QCOMPARE(Editfield1(m)->Text(), QString::fromUtf8(Read(s.bundle + u'/' + name)));
    QVERIFY(ShownAsKeyword(*Editfield1(m), keyword));
    QVERIFY(!ShownAsKeyword(*Editfield1(m), notKeyword));
  } else {
    QCOMPARE(Editfield1(m)->Text(), QStringLiteral("keep"));
  }
  if (page == 1) QCOMPARE(Canvas1(m)->Backdrop().size(), QSize(4, 4));
  if (name == QLatin1String("Images")) QCOMPARE(Rows(FileBox(m)), (QStringList{"notes.txt", "pic.png", "sub"}));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::otherExtensionKeepsTheKeywordList() {
  TestEnvironment env;
  Session s(env);
  s.open("index.html");
  s.open("Info.plist");
  QCOMPARE(FileNameText(*s.m)->text(), QStringLiteral("Info.plist"));
  QVERIFY(ShownAsKeyword(*Editfield1(*s.m), "tr"));
  QVERIFY(!ShownAsKeyword(*Editfield1(*s.m), "dim"));
  s.open("main.js");
  s.open("Info.plist");
  QVERIFY(ShownAsKeyword(*Editfield1(*s.m), "dim"));
  QVERIFY(!ShownAsKeyword(*Editfield1(*s.m), "tr"));
}

void TestFileOps::folderWithoutRowKeepsTheCurrentFolder() {
  TestEnvironment env;
  Session s(env);
  s.open("Images");
  QCOMPARE(FolderPop(*s.m)->Text(), QStringLiteral("Images"));
  // "sub" lies below the first level and has no row of its own.
  s.open("sub");
  QCOMPARE(FolderPop(*s.m)->Text(), QStringLiteral("Images"));
  QCOMPARE(Rows(FileBox(*s.m)), (QStringList{"notes.txt", "pic.png", "sub"}));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::vanishedEntryOpensNothing() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.click("main.js");
  QVERIFY(QFile::remove(s.bundle + "/main.js"));
  s.click("main.js");
  QCOMPARE(PagePanel1(m)->Value(), 3);
  QCOMPARE(FileNameText(m)->text(), QString());
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::doubleClickOpensOnce_data() {
  QTest::addColumn<QString>("folder");  // current before
  QTest::addColumn<QString>("name");    // double-clicked
  QTest::addColumn<QString>("current");  // current after
  QTest::addColumn<QString>("fileName");
  // The row under the pointer after the folder opened is a text file: it
  // must not be opened by the same double click.
  QTest::newRow("folder") << "Root Folder" << "Images" << "Images" << "keep.txt";
  QTest::newRow("text file") << "Images" << "notes.txt" << "Images" << "notes.txt";
}

void TestFileOps::doubleClickOpensOnce() {
  QFETCH(QString, folder);
  QFETCH(QString, name);
  QFETCH(QString, current);
  QFETCH(QString, fileName);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.chooseFolder(folder);
  FileNameText(m)->setText("keep.txt");
  FileBox(m)->SetListIndex(-1);
  QTreeWidgetItem* item = FileBox(m)->topLevelItem(s.row(name));
  // Through the window, so that the events come as from the platform: press,
  // release, press, double click, release.
  const QPoint at = FileBox(m)->viewport()->mapTo(&m, FileBox(m)->visualItemRect(item).center());
  QTest::mouseDClick(m.windowHandle(), Qt::LeftButton, {}, at);
  QCOMPARE(FolderPop(m)->Text(), current);
  QCOMPARE(FileNameText(m)->text(), fileName);
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::notTextIsRefused_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  QTest::newRow("binary") << "tool.js" << "The file \"tool.js\" is not a text file, so it cannot be opened in the editor.";
  // The size and the limit; a byte over never reads as within it.
  QTest::newRow("huge") << "Cap.css" << "The file \"Cap.css\" is 40.0 MB; the editor opens files up to 32 MB.";
  QTest::newRow("just over") << "huge.css" << "The file \"huge.css\" is 32.1 MB; the editor opens files up to 32 MB.";
  QTest::newRow("link loop") << "loop.js" << "Error in FilePop: it is a link that leads round in a loop";
}

void TestFileOps::notTextIsRefused() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  TestEnvironment env;
  env.writeFile(env.sandbox() + "/Demo.wdgt/tool.js", QByteArray("var\0\x01\x02", 6));
  {
    QFile big(env.sandbox() + "/Demo.wdgt/huge.css");
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(platform::kMaxTextFileBytes + 1));
    QFile cap(env.sandbox() + "/Demo.wdgt/Cap.css");
    QVERIFY(cap.open(QIODevice::WriteOnly));
    QVERIFY(cap.resize(40 << 20));
  }
  QVERIFY(QFile::link("loop.js", env.sandbox() + "/Demo.wdgt/loop.js"));
  Session s(env);
  Main& m = *s.m;
  s.open("index.html");
  s.typeInEditor("x");
  const QString text = Editfield1(m)->Text();
  const QStringList keywords = Editfield1(m)->keyword();

  s.open(name);
  QCOMPARE(env.messages.messages, QStringList{message});
  QCOMPARE(PagePanel1(m)->Value(), 0);
  QCOMPARE(FileNameText(m)->text(), QStringLiteral("index.html"));
  QCOMPARE(Editfield1(m)->Text(), text);
  QCOMPARE(Editfield1(m)->keyword(), keywords);
  QVERIFY(!RememberText(m)->isHidden());
  QVERIFY(Editfield1(m)->document()->isModified());
}

void TestFileOps::roundTrip_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("typed");  // after typing "é" at the start
  QTest::newRow("utf8 lf") << QByteArray("var a;\nvar b;\n") << QByteArray("\xC3\xA9var a;\nvar b;\n");
  QTest::newRow("utf8 crlf") << QByteArray("a\r\nb\r\n") << QByteArray("\xC3\xA9" "a\r\nb\r\n");
  QTest::newRow("utf8 cr") << QByteArray("a\rb\r") << QByteArray("\xC3\xA9" "a\rb\r");
  QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBFh\xC3\xA9\n") << QByteArray("\xEF\xBB\xBF\xC3\xA9h\xC3\xA9\n");
  QTest::newRow("utf16le bom crlf") << QByteArray("\xFF\xFEh\0i\0\r\0\n\0", 10)
                                    << QByteArray("\xFF\xFE\xE9\0h\0i\0\r\0\n\0", 12);
  QTest::newRow("utf16be bom") << QByteArray("\xFE\xFF\0h\0\n", 6) << QByteArray("\xFE\xFF\0\xE9\0h\0\n", 8);
  QTest::newRow("latin1") << QByteArray("caf\xE9\n") << QByteArray("\xE9" "caf\xE9\n");
  QTest::newRow("no-break space") << QByteArray("a\xC2\xA0" "b\n") << QByteArray("\xC3\xA9" "a\xC2\xA0" "b\n");
  QTest::newRow("no final line end") << QByteArray("a\nb") << QByteArray("\xC3\xA9" "a\nb\n");
  QTest::newRow("empty") << QByteArray() << QByteArray("\xC3\xA9\n");
  QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\r\n") << QByteArray("\xC3\xA9" "a\r\nb\nc\r\n");
  QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8" "b\n") << QByteArray("\xC3\xA9" "a\xE2\x80\xA8" "b\n");
  // What the editor can only show as a line break goes back as it was read.
  QTest::newRow("lone cr in lf") << QByteArray("a\rb\nc\n") << QByteArray("\xC3\xA9" "a\rb\nc\n");
  QTest::newRow("lone lf in crlf") << QByteArray("a\r\nb\nc\r\n") << QByteArray("\xC3\xA9" "a\r\nb\nc\r\n");
  QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9" "b\n") << QByteArray("\xC3\xA9" "a\xE2\x80\xA9" "b\n");
  QTest::newRow("U+FDD0") << QByteArray("a\xEF\xB7\x90" "b\n") << QByteArray("\xC3\xA9" "a\xEF\xB7\x90" "b\n");
  QTest::newRow("U+FDD1 last") << QByteArray("a\nb\xEF\xB7\x91") << QByteArray("\xC3\xA9" "a\nb\xEF\xB7\x91");
  QTest::newRow("latin1 lone cr") << QByteArray("caf\xE9\rx\n") << QByteArray("\xE9" "caf\xE9\rx\n");
}

// A line the user makes takes the file's own style (that of its first line
// end); every other line keeps its own.
void TestFileOps::newLinesTakeTheFileStyle_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("at");  // where Return is pressed
  QTest::addColumn<QByteArray>("saved");
  QTest::newRow("crlf first") << QByteArray("a\r\nbc\nd\re\r\n") << 3 << QByteArray("a\r\nb\r\nc\nd\re\r\n");
  QTest::newRow("lf first") << QByteArray("ab\nc\r\nd\xE2\x80\xA9" "e\n") << 1 << QByteArray("a\nb\nc\r\nd\xE2\x80\xA9" "e\n");
  QTest::newRow("at the end") << QByteArray("a\rb\nc") << 5 << QByteArray("a\rb\nc\r");
}

void TestFileOps::newLinesTakeTheFileStyle() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, at);
  QFETCH(QByteArray, saved);
  TestEnvironment env;
  Session s(env);
  const QString path = env.writeFile(s.bundle + "/t.js", bytes);
  s.m->reloadFilePop();
  s.open("t.js");
  Editfield1(*s.m)->setFocus();
  Editfield1(*s.m)->SetSelStart(at);
  QTest::keyClick(Editfield1(*s.m), Qt::Key_Return);
  s.save();
  QCOMPARE(Read(path), saved);
  // Joining the lines again gives the file back (with its final line end).
  QTest::keyClick(Editfield1(*s.m), Qt::Key_Backspace);
  s.save();
  QCOMPARE(Read(path), bytes.endsWith('c') ? bytes + "\r" : bytes);
}

// Texts whose first bytes look like a picture's signature open as text.
void TestFileOps::pictureLookalikesOpenAsText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("PBM-like script") << "calc.js" << QByteArray("P1 = 3;\n");
  QTest::newRow("BMP-like text") << "notes.txt" << QByteArray("BMI calculator\n");
  QTest::newRow("GIF-like text") << "about.txt" << QByteArray("GIF89a and more\n");
  QTest::newRow("XPM-like script") << "icon.js" << QByteArray("/* XPM */\nvar a;\n");
}

void TestFileOps::pictureLookalikesOpenAsText() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  TestEnvironment env;
  Session s(env);
  env.writeFile(s.bundle + u'/' + name, bytes);
  s.m->reloadFilePop();
  s.open(name);
  QCOMPARE(PagePanel1(*s.m)->Value(), 0);
  QCOMPARE(FileNameText(*s.m)->text(), name);
  QCOMPARE(Editfield1(*s.m)->Text(), QString::fromUtf8(bytes));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::roundTrip() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, typed);
  TestEnvironment env;
  const QString reference = env.writeFile(env.root() + "/reference", bytes);
  Session s(env);
  const QString path = env.writeFile(s.bundle + "/t.js", bytes);
  s.m->reloadFilePop();
  s.open("t.js");

  // Saved unchanged, twice: the same bytes, compared as cmp does.
  s.save();
  s.save();
  QCOMPARE(Read(path), bytes);
  QProcess cmp;
  cmp.start("cmp", {reference, path});
  if (cmp.waitForFinished()) QCOMPARE(cmp.exitCode(), 0);

  // Edited and edited back: still the same bytes where one style can say it.
  s.typeInEditor("q");
  QTest::keyClick(Editfield1(*s.m), Qt::Key_Backspace);
  s.save();
  // (A file without a final line end gets one once it has been edited.)
  const QByteArray tag = QTest::currentDataTag();
  if (tag == "no final line end") QCOMPARE(Read(path), bytes + '\n');
  else QCOMPARE(Read(path), bytes);

  // A typed character is stored in the file's own encoding and line ends.
  Editfield1(*s.m)->SetSelStart(0);
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
  QApplication::sendEvent(Editfield1(*s.m), &press);
  s.save();
  QCOMPARE(Read(path), typed);
  // Saved again unchanged: what was written last.
  s.save();
  QCOMPARE(Read(path), typed);
  QVERIFY(RememberText(*s.m)->isHidden());
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::textTheEncodingCannotStoreIsNotSaved() {
  TestEnvironment env;
  Session s(env);
  const QString path = env.writeFile(s.bundle + "/old.js", "caf\xE9\n");
  s.m->reloadFilePop();
  s.open("old.js");
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xE2\x82\xAC"));
  QApplication::sendEvent(Editfield1(*s.m), &press);
  s.save();
  QCOMPARE(Read(path), QByteArray("caf\xE9\n"));
  QCOMPARE(env.messages.messages.size(), 1);
  QVERIFY(env.messages.messages.first().startsWith("unable to save file"));
  QVERIFY(!RememberText(*s.m)->isHidden());
}

void TestFileOps::saveWritesWhereAndWhatItShould() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.open("main.js");
  const QByteArray original = Read(s.bundle + "/main.js");

  // A new name creates a new file; the open file stays as it was.
  FileNameText(m)->setText("copy.js");
  s.save();
  QCOMPARE(Read(s.bundle + "/copy.js"), original);
  QVERIFY(Rows(FileBox(m)).contains("copy.js"));

  // After a change of folder the file of that name goes into that folder,
  // once the user has agreed to replace it.
  s.chooseFolder("Images");
  FileNameText(m)->setText("notes.txt");
  s.typeInEditor("// ");
  env.messages.answers << DialogButton::Action;
  s.save();
  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(Read(s.bundle + "/Images/notes.txt"), "// " + original);
  QCOMPARE(Read(s.bundle + "/main.js"), original);

  // The open file deleted behind the program's back is written back by Save.
  s.chooseFolder("Root Folder");
  FileNameText(m)->setText("main.js");
  QVERIFY(QFile::remove(s.bundle + "/main.js"));
  s.save();
  QCOMPARE(Read(s.bundle + "/main.js"), "// " + original);

  // A folder of the name, or a folder that vanished, is not written over.
  FileNameText(m)->setText("Images");
  s.save();
  QVERIFY(QFileInfo(s.bundle + "/Images").isDir());
  QCOMPARE(env.messages.messages, QStringList{"unable to save file: a folder has that name"});
}

// What happens to style.css on disk after it was opened and before Save:
// "append" a line written by a shell; "replace" another program's save
// (a new file put in place by rename); "rewrite" the same number of bytes
// written in place with the times set back; "touch" only the times;
// "same" the very bytes saved again by another program; "delete".
void TestFileOps::outsideChangeIsAskedAbout_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<DialogButton>("answer");
  QTest::addColumn<bool>("asked");
  QTest::newRow("unchanged") << "" << DialogButton::Cancel << false;
  QTest::newRow("touched only") << "touch" << DialogButton::Cancel << false;
  QTest::newRow("saved again unchanged") << "same" << DialogButton::Cancel << false;
  QTest::newRow("deleted: written again") << "delete" << DialogButton::Cancel << false;
  for (const char* change : {"append", "replace", "rewrite"}) {
    QTest::addRow("%s, save", change) << change << DialogButton::Action << true;
    QTest::addRow("%s, cancel", change) << change << DialogButton::Cancel << true;
  }
}

void TestFileOps::outsideChangeIsAskedAbout() {
  QFETCH(QString, change);
  QFETCH(DialogButton, answer);
  QFETCH(bool, asked);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  const QString path = s.bundle + "/style.css";
  const QByteArray original = Read(path);
  s.open("style.css");
  s.typeInEditor("p { } ");
  const QByteArray mine = "p { } " + original;

  QByteArray outside = original;
  struct stat before {};
  QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
  const auto writeInPlace = [&](const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile f(path);
    QVERIFY(f.open(mode));
    QCOMPARE(f.write(bytes), bytes.size());
  };
  const auto setTimesBack = [&] {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
  };
  if (change == "append") {
    outside += "a { }\n";
    writeInPlace("a { }\n", QIODevice::Append);
  } else if (change == "replace" || change == "same") {
    if (change == "replace") outside = "b { }\n";
    QVERIFY(platform::WriteWholeFile(path, outside));
  } else if (change == "rewrite") {
    outside.fill('c');
    writeInPlace(outside, QIODevice::ReadWrite);
    setTimesBack();
  } else if (change == "touch") {
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
  } else if (change == "delete") {
    QVERIFY(QFile::remove(path));
  }
  if (change == "rewrite") {
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }

  env.messages.answers << answer;
  s.save();
  QCOMPARE(env.messages.dialogs.size(), asked ? 1 : 0);
  if (asked) {
    const platform::MessageDialogOptions& q = env.messages.dialogs.first();
    QCOMPARE(q.message,
             QStringLiteral("The file \"style.css\" has changed on disk since it was opened. Save your text over it?"));
    QCOMPARE(q.actionButtonCaption, QStringLiteral("Save"));
    QVERIFY(q.cancelButtonVisible);
    QVERIFY(!q.alternateActionButtonVisible);
    // The other program's work is not kept anywhere: Return keeps it.
    QCOMPARE(q.defaultButton, DialogButton::Cancel);
  }
  QCOMPARE(env.messages.messages, QStringList());
  const bool kept = asked && answer == DialogButton::Cancel;
  QCOMPARE(Read(path), kept ? outside : mine);
  QCOMPARE(RememberText(m)->isHidden(), !kept);
  QCOMPARE(Editfield1(m)->document()->isModified(), kept);
  if (kept) {
    // The file still differs from what was opened: Save asks again.
    env.messages.answers << DialogButton::Action;
    s.save();
    QCOMPARE(env.messages.dialogs.size(), 2);
    QCOMPARE(Read(path), mine);
    QVERIFY(RememberText(m)->isHidden());
  }
}

// The file as Save wrote it is what the next Save compares with: saving
// twice asks nothing, a change after a save is seen, and a question before
// the text is lost (loading another widget) stops when the overwrite is
// cancelled.
void TestFileOps::outsideChangeAfterOwnSave() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  const QString path = s.bundle + "/main.js";
  s.open("main.js");
  s.typeInEditor("// ");
  s.save();
  s.typeInEditor("1");
  s.save();
  QCOMPARE(env.messages.dialogs.size(), 0);

  s.typeInEditor("2");
  const QString text = Editfield1(m)->Text();
  QVERIFY(platform::WriteWholeFile(path, "other();\n"));
  // Loading another widget asks to save the text; Save meets the changed
  // file, and Cancel there keeps everything: the file, the text, the widget.
  env.messages.answers << DialogButton::Action << DialogButton::Cancel;
  const QString other = env.sandbox() + "/Other.wdgt";
  env.writeFile(other + "/main.js", "var other;\n");
  m.LoadWidget(FolderItem(other));
  QCOMPARE(env.messages.dialogs.size(), 2);
  QCOMPARE(env.messages.dialogs[1].message,
           QStringLiteral("The file \"main.js\" has changed on disk since it was opened. Save your text over it?"));
  QCOMPARE(Read(path), QByteArray("other();\n"));
  QCOMPARE(m.Widget().Name(), QStringLiteral("Demo.wdgt"));
  QVERIFY(!RememberText(m)->isHidden());
  QCOMPARE(Editfield1(m)->Text(), text);
}

// Opening the file that is open again, after answering the question about
// its unsaved text, shows the file as it then is: with Save, what was just
// saved, so the next Save writes on from there and asks nothing.
void TestFileOps::reopeningTheOpenFileShowsWhatWasSaved_data() {
  QTest::addColumn<DialogButton>("answer");
  QTest::addColumn<bool>("keepsFirstEdit");
  QTest::addColumn<bool>("reread");
  QTest::newRow("save") << DialogButton::Action << true << true;
  QTest::newRow("don't save") << DialogButton::AlternateAction << false << true;
  QTest::newRow("cancel") << DialogButton::Cancel << true << false;
}

void TestFileOps::reopeningTheOpenFileShowsWhatWasSaved() {
  QFETCH(DialogButton, answer);
  QFETCH(bool, keepsFirstEdit);
  QFETCH(bool, reread);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  const QString path = s.bundle + "/main.js";
  const QByteArray original = Read(path);
  s.open("main.js");
  s.typeInEditor("/*EDIT1*/");
  env.messages.answers << answer;
  s.open("main.js");
  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(env.messages.dialogs[0].message, QStringLiteral("Do you want to save the changes you made to \"main.js\"?"));
  const bool saved = answer == DialogButton::Action;
  QCOMPARE(Read(path), saved ? "/*EDIT1*/" + original : original);
  // What the editor shows is the file on disk, unless nothing was opened.
  if (reread) QCOMPARE(Editfield1(m)->Text().toUtf8(), Read(path));
  QCOMPARE(Editfield1(m)->Text().contains("/*EDIT1*/"), keepsFirstEdit);
  QCOMPARE(Editfield1(m)->document()->isModified(), !reread);
  QCOMPARE(RememberText(m)->isHidden(), reread);

  s.typeInEditor("/*EDIT2*/");
  s.save();
  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(env.messages.messages, QStringList());
  const QByteArray written = Read(path);
  QVERIFY(written.contains("/*EDIT2*/"));
  QCOMPARE(written.contains("/*EDIT1*/"), keepsFirstEdit);
  QCOMPARE(written, Editfield1(m)->Text().toUtf8());
  QVERIFY(RememberText(m)->isHidden());
}

// Save under the name of another file that exists (typed, or the open
// file's name in another folder) asks before replacing it; a new name and
// the open file's own name are saved without a question.
void TestFileOps::saveOverAnotherFileAsks_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("name");
  QTest::addColumn<DialogButton>("answer");
  QTest::addColumn<bool>("asked");
  QTest::newRow("another file's name, replace") << "Root Folder" << "main.js" << DialogButton::Action << true;
  QTest::newRow("another file's name, cancel") << "Root Folder" << "main.js" << DialogButton::Cancel << true;
  QTest::newRow("a file in another folder, replace") << "Images" << "notes.txt" << DialogButton::Action << true;
  QTest::newRow("a file in another folder, cancel") << "Images" << "notes.txt" << DialogButton::Cancel << true;
  QTest::newRow("its own name in another folder") << "Images" << "style.css" << DialogButton::Action << true;
  QTest::newRow("a new name") << "Root Folder" << "new.css" << DialogButton::Cancel << false;
  QTest::newRow("its own name") << "Root Folder" << "style.css" << DialogButton::Cancel << false;
}

void TestFileOps::saveOverAnotherFileAsks() {
  QFETCH(QString, folder);
  QFETCH(QString, name);
  QFETCH(DialogButton, answer);
  QFETCH(bool, asked);
  TestEnvironment env;
  env.writeFile(env.sandbox() + "/Demo.wdgt/Images/style.css", "img {}\n");
  Session s(env);
  Main& m = *s.m;
  const QString own = s.bundle + "/style.css";
  const QByteArray original = Read(own);
  s.open("style.css");
  s.typeInEditor("p { } ");
  const QByteArray mine = "p { } " + original;
  s.chooseFolder(folder);
  const QString target = s.bundle + (folder == "Images" ? "/Images/" : "/") + name;
  const QByteArray before = Read(target);
  FileNameText(m)->setText(name);
  env.messages.answers << answer;
  s.save();

  QCOMPARE(env.messages.dialogs.size(), asked ? 1 : 0);
  if (asked) {
    const platform::MessageDialogOptions& q = env.messages.dialogs.first();
    QCOMPARE(q.message, "A file named \"" + name + "\" already exists in this folder. Do you want to replace it?");
    QCOMPARE(q.actionButtonCaption, QStringLiteral("Replace"));
    QVERIFY(q.cancelButtonVisible);
    // Nothing of the old file is kept: Return keeps it.
    QCOMPARE(q.defaultButton, DialogButton::Cancel);
    QVERIFY(!q.alternateActionButtonVisible);
  }
  QCOMPARE(env.messages.messages, QStringList());
  const bool written = !asked || answer == DialogButton::Action;
  QCOMPARE(Read(target), written ? mine : before);
  if (target != own) QCOMPARE(Read(own), original);
  QCOMPARE(RememberText(m)->isHidden(), written);
  QCOMPARE(Editfield1(m)->document()->isModified(), !written);
  if (written) {
    // The file saved to is the text's file now: saving again asks nothing.
    s.typeInEditor("a ");
    s.save();
    QCOMPARE(env.messages.dialogs.size(), asked ? 1 : 0);
    QCOMPARE(Read(target), "p { } a " + original);
  }
}

// The list highlights the file the editor shows, also after the folder is
// listed anew: opening another file with unsaved text and answering Cancel
// (or a file the editor refuses) leaves the highlight on the open file's
// row, and on none when that file is not listed; a file that opens is
// highlighted, also after the question's Save listed the folder anew.
void TestFileOps::theListFollowsTheOpenFile_data() {
  QTest::addColumn<QString>("folder");  // the folder listed when the other file is opened
  QTest::addColumn<QString>("other");
  QTest::addColumn<DialogButton>("answer");
  QTest::addColumn<QString>("shown");        // the file the editor shows afterwards
  QTest::addColumn<QString>("highlighted");  // the row highlighted then ("" for none)
  QTest::newRow("cancel") << "Root Folder" << "index.html" << DialogButton::Cancel << "main.js" << "main.js";
  QTest::newRow("save") << "Root Folder" << "index.html" << DialogButton::Action << "index.html" << "index.html";
  QTest::newRow("don't save") << "Root Folder" << "index.html" << DialogButton::AlternateAction << "index.html"
                              << "index.html";
  QTest::newRow("not text") << "Root Folder" << "blob.bin" << DialogButton::Cancel << "main.js" << "main.js";
  QTest::newRow("cancel in another folder") << "Images" << "notes.txt" << DialogButton::Cancel << "main.js" << "";
  // A folder linked from outside the widget: its files are shown, never noted.
  QTest::newRow("don't save, a linked folder") << "Linked" << "ext.js" << DialogButton::AlternateAction << "ext.js"
                                               << "ext.js";
}

void TestFileOps::theListFollowsTheOpenFile() {
  QFETCH(QString, folder);
  QFETCH(QString, other);
  QFETCH(DialogButton, answer);
  QFETCH(QString, shown);
  QFETCH(QString, highlighted);
  TestEnvironment env;
  env.writeFile(env.sandbox() + "/Demo.wdgt/blob.bin", QByteArray("\x00\x01\x02\xff", 4));
  env.writeFile(env.root() + "/outside/ext.js", "var ext;\n");
  QVERIFY(QFile::link(env.root() + "/outside", env.sandbox() + "/Demo.wdgt/Linked"));
  Session s(env);
  Main& m = *s.m;
  s.open("main.js");
  QCOMPARE(FileBox(m)->ListIndex(), s.row("main.js"));
  // Save lists the folder anew, and so does choosing it in the pop-up.
  s.typeInEditor("x");
  s.save();
  QCOMPARE(FileBox(m)->ListIndex(), s.row("main.js"));
  s.typeInEditor("/*EDIT*/");
  s.chooseFolder(folder);
  QCOMPARE(FileBox(m)->ListIndex(), folder == "Root Folder" ? s.row("main.js") : -1);
  env.messages.answers << answer;
  s.open(other);

  QCOMPARE(FileNameText(m)->text(), shown);
  QCOMPARE(Editfield1(m)->Text().contains("/*EDIT*/"), shown == "main.js");
  QCOMPARE(FileBox(m)->ListIndex(), highlighted.isEmpty() ? -1 : s.row(highlighted));
  QCOMPARE(FileBox(m)->selectedItems().size(), highlighted.isEmpty() ? 0 : 1);
  // Opening the highlighted row again takes one click more, as ever: the
  // first only selects it.
  if (!highlighted.isEmpty()) QVERIFY(FileBox(m)->selectedItems().first()->text(0) == highlighted);
}

// A click on Save leaves the keyboard focus in the text: the next key goes
// into it, and Space types a blank instead of pressing Save again.
void TestFileOps::saveLeavesTheFocusInTheText() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  m.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&m));
  s.open("main.js");
  s.typeInEditor("x");
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Editfield1(m)));
  QSignalSpy pressed(SaveFileButton(m), &QPushButton::clicked);
  s.save();
  QCOMPARE(pressed.size(), 1);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Editfield1(m)));
  const QByteArray saved = Read(s.bundle + "/main.js");

  // Keys as the window gets them, to whatever has the focus.
  QTest::keyClick(m.windowHandle(), Qt::Key_Y);
  QTest::keyClick(m.windowHandle(), Qt::Key_Space);
  QCOMPARE(pressed.size(), 1);
  QVERIFY(Editfield1(m)->Text().startsWith("xy "));
  QCOMPARE(Read(s.bundle + "/main.js"), saved);
  QVERIFY(!RememberText(m)->isHidden());
  // The keyboard still reaches the button: back from the file name field.
  FileNameText(m)->setFocus();
  QTest::keyClick(m.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(SaveFileButton(m)));
}

void TestFileOps::pleaseSaveFollowsTheText_data() {
  QTest::addColumn<QString>("steps");
  QTest::addColumn<bool>("shown");
  QTest::newRow("arrow keys alone") << "arrows" << false;
  QTest::newRow("find alone") << "find" << false;
  QTest::newRow("typing") << "type" << true;
  QTest::newRow("typing, undone") << "type undo" << false;
  QTest::newRow("typing, undone, redone") << "type undo redo" << true;
  QTest::newRow("paste") << "paste" << true;
  QTest::newRow("cut") << "cut" << true;
  QTest::newRow("replace all") << "replaceall" << true;
  QTest::newRow("replace and find") << "replace" << true;
  QTest::newRow("typing, saved") << "type save" << false;
  QTest::newRow("typing, saved, undone") << "type save undo" << true;
  QTest::newRow("typing, opening a picture") << "type picture" << true;
}

void TestFileOps::pleaseSaveFollowsTheText() {
  QFETCH(QString, steps);
  QFETCH(bool, shown);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.open("main.js");
  QVERIFY(RememberText(m)->isHidden());
  Editfield1(m)->setFocus();
  for (const QString& step : steps.split(u' ')) {
    if (step == "arrows") {
      for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) QTest::keyClick(Editfield1(m), key);
    } else if (step == "find") {
      m.Find("dim", "", 0);
    } else if (step == "type") {
      QTest::keyClicks(Editfield1(m), "z");
    } else if (step == "undo") {
      QTest::keySequence(Editfield1(m), QKeySequence::Undo);
    } else if (step == "redo") {
      QTest::keySequence(Editfield1(m), QKeySequence::Redo);
    } else if (step == "paste") {
      QApplication::clipboard()->setText("pasted");
      QTest::keySequence(Editfield1(m), QKeySequence::Paste);
    } else if (step == "cut") {
      Editfield1(m)->SetSelStart(0);
      Editfield1(m)->SetSelLength(3);
      QTest::keySequence(Editfield1(m), QKeySequence::Cut);
    } else if (step == "replaceall") {
      m.Find("dim", "var", 2);
    } else if (step == "replace") {
      m.Find("dim", "var", 1);
    } else if (step == "save") {
      s.save();
    } else if (step == "picture") {
      s.open("Default.png");
    }
  }
  QCOMPARE(!RememberText(m)->isHidden(), shown);
  QCOMPARE(Editfield1(m)->document()->isModified(), shown);
}

// A save that cannot be written leaves the file on disk as it was, keeps
// "Please Save" and says why when the cause is known.
void TestFileOps::failedSaveKeepsTheFileAndTheNotice_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("message");
  QTest::newRow("disk full") << "full" << "unable to save file: the disk is full";
  QTest::newRow("read-only disk") << "read-only" << "unable to save file: the disk is read-only";
  QTest::newRow("name too long") << "long name" << "unable to save file: the name is too long for the file system";
}

void TestFileOps::failedSaveKeepsTheFileAndTheNotice() {
  QFETCH(QString, failure);
  QFETCH(QString, message);
  TestEnvironment env;
  // The sandbox on a small disk of its own.
  QVERIFY(QDir().mkpath(env.sandbox()));
  SmallDisk disk(env.sandbox(), "64k");
  if (!disk.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  Session s(env);
  Main& m = *s.m;
  const QByteArray old = "div { width: 1px; }\n" + QByteArray(1004, ' ') + "\n";
  env.writeFile(s.bundle + "/style.css", old);
  s.open("style.css");
  QCOMPARE(Read(s.bundle + "/style.css"), old);
  s.typeInEditor("p { }");
  QVERIFY(!RememberText(m)->isHidden());
  if (failure == "full") disk.fill();
  if (failure == "read-only") QVERIFY(disk.setReadOnly(true));
  if (failure == "long name") FileNameText(m)->setText(QString(256, u'n'));
  s.save();

  QCOMPARE(env.messages.messages, QStringList{message});
  QCOMPARE(Read(s.bundle + "/style.css"), old);
  QVERIFY(!RememberText(m)->isHidden());
  QVERIFY(Editfield1(m)->document()->isModified());
  const QStringList names = QDir(s.bundle).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : names) QVERIFY2(!platform::IsTemporaryName(name), qPrintable(name));

  // Once there is room again the same save goes through.
  if (failure == "full") QVERIFY(QFile::remove(env.sandbox() + "/filler"));
  if (failure == "read-only") QVERIFY(disk.setReadOnly(false));
  if (failure == "long name") FileNameText(m)->setText("style.css");
  env.messages.messages.clear();
  s.save();
  QVERIFY(env.messages.messages.isEmpty());
  QVERIFY(Read(s.bundle + "/style.css").startsWith("p { }div"));
  QVERIFY(RememberText(m)->isHidden());
}

// The folder written into, or the file itself, changed behind the
// program's back: Save says why after its fixed text, in one message, and
// the text, its notice and the lists stay as they were.
void TestFileOps::saveAfterAChangeOutsideSaysWhyOnce_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("file");  // opened and saved
  QTest::addColumn<QString>("message");
  QTest::newRow("widget folder removed") << "remove widget" << "main.js" << "unable to save file: the folder is gone";
  QTest::newRow("current folder removed") << "remove Images" << "Images/notes.txt"
                                          << "unable to save file: the folder is gone";
  QTest::newRow("widget folder now a file") << "widget is a file" << "main.js"
                                            << "unable to save file: a file has the folder's name";
  QTest::newRow("file now a folder") << "file is a folder" << "style.css"
                                     << "unable to save file: a folder has that name";
}

void TestFileOps::saveAfterAChangeOutsideSaysWhyOnce() {
  QFETCH(QString, change);
  QFETCH(QString, file);
  QFETCH(QString, message);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  if (file.contains(u'/')) s.chooseFolder(file.section(u'/', 0, 0));
  s.open(file.section(u'/', -1));
  s.typeInEditor("z");
  const QString text = Editfield1(m)->Text();
  const QStringList rows = Rows(FileBox(m));
  if (change == "remove widget" || change == "widget is a file") QVERIFY(QDir(s.bundle).removeRecursively());
  if (change == "widget is a file") env.writeFile(s.bundle, "not a folder");
  if (change == "remove Images") QVERIFY(QDir(s.bundle + "/Images").removeRecursively());
  if (change == "file is a folder") QVERIFY(QFile::remove(s.bundle + u'/' + file) && QDir().mkdir(s.bundle + u'/' + file));
  s.save();

  QCOMPARE(env.messages.messages, QStringList{message});
  QCOMPARE(Editfield1(m)->Text(), text);
  QVERIFY(!RememberText(m)->isHidden());
  QCOMPARE(Rows(FileBox(m)), rows);
  // Nothing was made in the place of what went.
  if (change == "file is a folder") QVERIFY(QFileInfo(s.bundle + u'/' + file).isDir());
  if (change == "widget is a file") QCOMPARE(Read(s.bundle), QByteArray("not a folder"));
  if (change == "remove Images") QVERIFY(!QFileInfo::exists(s.bundle + "/Images"));
  if (change == "remove widget") QVERIFY(!QFileInfo::exists(s.bundle));
}

// A file whose name no user could type (a line break or a tab in it) opens
// and is saved back under that name; the check is for names typed.
void TestFileOps::ownNameIsSavedBackWhateverItHolds_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("line break") << "a\nb.js";
  QTest::newRow("carriage return") << "cr\rhere.js";
  QTest::newRow("tab") << "tab\there.css";
}

void TestFileOps::ownNameIsSavedBackWhateverItHolds() {
  QFETCH(QString, name);
  TestEnvironment env;
  env.writeFile(env.sandbox() + "/Demo.wdgt/" + name, "var x = 1;\n");
  Session s(env);
  Main& m = *s.m;
  const QStringList before = Entries(s.bundle);
  s.open(name);
  QCOMPARE(FileNameText(m)->text(), name);
  Editfield1(m)->SetSelStart(0);
  s.typeInEditor("z");
  s.save();
  QVERIFY2(env.messages.messages.isEmpty(), qPrintable(env.messages.messages.join(u'|')));
  QCOMPARE(Read(s.bundle + u'/' + name), QByteArray("zvar x = 1;\n"));
  QCOMPARE(Entries(s.bundle), before);
  QVERIFY(RememberText(m)->isHidden());
}

void TestFileOps::linksOutOfTheBundleAreRefused() {
  TestEnvironment env;
  const QString outside = env.makeFolder(env.root() + "/outside");
  const QString target = env.writeFile(outside + "/target.js", "var secret;\n");
  const QString bundle = env.sandbox() + "/Demo.wdgt";
  env.makeFolder(bundle);
  QVERIFY(QFile::link(target, bundle + "/linked.js"));
  QVERIFY(QFile::link(outside, bundle + "/Linked"));
  // Links whose target does not exist yet: a write through them would create it.
  QVERIFY(QFile::link(outside + "/ghost.js", bundle + "/ghost.js"));
  QVERIFY(QFile::link(bundle + "/ghost.js", bundle + "/chain.js"));
  QVERIFY(QFile::link(QDir(bundle).relativeFilePath(outside + "/rel.js"), bundle + "/rel.js"));
  const QString source = env.writeFile(env.root() + "/source.txt", "source\n");
  Session s(env);
  Main& m = *s.m;

  // Reading through the link is fine; writing through it is not.
  s.open("linked.js");
  s.typeInEditor("x");
  s.save();
  QCOMPARE(Read(target), QByteArray("var secret;\n"));
  QCOMPARE(env.messages.messages, QStringList{"unable to save file"});
  env.messages.messages.clear();
  for (const QString name : {"ghost.js", "chain.js", "rel.js"}) {
    FileNameText(m)->setText(name);
    s.save();
  }
  QCOMPARE(env.messages.messages, QStringList(3, "unable to save file"));
  QVERIFY(QFileInfo(bundle + "/ghost.js").isSymLink());
  QVERIFY(QFileInfo(bundle + "/chain.js").isSymLink());

  // With the linked folder current nothing lands outside either.
  env.messages.messages.clear();
  s.chooseFolder("Linked");
  FileNameText(m)->setText("new.js");
  s.save();
  PromptSeen seen;
  AnswerPrompt(&seen, "blank.txt");
  QTest::mouseClick(BevelButton3(m), Qt::LeftButton);
  env.dialogs.fileAnswers << FolderItem(source);
  QTest::mouseClick(BevelButton2(m), Qt::LeftButton);
  QCOMPARE(env.messages.messages,
           (QStringList{"unable to save file", "Error in createfolder", "Error in addfile"}));
  QCOMPARE(Entries(outside), QStringList{"target.js"});
}

void TestFileOps::names_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("refused");
  for (const char* op : {"folder", "blank", "save"}) {
    for (const char* bad : {".", "..", "a/b", "../escape", "/abs", "/", "two\nlines", "tab\there", "cr\rhere"})
      QTest::addRow("%s %s", op, bad) << op << bad << true;
    QTest::addRow("%s spaced", op) << op << " spaced .name " << false;
  }
  QTest::newRow("folder empty") << "folder" << "" << false;
  QTest::newRow("blank empty") << "blank" << "" << false;
  QTest::newRow("save empty") << "save" << "" << false;
}

void TestFileOps::names() {
  QFETCH(QString, operation);
  QFETCH(QString, name);
  QFETCH(bool, refused);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.open("main.js");
  const QStringList around = Entries(env.sandbox());
  const QStringList inside = Entries(s.bundle);

  PromptSeen seen;
  if (operation == "save") {
    FileNameText(m)->setText(name);
    s.save();
  } else {
    // An empty name is what the prompt gives when nothing is typed.
    AnswerPrompt(&seen, name);
    QTest::mouseClick(operation == "folder" ? BevelButton1(m) : BevelButton3(m), Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.field, QString());
    QCOMPARE(seen.title, operation == "folder" ? QStringLiteral("Add a folder") : QStringLiteral("Add a blank file"));
    QCOMPARE(seen.label, operation == "folder" ? QStringLiteral("Enter the folder name")
                                               : QStringLiteral("Enter the name for the new file"));
  }

  QCOMPARE(Entries(env.sandbox()), around);
  QVERIFY(!QFileInfo::exists("/abs"));
  if (refused) {
    QCOMPARE(env.messages.messages,
             QStringList{"The name \"" + name + "\" cannot be used: a name may not be \".\" or \"..\" or hold a "
                         "\"/\", a line break or a tab."});
    QCOMPARE(Entries(s.bundle), inside);
  } else if (name.isEmpty()) {
    QVERIFY(env.messages.messages.isEmpty());
    QCOMPARE(Entries(s.bundle), inside);
  } else {
    QVERIFY(env.messages.messages.isEmpty());
    const QFileInfo made(s.bundle + u'/' + name);
    QVERIFY(operation == "folder" ? made.isDir() : made.isFile());
    QVERIFY(Rows(FileBox(m)).contains(name));
  }
}

// A folder or blank file added under a name that is taken replaces nothing
// and says why; a folder of the name is no fault when a folder is wanted;
// a new name makes the entry in the current folder. When the loaded widget
// was moved away behind the editor's back, adding a folder must not quietly
// make a new, nearly empty widget in its place.
void TestFileOps::addingNeverReplacesAnEntry_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("folder");  // current folder, "" for the root
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("bundleMoved");
  QTest::addColumn<QString>("message");  // "" when nothing is said
  QTest::newRow("blank file over a file") << "blank" << "" << "main.js" << false
                                          << "There is already a file or folder named \"main.js\" in this folder.";
  QTest::newRow("blank file over a folder") << "blank" << "" << "Images" << false
                                            << "There is already a file or folder named \"Images\" in this folder.";
  QTest::newRow("blank file, new name in a sub-folder") << "blank" << "Images" << "empty.js" << false << "";
  QTest::newRow("folder over a file")
      << "folder" << "" << "main.js" << false
      << "There is already a file named \"main.js\" in the widget, so no folder of that name can be made.";
  QTest::newRow("folder over a folder") << "folder" << "" << "Images" << false << "";
  QTest::newRow("folder, widget moved away") << "folder" << "" << "newf" << true << "Error in createfolder";
}

void TestFileOps::addingNeverReplacesAnEntry() {
  QFETCH(QString, operation);
  QFETCH(QString, folder);
  QFETCH(QString, name);
  QFETCH(bool, bundleMoved);
  QFETCH(QString, message);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  const QByteArray original = Read(s.bundle + "/main.js");
  const QStringList images = Entries(s.bundle + "/Images");
  if (!folder.isEmpty()) s.chooseFolder(folder);
  if (bundleMoved) QVERIFY(QDir().rename(s.bundle, s.bundle + ".moved"));
  PromptSeen seen;
  AnswerPrompt(&seen, name);
  QTest::mouseClick(operation == "folder" ? BevelButton1(m) : BevelButton3(m), Qt::LeftButton);
  QVERIFY(seen.shown);

  QCOMPARE(env.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
  if (bundleMoved) {
    QVERIFY(!QFileInfo::exists(s.bundle));
    return;
  }
  QCOMPARE(Read(s.bundle + "/main.js"), original);
  const QString made = s.bundle + u'/' + (folder.isEmpty() ? QString() : folder + u'/') + name;
  if (name == "Images") {
    QVERIFY(QFileInfo(made).isDir());
    QCOMPARE(Entries(made), images);
  } else if (name != "main.js") {
    QVERIFY(operation == "folder" ? QFileInfo(made).isDir() : QFileInfo(made).isFile());
    if (operation == "blank") QCOMPARE(Read(made), QByteArray());
    QVERIFY(Rows(FileBox(m)).contains(name));
  }
}

void TestFileOps::addExistingFile_data() {
  QTest::addColumn<QString>("chosen");  // "" cancels the dialog
  QTest::addColumn<QList<DialogButton>>("answers");
  QTest::addColumn<int>("questions");
  QTest::addColumn<QByteArray>("result");  // main.js afterwards, or the new file
  QTest::newRow("new name is copied") << "outside/new.js" << QList<DialogButton>{} << 0 << QByteArray("new\n");
  QTest::newRow("the file itself") << "bundle/main.js" << QList<DialogButton>{} << 0 << QByteArray("original\n");
  QTest::newRow("same name, replace") << "outside/main.js" << QList<DialogButton>{DialogButton::Action} << 1
                                      << QByteArray("other\n");
  QTest::newRow("same name, cancel") << "outside/main.js" << QList<DialogButton>{DialogButton::Cancel} << 1
                                     << QByteArray("original\n");
  QTest::newRow("dialog cancelled") << "" << QList<DialogButton>{} << 0 << QByteArray("original\n");
  // A relative link would dangle in the widget, an absolute one point out of it.
  QTest::newRow("a link brings its file") << "outside/alias.js" << QList<DialogButton>{} << 0 << QByteArray("other\n");
}

void TestFileOps::addExistingFile() {
  QFETCH(QString, chosen);
  QFETCH(QList<DialogButton>, answers);
  QFETCH(int, questions);
  QFETCH(QByteArray, result);
  TestEnvironment env;
  env.writeFile(env.root() + "/outside/main.js", "other\n");
  env.writeFile(env.root() + "/outside/new.js", "new\n");
  QVERIFY(QFile::link("main.js", env.root() + "/outside/alias.js"));
  Session s(env);
  Main& m = *s.m;
  env.writeFile(s.bundle + "/main.js", "original\n");
  QString chosenPath = chosen;
  chosenPath.replace("outside/", env.root() + "/outside/").replace("bundle/", s.bundle + u'/');
  if (!chosen.isEmpty()) env.dialogs.fileAnswers << FolderItem(chosenPath);
  env.messages.answers = answers;

  QTest::mouseClick(BevelButton2(m), Qt::LeftButton);
  QCOMPARE(env.dialogs.openRequests.size(), 1);
  const platform::OpenDialogOptions& options = env.dialogs.openRequests.first();
  QCOMPARE(options.initialDirectory, s.bundle);
  QCOMPARE(options.promptText, QStringLiteral("Select the file to Add"));
  QCOMPARE(options.title, QStringLiteral("Add a file"));
  QVERIFY(options.nameFilters.isEmpty());
  QCOMPARE(env.messages.dialogs.size(), questions);
  if (questions) {
    QCOMPARE(env.messages.dialogs.first().actionButtonCaption, QStringLiteral("Replace"));
    // Nothing of the old file is kept: Return keeps it.
    QCOMPARE(env.messages.dialogs.first().defaultButton, DialogButton::Cancel);
  }
  const QString landed = s.bundle + u'/' + (chosen.isEmpty() ? QStringLiteral("main.js") : QFileInfo(chosen).fileName());
  QCOMPARE(Read(landed), result);
  QVERIFY(!QFileInfo(landed).isSymLink());
  QCOMPARE(Read(env.root() + "/outside/main.js"), QByteArray("other\n"));
  QVERIFY(Rows(FileBox(m)).contains(QFileInfo(landed).fileName()));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::deleteMovesToTheHomeTrash_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  QTest::newRow("file") << "style.css" << "Are you sure that you want to delete this file ?";
  QTest::newRow("folder") << "Images" << "Are you sure that you want to delete this folder ?";
}

void TestFileOps::deleteMovesToTheHomeTrash() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  TestEnvironment env;
  // No ~/.local/share yet, and the working folder is somewhere else.
  QVERIFY(!QFileInfo::exists(env.home() + "/.local/share"));
  const QString work = env.makeFolder(env.root() + "/work");
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(work);
  Session s(env);
  Main& m = *s.m;
  env.messages.answers << DialogButton::Action;
  s.click(name);
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QDir::setCurrent(oldCurrent);

  QCOMPARE(env.messages.dialogs.size(), 1);
  const platform::MessageDialogOptions& ask = env.messages.dialogs.first();
  QCOMPARE(ask.icon, 1);
  QCOMPARE(ask.actionButtonCaption, QStringLiteral("Delete"));
  QVERIFY(ask.cancelButtonVisible);
  // It goes to the Trash, so Delete may be what Return does.
  QCOMPARE(ask.defaultButton, DialogButton::Action);
  QCOMPARE(ask.message, message);
  QCOMPARE(ask.explanation, QStringLiteral("If you are not sure then hit cancel."));

  const QString trash = env.home() + "/.local/share/Trash";
  QVERIFY(!QFileInfo::exists(s.bundle + u'/' + name));
  QVERIFY(QFileInfo::exists(trash + "/files/" + name));
  QVERIFY(QFileInfo(trash + "/info/" + name + ".trashinfo").isFile());
  QVERIFY(Entries(work).isEmpty());
  QVERIFY(!Rows(FileBox(m)).contains(name));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::deleteAsksAndChecks() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  // Nothing selected: no question.
  FileBox(m)->SetListIndex(-1);
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QVERIFY(env.messages.dialogs.isEmpty());

  // Cancel keeps the file.
  s.click("main.js");
  env.messages.answers << DialogButton::Cancel;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QCOMPARE(env.messages.dialogs.size(), 1);
  QVERIFY(QFileInfo::exists(s.bundle + "/main.js"));

  // The open file deleted: its text and name stay, and Save writes it back.
  s.click("main.js");
  const QString text = Editfield1(m)->Text();
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QVERIFY(!QFileInfo::exists(s.bundle + "/main.js"));
  QCOMPARE(Editfield1(m)->Text(), text);
  QCOMPARE(FileNameText(m)->text(), QStringLiteral("main.js"));
  s.save();
  QCOMPARE(QString::fromUtf8(Read(s.bundle + "/main.js")), text);

  // An entry gone behind the program's back.
  s.click("style.css");
  QVERIFY(QFile::remove(s.bundle + "/style.css"));
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QCOMPARE(env.messages.messages, QStringList{"The file or folder does not exist"});
  QCOMPARE(env.messages.dialogs.size(), 2);
}

void TestFileOps::deleteStaysInsideTheBundle_data() {
  QTest::addColumn<QString>("folder");  // current folder, "" for the root
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("trashed");
  QTest::newRow("link to a file: the link goes") << "" << "linked.js" << true;
  QTest::newRow("link to a folder: the link goes") << "" << "Linked" << true;
  QTest::newRow("dangling link: the link goes") << "" << "ghost.js" << true;
  QTest::newRow("file behind a linked folder stays") << "Linked" << "target.js" << false;
}

void TestFileOps::deleteStaysInsideTheBundle() {
  QFETCH(QString, folder);
  QFETCH(QString, name);
  QFETCH(bool, trashed);
  TestEnvironment env;
  const QString outside = env.makeFolder(env.root() + "/outside");
  const QString target = env.writeFile(outside + "/target.js", "var secret;\n");
  const QString bundle = env.sandbox() + "/Demo.wdgt";
  env.makeFolder(bundle);
  QVERIFY(QFile::link(target, bundle + "/linked.js"));
  QVERIFY(QFile::link(outside, bundle + "/Linked"));
  QVERIFY(QFile::link(outside + "/ghost.js", bundle + "/ghost.js"));
  Session s(env);
  Main& m = *s.m;
  if (!folder.isEmpty()) s.chooseFolder(folder);
  s.click(name);
  QCOMPARE(FileBox(m)->ListIndex(), s.row(name));
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);

  // Whatever happens to the entry, nothing outside the bundle is touched.
  QCOMPARE(Read(target), QByteArray("var secret;\n"));
  QCOMPARE(Entries(outside), QStringList{"target.js"});
  const QString trash = env.home() + "/.local/share/Trash/files/";
  if (trashed) {
    QVERIFY(!QFileInfo(bundle + u'/' + name).exists() && !QFileInfo(bundle + u'/' + name).isSymLink());
    QVERIFY(QFileInfo(trash + name).isSymLink());
    QVERIFY(QFileInfo(env.home() + "/.local/share/Trash/info/" + name + ".trashinfo").isFile());
    // A second entry of that name gets a name of its own in the Trash.
    QVERIFY(QFile::link(target, bundle + u'/' + name));
    m.reloadFilePop();
    s.click(name);
    env.messages.answers << DialogButton::Action;
    QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
    QVERIFY(!QFileInfo(bundle + u'/' + name).isSymLink());
    QVERIFY(QFileInfo(trash + name).isSymLink());
    QVERIFY(QFileInfo(trash + name + ".2").isSymLink());
    QVERIFY(env.messages.messages.isEmpty());
  } else {
    QVERIFY(!QFileInfo::exists(trash + name));
    QCOMPARE(env.messages.messages,
             QStringList{"\"" + name + "\" lies in a linked folder outside the widget, so it cannot be deleted from here."});
  }
}

void TestFileOps::upAndAddFolderWorkFromTheRoot() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.chooseFolder("Images");
  PromptSeen seen;
  AnswerPrompt(&seen, "Scripts");
  QTest::mouseClick(BevelButton1(m), Qt::LeftButton);
  QVERIFY(QFileInfo(s.bundle + "/Scripts").isDir());
  QVERIFY(!QFileInfo::exists(s.bundle + "/Images/Scripts"));
  QVERIFY(FolderPop(m)->findText("Scripts") > 0);
  // The folder that was current stays current and listed.
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Images"));
  QCOMPARE(Rows(FileBox(m)), (QStringList{"notes.txt", "pic.png", "sub"}));

  s.chooseFolder("Images");
  QTest::mouseClick(UpBevel(m), Qt::LeftButton);
  QCOMPARE(FolderPop(m)->ListIndex(), 0);
  QVERIFY(Rows(FileBox(m)).contains("main.js"));

  // Cancelling after a confirmed name creates nothing.
  AnswerPrompt(&seen, QString());
  QTest::mouseClick(BevelButton1(m), Qt::LeftButton);
  AnswerPrompt(&seen, QString());
  QTest::mouseClick(BevelButton3(m), Qt::LeftButton);
  QCOMPARE(Entries(s.bundle), (QStringList{"Default.png", "Images", "Info.plist", "Scripts", "index.html",
                                           "main.js", "style.css"}));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::nothingLoadedCreatesNothing() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  QTest::mouseClick(BevelButton2(m), Qt::LeftButton);
  QVERIFY(env.dialogs.openRequests.isEmpty());
  PromptSeen seen;
  AnswerPrompt(&seen, "Folder");
  QTest::mouseClick(BevelButton1(m), Qt::LeftButton);
  AnswerPrompt(&seen, "file.txt");
  QTest::mouseClick(BevelButton3(m), Qt::LeftButton);
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QCOMPARE(env.messages.messages, (QStringList{"Error in createfolder", "Error in createfolder"}));
  QVERIFY(env.messages.dialogs.isEmpty());
  QVERIFY(!QFileInfo::exists(env.appFolder() + "/Folder"));
  QVERIFY(!QFileInfo::exists(env.appFolder() + "/file.txt"));
}

// The data home (and with it the user's Trash) lies on another disk than the
// widget: the file goes into the Trash of its own disk, or, when none can be
// used, stays where it is and the user is told.
void TestFileOps::deleteUsesTheTrashOfTheFilesOwnDisk_data() {
  QTest::addColumn<bool>("trashUsable");
  QTest::newRow("top folder trash") << true;
  QTest::newRow("no trash can be used") << false;
}

void TestFileOps::deleteUsesTheTrashOfTheFilesOwnDisk() {
  QFETCH(bool, trashUsable);
  TestEnvironment env;
  // The home folder (and the sandbox in it) on a disk of its own.
  const QByteArray home = QFile::encodeName(env.home());
  if (::mount("tmpfs", home.constData(), "tmpfs", 0, "size=8m") != 0)
    QSKIP("cannot mount a small file system here (needs root and mount rights)");
  struct Unmount {
    QByteArray at;
    ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
  } unmount{home};
  const QString data = env.makeFolder(env.root() + "/data");
  qputenv("XDG_DATA_HOME", QFile::encodeName(data));
  const QString ownTrash = env.home() + "/.Trash-" + QString::number(::getuid());
  if (!trashUsable) env.writeFile(ownTrash, "not a folder");
  Session s(env);
  Main& m = *s.m;
  s.click("style.css");
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  qunsetenv("XDG_DATA_HOME");

  QVERIFY(!QFileInfo::exists(data + "/Trash/files/style.css"));
  if (trashUsable) {
    QVERIFY(env.messages.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(s.bundle + "/style.css"));
    QCOMPARE(Read(ownTrash + "/files/style.css"), QByteArray("div { width: 1px; dim: 0 }\n"));
    const QByteArray info = Read(ownTrash + "/info/style.css.trashinfo");
    QVERIFY2(info.contains("\nPath=Library/Widgets_Sandbox/Demo.wdgt/style.css\n"), info.constData());
    QVERIFY(!Rows(FileBox(m)).contains("style.css"));
  } else {
    QCOMPARE(env.messages.messages,
             QStringList{"\"style.css\" could not be moved to the Trash, so it was not deleted: no Trash could be "
                         "used on the disk that holds it."});
    QVERIFY(QFileInfo(s.bundle + "/style.css").isFile());
  }
  m.close();
}

// The home folder, with the widget and the user's Trash, on a disk that
// cannot take the Trash's record of the file: the file stays, and the
// message says why.
void TestFileOps::deleteOnADiskThatCannotTakeIt_data() {
  QTest::addColumn<QString>("disk");
  QTest::addColumn<QString>("cause");
  QTest::newRow("full") << "full" << "the disk is full";
  QTest::newRow("read-only") << "read-only" << "the disk is read-only";
}

void TestFileOps::deleteOnADiskThatCannotTakeIt() {
  QFETCH(QString, disk);
  QFETCH(QString, cause);
  TestEnvironment env;
  SmallDisk home(env.home(), "1m");
  if (!home.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  Session s(env);
  Main& m = *s.m;
  s.click("style.css");
  if (disk == "full") home.fill();
  else QVERIFY(home.setReadOnly(true));
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);

  QCOMPARE(env.messages.messages,
           QStringList{"\"style.css\" could not be moved to the Trash, so it was not deleted: " + cause + "."});
  QVERIFY(QFileInfo(s.bundle + "/style.css").isFile());
  QVERIFY(Rows(FileBox(m)).contains("style.css"));
  m.close();
}

// A file stands where the user's Trash, or a folder of it, should be: the
// message names that Trash and what is wrong with it.
void TestFileOps::deleteWhenTheTrashCannotBeUsed_data() {
  QTest::addColumn<QString>("file");   // below the Trash, "" for the Trash itself
  QTest::addColumn<QString>("cause");  // %1 the Trash
  QTest::newRow("the Trash is a file") << "" << "the Trash \"%1\" is a file, not a folder";
  QTest::newRow("its files folder is a file") << "files" << "the Trash \"%1\" holds a file \"files\" where it needs a folder";
  QTest::newRow("its info folder is a file") << "info" << "the Trash \"%1\" holds a file \"info\" where it needs a folder";
}

void TestFileOps::deleteWhenTheTrashCannotBeUsed() {
  QFETCH(QString, file);
  QFETCH(QString, cause);
  TestEnvironment env;
  const QString trash = env.home() + "/.local/share/Trash";
  env.writeFile(file.isEmpty() ? trash : trash + u'/' + file, "not a folder");
  Session s(env);
  Main& m = *s.m;
  s.click("style.css");
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);

  QCOMPARE(env.messages.messages, QStringList{"\"style.css\" could not be moved to the Trash, so it was not deleted: " +
                                              cause.arg(trash) + "."});
  QVERIFY(QFileInfo(s.bundle + "/style.css").isFile());
  QVERIFY(Rows(FileBox(m)).contains("style.css"));
  m.close();
}

// File names that are not UTF-8 are listed and every operation works on
// their real bytes.
void TestFileOps::namesThatAreNotUtf8_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::newRow("latin-1 letter") << QByteArray("caf\xE9.js");
  QTest::newRow("stray continuation byte") << QByteArray("a\x80z.css");
  QTest::newRow("cut sequence") << QByteArray("x\xE2\x82.txt");
}

void TestFileOps::namesThatAreNotUtf8() {
  QFETCH(QByteArray, name);
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  const QByteArray raw = QFile::encodeName(s.bundle) + '/' + name;
  const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
  QVERIFY(fd >= 0 && ::write(fd, "var a;\n", 7) == 7);
  ::close(fd);
  m.reloadFilePop();
  QString shown;
  for (const QString& row : Rows(FileBox(m)))
    if (platform::EncodePath(row) == name) shown = row;
  QVERIFY2(!shown.isEmpty(), "the name is not listed");

  // Opened, edited and saved under its own bytes.
  s.open(shown);
  QCOMPARE(PagePanel1(m)->Value(), 0);
  QCOMPARE(Editfield1(m)->Text(), QStringLiteral("var a;\n"));
  Editfield1(m)->SetSelStart(0);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
  QApplication::sendEvent(Editfield1(m), &press);
  s.save();
  QVERIFY(env.messages.messages.isEmpty());
  QCOMPARE(platform::ReadRegularFile(platform::DecodePath(raw)), QByteArray("zvar a;\n"));
  // No second file under a mangled name.
  QCOMPARE(platform::ListFolderNames(s.bundle).size(), 7);

  // Deleted: into the Trash under the same bytes.
  s.click(shown);
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(DeleteButton(m), Qt::LeftButton);
  QVERIFY(env.messages.messages.isEmpty());
  struct stat st;
  QVERIFY(::lstat(raw.constData(), &st) != 0);
  const QByteArray trashed = QFile::encodeName(env.home()) + "/.local/share/Trash/files/" + name;
  QVERIFY(::lstat(trashed.constData(), &st) == 0);
  const QByteArray info = platform::ReadRegularFile(
      platform::DecodePath(QFile::encodeName(env.home()) + "/.local/share/Trash/info/" + name + ".trashinfo"));
  QVERIFY2(info.contains("/Demo.wdgt/" + name.toPercentEncoding() + '\n'), info.constData());
}

QTEST_MAIN(TestFileOps)
#include "tst_fileops.moc"
