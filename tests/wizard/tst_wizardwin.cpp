// The widget wizard window: its opening state, the page flow with the side
// editors and the property list, the three ways to create, hiding and
// closing, and the trip to the background maker; on the real window, driven
// by clicks and keys.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "background/backgroundwin.h"
#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/commands.h"
#include "support/fixture.h"
#include "support/mainwindow.h"
#include "wizard/sections.h"
#include "wizard/startingtexts.h"
#include "wizard/widgetwizardwin.h"

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Leaves a text field as the user would, so its LostFocus runs.
void Leave(QWidget* field, QWidget* next) {
  field->setFocus();
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(field->window());
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(field, &out);
  next->setFocus();
}

void TypeInto(QPlainTextEdit* field, const QString& text) {
  field->moveCursor(QTextCursor::End);
  QTest::keyClicks(field, text);
}

// Types at the end of a line (counted from 0; -1 for the end of the text),
// "\n" pressing Return.
void TypeAfterLine(QPlainTextEdit* field, int line, const QString& text) {
  QTextCursor cursor(line < 0 ? field->document()->lastBlock() : field->document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::EndOfBlock);
  field->setTextCursor(cursor);
  const QStringList parts = text.split(u'\n');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, parts[i]);
  }
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Opens a file of the editor's file list as the user does.
void OpenInEditor(Main& m, const QString& name) {
  for (int row = 0; row < FileBox(m)->ListCount(); ++row) {
    if (FileBox(m)->Cell(row, 0) != name) continue;
    m.FileBox_CellClick(row, 0, 0, 0);
    if (FileBox(m)->ListIndex() == row) m.FileBox_CellClick(row, 0, 0, 0);
    return;
  }
  QFAIL(qPrintable(name + " is not listed"));
}

// Fills a file system until only the given number of pages is left.
bool LeaveFree(const QString& folder, int pages) {
  const QByteArray filler = QFile::encodeName(folder + "/filler");
  const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const QByteArray page(4096, 'f');
  off_t size = 0;
  while (::write(fd, page.constData(), size_t(page.size())) == page.size()) size += page.size();
  const bool full = errno == ENOSPC;
  const bool cut = ::ftruncate(fd, size > pages * 4096 ? size - pages * 4096 : 0) == 0;
  ::close(fd);
  return full && cut;
}

}  // namespace

