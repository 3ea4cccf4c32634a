// The file tree and the file operations of the main window, driven through
// the real window: clicks in the file tree, the add, delete and save buttons,
// the name prompt and the recorded dialogs.
#include <QApplication>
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
#include <functional>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "editor/widgetsaveaswin.h"
#include "platform/folderitem.h"
#include "platform/textfile.h"
#include "support/fixture.h"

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
bool ShownAsKeyword(const SyntaxColorField& field, const QString& word) {
  const int at = int(field.Text().indexOf(word));
  if (at < 0) return false;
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

  int row(const QString& name) const { return int(Rows(m->FileBox).indexOf(name)); }

  void click(const QString& name) {
    const int r = row(name);
    QVERIFY2(r >= 0, qPrintable(name));
    QTreeWidgetItem* item = m->FileBox->topLevelItem(r);
    m->FileBox->scrollToItem(item);
    QTest::mouseClick(m->FileBox->viewport(), Qt::LeftButton, {}, m->FileBox->visualItemRect(item).center());
  }

  // Opens an entry as the user does: a click to select it, one more to open.
  void open(const QString& name) {
    if (m->FileBox->ListIndex() != row(name)) click(name);
    click(name);
  }

  void chooseFolder(const QString& name) {
    for (int i = 0; i < m->FolderPop->ListCount(); ++i)
      if (m->FolderPop->List(i) == name) m->FolderPop->SetListIndex(i);
    QCOMPARE(m->FolderPop->Text(), name);
  }

  void typeInEditor(const QString& text) {
    m->Editfield1->setFocus();
    QTest::keyClicks(m->Editfield1, text);
  }

  void save() { QTest::mouseClick(m->SaveFileButton, Qt::LeftButton); }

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
  void textTheEncodingCannotStoreIsNotSaved();
  void saveWritesWhereAndWhatItShould();
  void typingShowsPleaseSave();
  void linksOutOfTheBundleAreRefused();
  void names_data();
  void names();
  void blankFileNeverReplacesAnEntry();
  void addExistingFile_data();
  void addExistingFile();
  void deleteMovesToTheHomeTrash_data();
  void deleteMovesToTheHomeTrash();
  void deleteAsksAndChecks();
  void deleteStaysInsideTheBundle_data();
  void deleteStaysInsideTheBundle();
  void upAndAddFolderWorkFromTheRoot();
  void nothingLoadedCreatesNothing();
  void removedBundleIsNotCreatedAgain();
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
  QVERIFY(m.Editfield1->keyword().isEmpty());
  m.SetSyntaxWords(1);
  m.SetSyntaxWords(kind);
  m.SetSyntaxWords(kind);
  QCOMPARE(m.Editfield1->keyword(), entries);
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
  m.FileNameText->setText("keep.txt");
  m.Editfield1->SetText("keep");
  m.RememberText->setVisible(true);
  m.FileBox->SetListIndex(-1);

  s.click(name);
  QCOMPARE(m.FileBox->ListIndex(), s.row(name));
  QCOMPARE(m.PagePanel1->Value(), 3);
  QCOMPARE(m.FileNameText->text(), QStringLiteral("keep.txt"));
  QVERIFY(!m.RememberText->isHidden());

  s.click(name);
  QCOMPARE(m.PagePanel1->Value(), page);
  QCOMPARE(m.FileNameText->text(), fileName);
  QCOMPARE(m.FolderPop->Text(), folder);
  QVERIFY(m.RememberText->isHidden());
  if (page == 0) {
    QCOMPARE(m.Editfield1->Text(), QString::fromUtf8(Read(s.bundle + u'/' + name)));
    QVERIFY(ShownAsKeyword(*m.Editfield1, keyword));
    QVERIFY(!ShownAsKeyword(*m.Editfield1, notKeyword));
  } else {
    QCOMPARE(m.Editfield1->Text(), QStringLiteral("keep"));
  }
  if (page == 1) QCOMPARE(m.Canvas1->Backdrop().size(), QSize(4, 4));
  if (name == QLatin1String("Images")) QCOMPARE(Rows(m.FileBox), (QStringList{"notes.txt", "pic.png", "sub"}));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::otherExtensionKeepsTheKeywordList() {
  TestEnvironment env;
  Session s(env);
  s.open("index.html");
  s.open("Info.plist");
  QCOMPARE(s.m->FileNameText->text(), QStringLiteral("Info.plist"));
  QVERIFY(ShownAsKeyword(*s.m->Editfield1, "tr"));
  QVERIFY(!ShownAsKeyword(*s.m->Editfield1, "dim"));
  s.open("main.js");
  s.open("Info.plist");
  QVERIFY(ShownAsKeyword(*s.m->Editfield1, "dim"));
  QVERIFY(!ShownAsKeyword(*s.m->Editfield1, "tr"));
}

void TestFileOps::folderWithoutRowKeepsTheCurrentFolder() {
  TestEnvironment env;
  Session s(env);
  s.open("Images");
  QCOMPARE(s.m->FolderPop->Text(), QStringLiteral("Images"));
  // "sub" lies below the first level and has no row of its own.
  s.open("sub");
  QCOMPARE(s.m->FolderPop->Text(), QStringLiteral("Images"));
  QCOMPARE(Rows(s.m->FileBox), (QStringList{"notes.txt", "pic.png", "sub"}));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::vanishedEntryOpensNothing() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.click("main.js");
  QVERIFY(QFile::remove(s.bundle + "/main.js"));
  s.click("main.js");
  QCOMPARE(m.PagePanel1->Value(), 3);
  QCOMPARE(m.FileNameText->text(), QString());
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
  m.FileNameText->setText("keep.txt");
  m.FileBox->SetListIndex(-1);
  QTreeWidgetItem* item = m.FileBox->topLevelItem(s.row(name));
  // Through the window, so that the events come as from the platform: press,
  // release, press, double click, release.
  const QPoint at = m.FileBox->viewport()->mapTo(&m, m.FileBox->visualItemRect(item).center());
  QTest::mouseDClick(m.windowHandle(), Qt::LeftButton, {}, at);
  QCOMPARE(m.FolderPop->Text(), current);
  QCOMPARE(m.FileNameText->text(), fileName);
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::notTextIsRefused_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  QTest::newRow("binary") << "tool.js" << "The file \"tool.js\" is not a text file, so it cannot be opened in the editor.";
  QTest::newRow("huge") << "huge.css" << "The file \"huge.css\" is too large to be opened in the editor.";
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
  }
  Session s(env);
  Main& m = *s.m;
  s.open("index.html");
  s.typeInEditor("x");
  const QString text = m.Editfield1->Text();
  const QStringList keywords = m.Editfield1->keyword();

  s.open(name);
  QCOMPARE(env.messages.messages, QStringList{message});
  QCOMPARE(m.PagePanel1->Value(), 0);
  QCOMPARE(m.FileNameText->text(), QStringLiteral("index.html"));
  QCOMPARE(m.Editfield1->Text(), text);
  QCOMPARE(m.Editfield1->keyword(), keywords);
  QVERIFY(!m.RememberText->isHidden());
  QVERIFY(m.Editfield1->document()->isModified());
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
  QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\r\n") << QByteArray("\xC3\xA9" "a\r\nb\r\nc\r\n");
  QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8" "b\n") << QByteArray("\xC3\xA9" "a\xE2\x80\xA8" "b\n");
  // Characters that the editor shows as a line end.
  QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9" "b\n") << QByteArray("\xC3\xA9" "a\nb\n");
  QTest::newRow("CR in an LF file") << QByteArray("a\nb\rc\n") << QByteArray("\xC3\xA9" "a\nb\nc\n");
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
  QTest::keyClick(s.m->Editfield1, Qt::Key_Backspace);
  s.save();
  // (A file without a final line end gets one once it has been edited.)
  const QByteArray tag = QTest::currentDataTag();
  if (tag == "no final line end") QCOMPARE(Read(path), bytes + '\n');
  else if (tag != "mixed line ends" && tag != "paragraph separator" && tag != "CR in an LF file")
    QCOMPARE(Read(path), bytes);

  // A typed character is stored in the file's own encoding and line ends.
  s.m->Editfield1->SetSelStart(0);
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
  QApplication::sendEvent(s.m->Editfield1, &press);
  s.save();
  QCOMPARE(Read(path), typed);
  // Saved again unchanged: what was written last.
  s.save();
  QCOMPARE(Read(path), typed);
  QVERIFY(s.m->RememberText->isHidden());
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::textTheEncodingCannotStoreIsNotSaved() {
  TestEnvironment env;
  Session s(env);
  const QString path = env.writeFile(s.bundle + "/old.js", "caf\xE9\n");
  s.m->reloadFilePop();
  s.open("old.js");
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xE2\x82\xAC"));
  QApplication::sendEvent(s.m->Editfield1, &press);
  s.save();
  QCOMPARE(Read(path), QByteArray("caf\xE9\n"));
  QCOMPARE(env.messages.messages.size(), 1);
  QVERIFY(env.messages.messages.first().startsWith("unable to save file"));
  QVERIFY(!s.m->RememberText->isHidden());
}

void TestFileOps::saveWritesWhereAndWhatItShould() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.open("main.js");
  const QByteArray original = Read(s.bundle + "/main.js");

  // A new name creates a new file; the open file stays as it was.
  m.FileNameText->setText("copy.js");
  s.save();
  QCOMPARE(Read(s.bundle + "/copy.js"), original);
  QVERIFY(Rows(m.FileBox).contains("copy.js"));

  // After a change of folder the file of that name goes into that folder.
  s.chooseFolder("Images");
  m.FileNameText->setText("notes.txt");
  s.typeInEditor("// ");
  s.save();
  QCOMPARE(Read(s.bundle + "/Images/notes.txt"), "// " + original);
  QCOMPARE(Read(s.bundle + "/main.js"), original);

  // The open file deleted behind the program's back is written back by Save.
  s.chooseFolder("Root Folder");
  m.FileNameText->setText("main.js");
  QVERIFY(QFile::remove(s.bundle + "/main.js"));
  s.save();
  QCOMPARE(Read(s.bundle + "/main.js"), "// " + original);

  // A folder of the name, or a folder that vanished, is not written over.
  m.FileNameText->setText("Images");
  s.save();
  QVERIFY(QFileInfo(s.bundle + "/Images").isDir());
  QCOMPARE(env.messages.messages, QStringList{"unable to save file"});
}

