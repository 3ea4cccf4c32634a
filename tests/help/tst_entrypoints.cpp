// Every way into the help window, the About box and the setup assistant: the
// Help menu's items, the handler names no item bears, and the toolbar's Help.
#include <QtTest>

#include "editor/main_window.h"
#include "help/about.h"
#include "help/assistant.h"
#include "help/helpwin.h"
#include "platform/errors.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

namespace {

// Deletes whichever of the three windows exists. It uses ExistingInstance rather than Instance, so
// it never builds a window only to destroy it.
void CloseOurWindows() {
  delete platform::ExistingInstance<HelpWin>();
  delete platform::ExistingInstance<About>();
  delete platform::ExistingInstance<Assistant>();
}

// Which of the three windows exist and are shown.
QString Shown() {
  // Names are added in a fixed order, so two shown windows would read "help,about" and none reads
  // as an empty string. The tests compare against a single name to show that the other windows
  // stay hidden.
  QStringList shown;
  if (HelpWin* w = platform::ExistingInstance<HelpWin>(); w && w->isVisible()) shown << "help";
  if (About* w = platform::ExistingInstance<About>(); w && w->isVisible()) shown << "about";
  if (Assistant* w = platform::ExistingInstance<Assistant>(); w && w->isVisible()) shown << "assistant";
  return shown.join(',');
}

}  // namespace

// The slots share one running app, and cleanup deletes the windows after every slot. Slots run in
// the order they are declared, so noneIsBuiltAtStartUp must stay first to see the app as start-up
// left it.
class EntryPointsTest : public QObject {
  Q_OBJECT
 private slots:
  // The environment is made before the app and destroyed after it. cleanupTestCase deletes the
  // windows before the app goes.
  void initTestCase() {
    env_ = std::make_unique<TestEnvironment>();
    app_ = std::make_unique<RunningApp>();
  }
  void cleanupTestCase() {
    CloseOurWindows();
    app_.reset();
    env_.reset();
  }
  void cleanup() { CloseOurWindows(); }

  void noneIsBuiltAtStartUp();
  void menuItems_data();
  void menuItems();
  void setupAssistantHandler();
  void toolbarHelp();
  void toolbarHelpHandler();
  void helpShortcut();
  void toolbarHelpFailureIsReported();
  void hiddenHelpComesBackAsItWas();

 private:
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
};

void EntryPointsTest::noneIsBuiltAtStartUp() {
  // Runs first: start-up built none of them; they cost nothing until asked for.
  QVERIFY(!platform::ExistingInstance<HelpWin>());
  QVERIFY(!platform::ExistingInstance<About>());
  QVERIFY(!platform::ExistingInstance<Assistant>());
}

void EntryPointsTest::menuItems_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("window");
  // Each row pairs the row label with the handler name the item carries and the one window
  // choosing it should show.
  QTest::newRow("Help") << "HelpBuiltinHelp" << "help";
  QTest::newRow("About Pellora...") << "AppleAbout" << "about";
}

void EntryPointsTest::menuItems() {
  QFETCH(QString, item);
  QFETCH(QString, window);
  MenuItem* entry = MenuInstance()->FindItem(item);
  QVERIFY(entry);
  QVERIFY(entry->Enabled());
  // This goes through the menu item's action. The MenuHandler call below goes straight to the
  // bound handler; both paths must end with the same single window.
  entry->Action()->trigger();
  QCOMPARE(Shown(), window);
  // The handler returns false and, chosen again, keeps the one window.
  QCOMPARE(app_->app().MenuHandler(item)(), false);
  QCOMPARE(Shown(), window);
  // env_ lives for the whole test case, so a message from any earlier step in this slot would
  // still show here.
  QVERIFY(env_->messages.messages.isEmpty());
}

void EntryPointsTest::setupAssistantHandler() {
  // No menu item bears the name; only the bound handler reaches the window.
  QVERIFY(!MenuInstance()->FindItem("HelpSetupAssistant"));
  const auto handler = app_->app().MenuHandler("HelpSetupAssistant");
  // An empty std::function would fail this check, so the handler has to be bound even though no
  // item carries its name.
  QVERIFY(handler);
  QCOMPARE(handler(), false);
  QCOMPARE(Shown(), QStringLiteral("assistant"));
  // The assistant opens on its first step, whose label reads "1".
  QCOMPARE(platform::ExistingInstance<Assistant>()->CurrentStep->Text(), QStringLiteral("1"));
}

void EntryPointsTest::toolbarHelp() {
  Main& main = app_->main();
  QTest::mouseClick(TCHelpButton(main), Qt::LeftButton);
  QCOMPARE(Shown(), QStringLiteral("help"));
  QVERIFY(env_->messages.messages.isEmpty());
}

void EntryPointsTest::toolbarHelpHandler() {
  Main& main = app_->main();
  QVERIFY(!MenuInstance()->FindItem("ToolbarHelp"));
  // ToolbarHelp is a handler of the main window itself. It is neither a menu item nor an entry in
  // the app's handler table, which the next check shows.
  QVERIFY(HasMenuHandler(&main, "ToolbarHelp"));
  QVERIFY(!app_->app().MenuHandler("ToolbarHelp"));
  QCOMPARE(main._ToolbarHelp_Action(), false);
  QCOMPARE(Shown(), QStringLiteral("help"));
}

void EntryPointsTest::helpShortcut() {
  Main& main = app_->main();
  main.show();
  main.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main));
  // The portable text is parsed into its first key combination, so the test presses whatever key
  // and modifiers "Ctrl+?" maps to here.
  const QKeyCombination keys = QKeySequence(QStringLiteral("Ctrl+?"), QKeySequence::PortableText)[0];
  // The key goes to the focused widget when there is one, as a real press would, and otherwise to
  // the main window.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &main;
  QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
  QCOMPARE(Shown(), QStringLiteral("help"));
}

void EntryPointsTest::toolbarHelpFailureIsReported() {
  // The wired command is kept so it can be put back. Later slots share this app and need the real
  // ShowHelp.
  const std::function<void()> wired = Commands().ShowHelp;
  Commands().ShowHelp = [] { throw platform::RuntimeError("cannot show"); };
  QTest::mouseClick(TCHelpButton(app_->main()), Qt::LeftButton);
  // Restored before any check, so a failing comparison below still leaves the real command in
  // place.
  Commands().ShowHelp = wired;
  QCOMPARE(env_->messages.messages, QStringList{"Error in PreviewButton"});
  // Messages are cleared because env_ outlives this slot, and later slots expect an empty list.
  env_->messages.messages.clear();
  QCOMPARE(Shown(), QString());
}

void EntryPointsTest::hiddenHelpComesBackAsItWas() {
  MenuInstance()->FindItem("HelpBuiltinHelp")->Action()->trigger();
  HelpWin* w = platform::ExistingInstance<HelpWin>();
  QVERIFY(w);
  // A topic is chosen and then Close is pressed, so the toolbar path can be checked for keeping
  // both the window and its selection.
  w->TopicsBox->SetListIndex(4);
  w->PushButton1_Action();
  QCOMPARE(Shown(), QString());
  // Each way in brings back the same hidden window with its topic.
  QTest::mouseClick(TCHelpButton(app_->main()), Qt::LeftButton);
  QCOMPARE(platform::ExistingInstance<HelpWin>(), w);
  QVERIFY(w->isVisible());
  QCOMPARE(w->TopicsBox->ListIndex(), 4);
}

QTEST_MAIN(EntryPointsTest)
#include "tst_entrypoints.moc"
