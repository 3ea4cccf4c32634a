// The widget wizard window: its opening state, the page flow with the side
// editors and the property list, the three ways to create, hiding and
// closing, and the trip to the background maker; on the real window, driven
// by clicks and keys.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtTest>
#include <sys/stat.h>

#include "background/backgroundwin.h"
#include "editor/main_window.h"
#include "platform/windows.h"
#include "app/app.h"
#include "shell/commands.h"
#include "support/fixture.h"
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
    const QString support = QFileInfo(qEnvironmentVariable("PELLORA_TEST_DATA") + "/../../support").absoluteFilePath();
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
    QCOMPARE(app_->main().Widget.AbsolutePath(), env_->sandbox() + "/My Widget.wdgt");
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