void TestFileOps::typingShowsPleaseSave() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.open("main.js");
  QVERIFY(m.RememberText->isHidden());
  // Changes made by code do not show it.
  m.Find("dim", "var", 1);
  QVERIFY(m.RememberText->isHidden());
  m.Editfield1->setFocus();
  QTest::keyClick(m.Editfield1, Qt::Key_Right);
  QVERIFY(!m.RememberText->isHidden());
  s.save();
  QVERIFY(m.RememberText->isHidden());
  QTest::keyClicks(m.Editfield1, "z");
  QVERIFY(!m.RememberText->isHidden());
  s.open("style.css");
  QVERIFY(m.RememberText->isHidden());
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
    m.FileNameText->setText(name);
    s.save();
  }
  QCOMPARE(env.messages.messages, QStringList(3, "unable to save file"));
  QVERIFY(QFileInfo(bundle + "/ghost.js").isSymLink());
  QVERIFY(QFileInfo(bundle + "/chain.js").isSymLink());

  // With the linked folder current nothing lands outside either.
  env.messages.messages.clear();
  s.chooseFolder("Linked");
  m.FileNameText->setText("new.js");
  s.save();
  PromptSeen seen;
  AnswerPrompt(&seen, "blank.txt");
  QTest::mouseClick(m.BevelButton3, Qt::LeftButton);
  env.dialogs.fileAnswers << FolderItem(source);
  QTest::mouseClick(m.BevelButton2, Qt::LeftButton);
  QCOMPARE(env.messages.messages,
           (QStringList{"unable to save file", "Error in createfolder", "Error in addfile"}));
  QCOMPARE(Entries(outside), QStringList{"target.js"});
}