class TestWizardWin : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;

  WidgetWizardWin& Wizard() {
    Run(Commands().ShowWidgetWizard);
    WidgetWizardWin* w = platform::ExistingInstance<WidgetWizardWin>();
    if (!w) qFatal("the wizard did not open");
    return *w;
  }
  void GoTo(WidgetWizardWin& w, int page) {
    while (w.TabPanel1->Value() < page - 1) Click(w.nextbutton);
  }

 private slots:
  void init() {
    env_ = std::make_unique<TestEnvironment>();
    // The support pictures the writer falls back on lie beside the program.
    const QString support = qEnvironmentVariable("PELLORA_SOURCE_DIR") + "/support";
    QVERIFY(!QDir(support).entryList(QDir::Files).isEmpty());
    QDir().mkpath(env_->appFolder() + "/support");
    for (const QString& name : QDir(support).entryList(QDir::Files))
      QFile::copy(support + "/" + name, env_->appFolder() + "/support/" + name);
    app_ = std::make_unique<RunningApp>();
  }
  void cleanup() {
    if (auto* w = platform::ExistingInstance<WidgetWizardWin>()) delete w;
    app_.reset();
    env_.reset();
  }

  void opensWithDerivedNamesAndHiddenControls() {
    WidgetWizardWin& w = Wizard();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Widget Wizard"));
    QCOMPARE(w.size(), QSize(578, 500));
    QCOMPARE(w.minimumSize(), QSize(578, 479));
    QCOMPARE(w.TabPanel1->Value(), 0);
    QCOMPARE(w.TabPanel1->count(), 12);
    QCOMPARE(w.nextbutton->text(), QStringLiteral("Next"));
    QCOMPARE(w.BundleIdentifiertext->Text(), QStringLiteral("com.myCompany.MyWidget"));
    QCOMPARE(w.BundleNameText->Text(), QStringLiteral("My Widget"));
    QCOMPARE(w.htmlpageNameText->Text(), QStringLiteral("MyWidget.html"));
    QCOMPARE(w.JSpageNameText->Text(), QStringLiteral("MyWidget.js"));
    QCOMPARE(w.CSSpageNameText->Text(), QStringLiteral("MyWidget.css"));
    QCOMPARE(w.model.WidgetName, QStringLiteral("GoodbyeWorld"));
    QVERIFY(w.EditField1->isReadOnly());
    QCOMPARE(w.fMainPLIST->toPlainText(), QStringLiteral(" "));
    // The hidden controls stay hidden on every page.
    for (int page = 0; page < 12; ++page) {
      w.TabPanel1->SetValue(page);
      for (QWidget* c : std::initializer_list<QWidget*>{w.RadioButton1, w.RadioButton2, w.RadioButton3,
                                                        w.fSupportFolder, w.PushButton7, w.fCssfile, w.PushButton8,
                                                        w.StaticTextX(28), w.StaticTextX(29)})
        QVERIFY2(!c->isVisible(), qPrintable(c->objectName()));
    }
    QVERIFY(w.RadioButton1->isChecked());
  }

  void nextAndBackWalkTheTwelvePages() {
    WidgetWizardWin& w = Wizard();
    Click(w.Backbutton);  // on page 1: nothing at all
    QCOMPARE(w.TabPanel1->Value(), 0);
    for (int v = 1; v <= 11; ++v) {
      Click(w.nextbutton);
      QCOMPARE(w.TabPanel1->Value(), v);
      QCOMPARE(w.nextbutton->text(), v == 11 ? QStringLiteral("Create") : QStringLiteral("Next"));
    }
    for (int v = 10; v >= 0; --v) {
      Click(w.Backbutton);
      QCOMPARE(w.TabPanel1->Value(), v);
      QCOMPARE(w.nextbutton->text(), QStringLiteral("Next"));
    }
    // Return presses Next.
    QTest::keyClick(&w, Qt::Key_Return);
    QCOMPARE(w.TabPanel1->Value(), 1);
  }

  void sidesFollowTheMainHtml() {
    WidgetWizardWin& w = Wizard();
    GoTo(w, 5);
    TypeInto(w.FrontHTMLField, "<p>front edit</p>");
    Click(w.nextbutton);  // leaves page 5 forwards
    QVERIFY(w.model.fMainHTML.contains("<p>front edit</p>"));
    TypeInto(w.BackHTMLField, "<p>back edit</p>");
    Click(w.Backbutton);  // leaves page 6 backwards
    QVERIFY(w.model.fMainHTML.contains("<p>back edit</p>"));
    TypeInto(w.FrontHTMLField, "<p>second</p>");
    Click(w.Backbutton);  // leaves page 5 backwards
    QVERIFY(w.model.fMainHTML.contains("<p>second</p>"));
    // Each marker is still there once, in order, and the edits sit inside their sides.
    QString front, back;
    QVERIFY(wizard::GetSection(w.model.fMainHTML, wizard::Side::Front, &front));
    QVERIFY(wizard::GetSection(w.model.fMainHTML, wizard::Side::Back, &back));
    QVERIFY(front.contains("front edit") && front.contains("second") && !front.contains("back edit"));
    QVERIFY(back.contains("back edit"));
    // The page's field shows the same once its page is shown.
    GoTo(w, 12);
    QCOMPARE(w.fMainHTML->toPlainText(), QString(w.model.fMainHTML).replace('\r', '\n'));
    // Untouched lines keep their carriage returns.
    QVERIFY(!w.model.fMainJS.contains(QLatin1Char('\n')));
    QCOMPARE(w.model.fMainJS, wizard::StartingJs());
  }

  void propertyListIsFilledOnceAndKeptWhenEdited() {
    WidgetWizardWin& w = Wizard();
    GoTo(w, 9);
    const QString generated = w.model.fMainPLIST;
    QVERIFY(generated.startsWith("<?xml"));
    QCOMPARE(w.fMainPLIST->toPlainText(), generated);
    w.fMainPLIST->setPlainText("<plist>mine</plist>");
    Click(w.Backbutton);  // leaving page 9 backwards fills only a blank list
    QCOMPARE(w.model.fMainPLIST, QStringLiteral("<plist>mine</plist>"));
    w.fDisplayName->setFocus();
    Click(w.nextbutton);
    QCOMPARE(w.fMainPLIST->toPlainText(), QStringLiteral("<plist>mine</plist>"));
    // Blanks only count as empty.
    w.fMainPLIST->setPlainText("  \n ");
    Click(w.Backbutton);
    QCOMPARE(w.model.fMainPLIST, generated);
  }

  void createBasicWritesTheBundleAndHides() {
    WidgetWizardWin& w = Wizard();
    GoTo(w, 4);
    Click(w.PushButton4);
    const QString bundle = env_->userWidgets() + "/My Widget.wdgt";
    QVERIFY2(QFileInfo(bundle + "/MyWidget.html").isFile(), qPrintable(env_->messages.messages.join("|")));
    const QByteArray html = Read(bundle + "/MyWidget.html");
    QVERIFY(html.contains(wizard::StartingFront().toUtf8()));
    QVERIFY(html.contains("MyWidget.css") && html.contains("MyWidget.js") && !html.contains("GoodbyeWorld"));
    QVERIFY(QFileInfo(bundle + "/MyWidget.css").isFile());
    QVERIFY(QFileInfo(bundle + "/Info.plist").isFile());
    // Handed to the editor: the sandbox copy is the widget being edited.
    QCOMPARE(app_->main().Widget().AbsolutePath(), env_->sandbox() + "/My Widget.wdgt");
    QVERIFY(env_->messages.messages.isEmpty());
    // Hidden, not closed: the next Show brings back the same page and fields.
    QVERIFY(!w.isVisible());
    QPointer<WidgetWizardWin> before(&w);
    w.fDisplayName->setText("Kept");
    WidgetWizardWin& again = Wizard();
    QCOMPARE(&again, before.data());
    QCOMPARE(again.TabPanel1->Value(), 3);
    QCOMPARE(again.fDisplayName->text(), QStringLiteral("Kept"));
  }

  // A new widget is written into the widget folder and loaded from there,
  // so the editor knows the installed copy as its own: saving edits of it
  // asks nothing and fills no Trash.
  void newWidgetSavesUnasked() {
    Main& m = app_->main();
    WidgetWizardWin& w = Wizard();
    GoTo(w, 4);
    w.fDisplayName->setText("Fresh");
    Click(w.PushButton4);
    const QString installed = env_->userWidgets() + "/Fresh.wdgt";
    const QString copy = env_->sandbox() + "/Fresh.wdgt";
    QCOMPARE(m.Widget().AbsolutePath(), copy);
    env_->opener.files.clear();
    for (const char* mark : {"/*FIRST*/", "/*SECOND*/"}) {
      OpenInEditor(m, "Fresh.js");
      Editfield1(m)->moveCursor(QTextCursor::Start);
      QTest::keyClicks(Editfield1(m), mark);
      Click(SaveFileButton(m));
      if (QByteArray(mark) == "/*FIRST*/") m.SaveWidget();
      else m.BuildAndPreview();
      QCOMPARE(env_->messages.dialogs.size(), 0);
      QCOMPARE(env_->messages.messages, QStringList());
      QVERIFY(Read(installed + "/Fresh.js").startsWith(mark));
    }
    QCOMPARE(env_->opener.files, QStringList{installed + "/Fresh.html"});
    QCOMPARE(Entries(env_->home() + "/.local/share/Trash/files"), QStringList());
  }

  void closeStartsOver() {
    WidgetWizardWin& w = Wizard();
    GoTo(w, 4);
    w.fDisplayName->setText("Other");
    Click(w.PushButton1);
    QTRY_VERIFY(!platform::ExistingInstance<WidgetWizardWin>());
    WidgetWizardWin& fresh = Wizard();
    QCOMPARE(fresh.TabPanel1->Value(), 0);
    QCOMPARE(fresh.fDisplayName->text(), QStringLiteral("My Widget"));
    QCOMPARE(fresh.model.WidgetName, QStringLiteral("GoodbyeWorld"));
  }

  void lastPageCreatesAndCloses() {
    WidgetWizardWin& w = Wizard();
    w.fDisplayName->setText("Last Page");
    GoTo(w, 12);
    QCOMPARE(w.nextbutton->text(), QStringLiteral("Create"));
    Click(w.nextbutton);
    QVERIFY(QFileInfo(env_->userWidgets() + "/Last Page.wdgt/LastPage.js").isFile());
    QTRY_VERIFY(!platform::ExistingInstance<WidgetWizardWin>());
  }

  void failedCreateKeepsTheWizardOpen() {
    if (::geteuid() == 0) {
      // Root writes into a read-only folder: a file in the widget folder's place fails for everyone.
      QDir().mkpath(env_->home() + "/Library");
      env_->writeFile(env_->userWidgets(), "not a folder");
    } else {
      QDir().mkpath(env_->userWidgets());
      ::chmod(QFile::encodeName(env_->userWidgets()).constData(), 0555);
    }
    WidgetWizardWin& w = Wizard();
    GoTo(w, 12);
    w.fMainJS->setPlainText("// typed by the user");
    Click(w.nextbutton);
    QVERIFY(!env_->messages.messages.isEmpty());
    QVERIFY(platform::ExistingInstance<WidgetWizardWin>());
    QCOMPARE(w.TabPanel1->Value(), 11);
    QCOMPARE(w.fMainJS->toPlainText(), QStringLiteral("// typed by the user"));
    GoTo(w, 4);
    w.TabPanel1->SetValue(3);
    Click(w.PushButton4);
    QVERIFY(w.isVisible());
    ::chmod(QFile::encodeName(env_->userWidgets()).constData(), 0755);
  }

  void renamesTouchOnlyTheLinkStems_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("W") << "W";
    QTest::newRow("Front") << "Front";
    QTest::newRow("back") << "back";
    QTest::newRow("Done") << "Done";
    QTest::newRow("blanks") << "  Our  Widget ";
  }
  void renamesTouchOnlyTheLinkStems() {
    QFETCH(QString, name);
    WidgetWizardWin& w = Wizard();
    GoTo(w, 4);
    const QString before = w.model.fMainHTML;
    for (const QString& step : {name, QStringLiteral("Front"), name}) {
      w.fDisplayName->setText(step);
      Leave(w.fDisplayName, w.CompanyText);
    }
    const QString stem = QString(name).remove(' ');
    QString expected = before;
    expected.replace("GoodbyeWorld.css", stem + ".css").replace("GoodbyeWorld.js", stem + ".js");
    QCOMPARE(w.model.fMainHTML, expected);
    QCOMPARE(w.model.WidgetName, stem);
    for (const QString& marker : {wizard::kFrontStart, wizard::kFrontEnd, wizard::kBackStart, wizard::kBackEnd})
      QCOMPARE(w.model.fMainHTML.count(marker), 1);
  }

  void backgroundMakerFillsBothImageFields() {
    int runs = 0;
    Commands().ShowBackgroundMakerForWizard = [&runs] { ++runs; };
    WidgetWizardWin& w = Wizard();
    GoTo(w, 7);
    Click(w.PushButton10);
    QCOMPARE(runs, 1);
    QCOMPARE(w.fDefaultBackground->text(), env_->appFolder() + "/support/Default.png");
    QCOMPARE(w.fDefaultBackground1->text(), env_->appFolder() + "/support/Default_back.png");
    Commands().ShowBackgroundMakerForWizard = nullptr;
  }

  void realMakerReturnsToTheWizard_data() {
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("Return button") << true;
    QTest::newRow("Ctrl+W") << false;
  }
  void realMakerReturnsToTheWizard() {
    // The maker runs modal with its export button captioned "Return"; either
    // way it ends, the wizard takes the two support paths and goes on.
    QFETCH(bool, byReturn);
    WidgetWizardWin& w = Wizard();
    GoTo(w, 7);
    QString caption;
    WhenModal([&caption, byReturn](QWidget* modal) {
      auto* maker = qobject_cast<BackGroundWin*>(modal);
      if (!maker) return;
      caption = maker->ExportPNGButton->text();
      if (byReturn) QTest::mouseClick(maker->ExportPNGButton, Qt::LeftButton);
      else QTest::keyClick(maker, Qt::Key_W, Qt::ControlModifier);
    });
    Click(w.PushButton10);
    QCOMPARE(caption, QStringLiteral("Return"));
    QTRY_VERIFY(!platform::ExistingInstance<BackGroundWin>());
    QCOMPARE(w.fDefaultBackground->text(), env_->appFolder() + "/support/Default.png");
    QCOMPARE(w.fDefaultBackground1->text(), env_->appFolder() + "/support/Default_back.png");
    if (byReturn) QVERIFY(QFileInfo(env_->appFolder() + "/support/Default.png").isFile());
    QVERIFY(w.isVisible());
  }

  void choosersSetTheirFieldOrKeepIt() {
    WidgetWizardWin& w = Wizard();
    GoTo(w, 7);
    const QString icon = env_->writeFile(env_->root() + "/pick/Icon.png", "x");
    env_->dialogs.fileAnswers = {platform::FolderItem(icon)};
    Click(w.PushButton2);
    QCOMPARE(w.fDefaultIcon->text(), icon);
    QCOMPARE(env_->dialogs.openRequests.last().title, QStringLiteral("Select a icon file called Icon.png (png)"));
    QCOMPARE(env_->dialogs.openRequests.last().initialDirectory, env_->appFolder());
    Click(w.PushButton6);  // cancelled
    QCOMPARE(w.fDefaultBackground->text(), QStringLiteral("none selected"));
    QCOMPARE(env_->dialogs.openRequests.last().title,
             QStringLiteral("Select a front side background file called Default.png (png)"));
  }

  // A disk too full for the bundle: the message says so, nothing
  // half-written appears, neither in the widget folder nor in the sandbox,
  // and the wizard keeps what the user typed.
  void fullDiskWritesNothing_data() {
    QTest::addColumn<int>("freePages");
    QTest::addColumn<bool>("smallImages");
    QTest::newRow("no room for the images") << 0 << false;
    QTest::newRow("room for the images, not for the texts") << 3 << true;
  }
  void fullDiskWritesNothing() {
    QFETCH(int, freePages);
    QFETCH(bool, smallImages);
    app_.reset();
    // The home folder, with the widget folder and the sandbox, on a small disk of its own.
    const QByteArray home = QFile::encodeName(env_->home());
    if (::mount("tmpfs", home.constData(), "tmpfs", 0, "size=512k") != 0)
      QSKIP("cannot mount a small file system here (needs root and mount rights)");
    struct Unmount {
      QByteArray at;
      ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{home};
    app_ = std::make_unique<RunningApp>();
    WidgetWizardWin& w = Wizard();
    GoTo(w, 7);
    if (smallImages) {
      w.fDefaultBackground->setText(env_->writeFile(env_->root() + "/pick/front.png", "front"));
      w.fDefaultBackground1->setText(env_->writeFile(env_->root() + "/pick/back.png", "back"));
      w.fDefaultIcon->setText(env_->writeFile(env_->root() + "/pick/icon.png", "icon"));
    }
    GoTo(w, 12);
    w.fMainJS->setPlainText("// typed by the user");
    w.fDisplayName->setText("Full Disk");
    QVERIFY(LeaveFree(env_->home(), freePages));
    Click(w.nextbutton);

    QCOMPARE(env_->messages.messages, QStringList{"Error in create new widget: the disk is full"});
    QVERIFY(platform::ExistingInstance<WidgetWizardWin>());
    QVERIFY(w.isVisible());
    QCOMPARE(w.fMainJS->toPlainText(), QStringLiteral("// typed by the user"));
    QCOMPARE(w.fDisplayName->text(), QStringLiteral("Full Disk"));
    QCOMPARE(Entries(env_->userWidgets()), QStringList());
    QCOMPARE(Entries(env_->sandbox()), QStringList());
    QVERIFY(app_->main().Widget().IsNil());
    QCOMPARE(env_->opener.files, QStringList());
    delete &w;
    app_.reset();
  }

  // Replacing a bundle whose copy in the editor holds unsaved edits: the
  // editor asks first, as on quitting, while the old copy is still there.
  void replacingAnEditedBundleAsksFirst_data() {
    QTest::addColumn<platform::DialogButton>("answer");
    QTest::newRow("save") << platform::DialogButton::Action;
    QTest::newRow("don't save") << platform::DialogButton::AlternateAction;
    QTest::newRow("cancel") << platform::DialogButton::Cancel;
  }
  void replacingAnEditedBundleAsksFirst() {
    QFETCH(platform::DialogButton, answer);
    Main& m = app_->main();
    WidgetWizardWin& w = Wizard();
    GoTo(w, 4);
    w.fDisplayName->setText("Edit Me");
    Click(w.PushButton4);
    const QString installed = env_->userWidgets() + "/Edit Me.wdgt";
    const QString copy = env_->sandbox() + "/Edit Me.wdgt";
    QCOMPARE(m.Widget().AbsolutePath(), copy);
    OpenInEditor(m, "EditMe.js");
    const QByteArray original = Read(copy + "/EditMe.js");
    Editfield1(m)->moveCursor(QTextCursor::Start);
    QTest::keyClicks(Editfield1(m), "edited ");
    QVERIFY(Editfield1(m)->document()->isModified());
    const QString edited = Editfield1(m)->Text();

    env_->messages.answers << platform::DialogButton::Action << answer;  // Replace, then the editor's question
    Wizard();
    Click(w.PushButton4);

    QCOMPARE(env_->messages.dialogs.size(), 2);
    QCOMPARE(env_->messages.dialogs[0].actionButtonCaption, QStringLiteral("Replace"));
    QCOMPARE(env_->messages.dialogs[1].message, QStringLiteral("Do you want to save the changes you made to \"EditMe.js\"?"));
    QCOMPARE(env_->messages.dialogs[1].alternateActionButtonCaption, QStringLiteral("Don't Save"));
    QCOMPARE(env_->messages.messages, QStringList());
    const QString trash = env_->home() + "/.local/share/Trash/files";
    QStringList trashedScripts;
    for (const QString& name : Entries(trash)) trashedScripts << Read(trash + "/" + name + "/EditMe.js");

    if (answer == platform::DialogButton::Cancel) {
      // Nothing happened: both old copies where they were, the edit still in the editor.
      QCOMPARE(Entries(trash), QStringList());
      QCOMPARE(Entries(env_->userWidgets()), QStringList{"Edit Me.wdgt"});
      QCOMPARE(Read(copy + "/EditMe.js"), original);
      QCOMPARE(m.Widget().AbsolutePath(), copy);
      QCOMPARE(Editfield1(m)->Text(), edited);
      QVERIFY(Editfield1(m)->document()->isModified());
      QVERIFY(w.isVisible());
      return;
    }
    // Both old copies went to the Trash, the sandbox's with the edit saved
    // into it when Save was chosen; the new bundle is the one being edited.
    QCOMPARE(trashedScripts.size(), 2);
    // (The editor ends a saved text with a line end of its own.)
    const QString savedEdit = QString::fromUtf8("edited " + original);
    QCOMPARE(trashedScripts.filter(QRegularExpression("^" + QRegularExpression::escape(savedEdit))).size(),
             answer == platform::DialogButton::Action ? 1 : 0);
    QCOMPARE(trashedScripts.count(QString::fromUtf8(original)), answer == platform::DialogButton::Action ? 1 : 2);
    QCOMPARE(Read(installed + "/EditMe.js"), original);
    QCOMPARE(Read(copy + "/EditMe.js"), original);
    QCOMPARE(m.Widget().AbsolutePath(), copy);
    QVERIFY(!Editfield1(m)->document()->isModified());
    QVERIFY(!w.isVisible());
  }

  // A create refused for its name leaves nothing behind that the next
  // create would use: the property list follows the name that was written.
  void refusedNameLeavesThePropertyListBlank_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("create basic") << 4;
    QTest::newRow("create intermediate") << 8;
  }
  void refusedNameLeavesThePropertyListBlank() {
    QFETCH(int, page);
    WidgetWizardWin& w = Wizard();
    GoTo(w, page);
    QPushButton* create = page == 4 ? w.PushButton4 : w.PushButton5;
    w.fDisplayName->setText("a/b");
    Click(create);
    QCOMPARE(env_->messages.messages.size(), 1);
    QVERIFY(w.isVisible());
    QCOMPARE(w.model.fMainPLIST, QStringLiteral(" "));
    QCOMPARE(Entries(env_->userWidgets()), QStringList());
    w.fDisplayName->setText("Fixed Later");
    Click(create);
    const QByteArray plist = Read(env_->userWidgets() + "/Fixed Later.wdgt/Info.plist");
    QVERIFY2(!plist.contains("a/b"), plist.constData());
    QVERIFY(plist.contains("<string>Fixed Later</string>"));
    QVERIFY(plist.contains("<string>com.myCompany.FixedLater</string>"));
    QVERIFY(plist.contains("<string>FixedLater.html</string>"));
  }

  // What the user typed into a big field is written as it stands: the lines
  // that were there keep their own line ends, and a line typed anew ends as
  // the text's other lines do.
  void editedFieldsKeepTheirLineEnds_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("afterLine");
    QTest::addColumn<QString>("typed");  // "\n" is Return
    QTest::addColumn<QString>("file");
    QTest::newRow("property list, appended") << 9 << -1 << "<!-- mine -->" << "Info.plist";
    QTest::newRow("property list, line inserted") << 9 << 3 << "\n<!-- mine -->" << "Info.plist";
    QTest::newRow("property list, line split") << 9 << 0 << "\n" << "Info.plist";
    QTest::newRow("script, line added") << 10 << 1 << "\n// mine" << "Typed.js";
    QTest::newRow("style sheet, appended") << 11 << -1 << "\np {}" << "Typed.css";
  }
  void editedFieldsKeepTheirLineEnds() {
    QFETCH(int, page);
    QFETCH(int, afterLine);
    QFETCH(QString, typed);
    QFETCH(QString, file);
    WidgetWizardWin& w = Wizard();
    GoTo(w, 4);
    w.fDisplayName->setText("Typed");
    Leave(w.fDisplayName, w.CompanyText);
    GoTo(w, page);
    QPlainTextEdit* field = page == 9 ? w.fMainPLIST : page == 10 ? w.fMainJS : w.fMainCSS;
    const QString before = page == 9 ? w.model.fMainPLIST : page == 10 ? w.model.fMainJS : w.model.fMainCSS;
    // Where the typing lands, and the text's own line end.
    qsizetype at = before.size();
    if (afterLine >= 0) {
      at = 0;
      for (int line = 0; line <= afterLine; ++line) {
        at = before.indexOf(QRegularExpression("\r\n|\r|\n"), at);
        if (line < afterLine) at += before.at(at) == '\r' && before.mid(at, 2) == "\r\n" ? 2 : 1;
      }
    }
    const QString ownEnd = before.contains("\r") ? "\r" : "\n";
    QString expected = before;
    expected.insert(at, QString(typed).replace("\n", ownEnd));
    TypeAfterLine(field, afterLine, typed);
    GoTo(w, 12);
    Click(w.nextbutton);
    QCOMPARE(QString::fromUtf8(Read(env_->userWidgets() + "/Typed.wdgt/" + file)), expected);
  }

  void menuAndToolbarOpenTheWizard() {
    app_->main().TCWinWizButton_Action();
    QVERIFY(platform::ExistingInstance<WidgetWizardWin>());
    delete platform::ExistingInstance<WidgetWizardWin>();
    QVERIFY(app_->app().MenuHandler("FileWidgetWizard"));
    app_->app().MenuHandler("FileWidgetWizard")();
    QVERIFY(platform::ExistingInstance<WidgetWizardWin>());
    QVERIFY(platform::ExistingInstance<WidgetWizardWin>()->isVisible());
  }
};

QTEST_MAIN(TestWizardWin)
#include "tst_wizardwin.moc"