void TestFileOps::names_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("refused");
  for (const char* op : {"folder", "blank", "save"}) {
    for (const char* bad : {".", "..", "a/b", "../escape", "/abs"})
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
    m.FileNameText->setText(name);
    s.save();
  } else {
    // An empty name is what the prompt gives when nothing is typed.
    AnswerPrompt(&seen, name);
    QTest::mouseClick(operation == "folder" ? m.BevelButton1 : m.BevelButton3, Qt::LeftButton);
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
             QStringList{"The name \"" + name + "\" cannot be used: a name may not be \".\" or \"..\" or hold a \"/\"."});
    QCOMPARE(Entries(s.bundle), inside);
  } else if (name.isEmpty()) {
    QVERIFY(env.messages.messages.isEmpty());
    QCOMPARE(Entries(s.bundle), inside);
  } else {
    QVERIFY(env.messages.messages.isEmpty());
    const QFileInfo made(s.bundle + u'/' + name);
    QVERIFY(operation == "folder" ? made.isDir() : made.isFile());
    QVERIFY(Rows(m.FileBox).contains(name));
  }
}

void TestFileOps::blankFileNeverReplacesAnEntry() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  const QByteArray original = Read(s.bundle + "/main.js");
  for (const QString name : {"main.js", "Images"}) {
    PromptSeen seen;
    AnswerPrompt(&seen, name);
    QTest::mouseClick(m.BevelButton3, Qt::LeftButton);
  }
  QCOMPARE(Read(s.bundle + "/main.js"), original);
  QVERIFY(QFileInfo(s.bundle + "/Images").isDir());
  QCOMPARE(env.messages.messages,
           (QStringList{"There is already a file or folder named \"main.js\" in this folder.",
                        "There is already a file or folder named \"Images\" in this folder."}));

  // A new name in a sub-folder gives an empty file there.
  s.chooseFolder("Images");
  PromptSeen seen;
  AnswerPrompt(&seen, "empty.js");
  QTest::mouseClick(m.BevelButton3, Qt::LeftButton);
  QCOMPARE(Read(s.bundle + "/Images/empty.js"), QByteArray());
  QVERIFY(Rows(m.FileBox).contains("empty.js"));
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

  QTest::mouseClick(m.BevelButton2, Qt::LeftButton);
  QCOMPARE(env.dialogs.openRequests.size(), 1);
  const platform::OpenDialogOptions& options = env.dialogs.openRequests.first();
  QCOMPARE(options.initialDirectory, s.bundle);
  QCOMPARE(options.promptText, QStringLiteral("Select the file to Add"));
  QCOMPARE(options.title, QStringLiteral("Add a file"));
  QVERIFY(options.nameFilters.isEmpty());
  QCOMPARE(env.messages.dialogs.size(), questions);
  if (questions) QCOMPARE(env.messages.dialogs.first().actionButtonCaption, QStringLiteral("Replace"));
  const QString landed = s.bundle + u'/' + (chosen.isEmpty() ? QStringLiteral("main.js") : QFileInfo(chosen).fileName());
  QCOMPARE(Read(landed), result);
  QVERIFY(!QFileInfo(landed).isSymLink());
  QCOMPARE(Read(env.root() + "/outside/main.js"), QByteArray("other\n"));
  QVERIFY(Rows(m.FileBox).contains(QFileInfo(landed).fileName()));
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
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
  QDir::setCurrent(oldCurrent);

  QCOMPARE(env.messages.dialogs.size(), 1);
  const platform::MessageDialogOptions& ask = env.messages.dialogs.first();
  QCOMPARE(ask.icon, 1);
  QCOMPARE(ask.actionButtonCaption, QStringLiteral("Delete"));
  QVERIFY(ask.cancelButtonVisible);
  QCOMPARE(ask.message, message);
  QCOMPARE(ask.explanation, QStringLiteral("If you are not sure then hit cancel."));

  const QString trash = env.home() + "/.local/share/Trash";
  QVERIFY(!QFileInfo::exists(s.bundle + u'/' + name));
  QVERIFY(QFileInfo::exists(trash + "/files/" + name));
  QVERIFY(QFileInfo(trash + "/info/" + name + ".trashinfo").isFile());
  QVERIFY(Entries(work).isEmpty());
  QVERIFY(!Rows(m.FileBox).contains(name));
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFileOps::deleteAsksAndChecks() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  // Nothing selected: no question.
  m.FileBox->SetListIndex(-1);
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
  QVERIFY(env.messages.dialogs.isEmpty());

  // Cancel keeps the file.
  s.click("main.js");
  env.messages.answers << DialogButton::Cancel;
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
  QCOMPARE(env.messages.dialogs.size(), 1);
  QVERIFY(QFileInfo::exists(s.bundle + "/main.js"));

  // The open file deleted: its text and name stay, and Save writes it back.
  s.click("main.js");
  const QString text = m.Editfield1->Text();
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
  QVERIFY(!QFileInfo::exists(s.bundle + "/main.js"));
  QCOMPARE(m.Editfield1->Text(), text);
  QCOMPARE(m.FileNameText->text(), QStringLiteral("main.js"));
  s.save();
  QCOMPARE(QString::fromUtf8(Read(s.bundle + "/main.js")), text);

  // An entry gone behind the program's back.
  s.click("style.css");
  QVERIFY(QFile::remove(s.bundle + "/style.css"));
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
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
  QCOMPARE(m.FileBox->ListIndex(), s.row(name));
  env.messages.answers << DialogButton::Action;
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);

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
    QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
    QVERIFY(!QFileInfo(bundle + u'/' + name).isSymLink());
    QVERIFY(QFileInfo(trash + name).isSymLink());
    QVERIFY(QFileInfo(trash + name + ".2").isSymLink());
    QVERIFY(env.messages.messages.isEmpty());
  } else {
    QVERIFY(!QFileInfo::exists(trash + name));
    QCOMPARE(env.messages.messages, QStringList{"Error in DeleteButton"});
  }
}

void TestFileOps::upAndAddFolderWorkFromTheRoot() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  s.chooseFolder("Images");
  PromptSeen seen;
  AnswerPrompt(&seen, "Scripts");
  QTest::mouseClick(m.BevelButton1, Qt::LeftButton);
  QVERIFY(QFileInfo(s.bundle + "/Scripts").isDir());
  QVERIFY(!QFileInfo::exists(s.bundle + "/Images/Scripts"));
  QVERIFY(m.FolderPop->findText("Scripts") > 0);
  // The folder that was current stays current and listed.
  QCOMPARE(m.FolderPop->Text(), QStringLiteral("Images"));
  QCOMPARE(Rows(m.FileBox), (QStringList{"notes.txt", "pic.png", "sub"}));

  s.chooseFolder("Images");
  QTest::mouseClick(m.UpBevel, Qt::LeftButton);
  QCOMPARE(m.FolderPop->ListIndex(), 0);
  QVERIFY(Rows(m.FileBox).contains("main.js"));

  // Cancelling after a confirmed name creates nothing.
  AnswerPrompt(&seen, QString());
  QTest::mouseClick(m.BevelButton1, Qt::LeftButton);
  AnswerPrompt(&seen, QString());
  QTest::mouseClick(m.BevelButton3, Qt::LeftButton);
  QCOMPARE(Entries(s.bundle), (QStringList{"Default.png", "Images", "Info.plist", "Scripts", "index.html",
                                           "main.js", "style.css"}));
  QVERIFY(env.messages.messages.isEmpty());
}

// The loaded bundle was moved away behind the editor's back: adding a folder
// must not quietly make a new, nearly empty bundle in its place.
void TestFileOps::removedBundleIsNotCreatedAgain() {
  TestEnvironment env;
  Session s(env);
  Main& m = *s.m;
  QVERIFY(QDir().rename(s.bundle, s.bundle + ".moved"));
  PromptSeen seen;
  AnswerPrompt(&seen, "newf");
  QTest::mouseClick(m.BevelButton1, Qt::LeftButton);
  QVERIFY(seen.shown);
  QCOMPARE(env.messages.messages, QStringList{"Error in createfolder"});
  QVERIFY(!QFileInfo::exists(s.bundle));
}

void TestFileOps::nothingLoadedCreatesNothing() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  QTest::mouseClick(m.BevelButton2, Qt::LeftButton);
  QVERIFY(env.dialogs.openRequests.isEmpty());
  PromptSeen seen;
  AnswerPrompt(&seen, "Folder");
  QTest::mouseClick(m.BevelButton1, Qt::LeftButton);
  AnswerPrompt(&seen, "file.txt");
  QTest::mouseClick(m.BevelButton3, Qt::LeftButton);
  QTest::mouseClick(m.DeleteButton, Qt::LeftButton);
  QCOMPARE(env.messages.messages, (QStringList{"Error in createfolder", "Error in createfolder"}));
  QVERIFY(env.messages.dialogs.isEmpty());
  QVERIFY(!QFileInfo::exists(env.appFolder() + "/Folder"));
  QVERIFY(!QFileInfo::exists(env.appFolder() + "/file.txt"));
}

QTEST_MAIN(TestFileOps)
#include "tst_fileops.moc"
