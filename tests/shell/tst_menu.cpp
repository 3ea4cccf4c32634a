// The menu bar: its content, the routing of every item to its handler (by
// name and by shortcut), the enabled states, and the maker menu's pages.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "controls/editselectallfield.h"
#include "editor/findwindow.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/errors.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/menu.h"
#include "support/commands.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using platform::FolderItem;

namespace {

// Looks the item up through the application's bar. On a miss it logs a warning that names the item
// and returns null, so a test that then dereferences the result fails with that name in the log.
MenuItem* Item(const QString& name) {
  MenuItem* item = MenuInstance()->FindItem(name);
  if (!item) qWarning("no menu item %s", qPrintable(name));
  return item;
}

// Brings a window to the front and waits until it is.
bool Front(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// Parses the shortcut as portable text, so "Ctrl+O" means the same on every platform. It clicks
// only the first key combination of the sequence on the target, so any later chords are dropped.
void Press(QWidget* target, const QString& shortcut) {
  const QKeySequence keys(shortcut, QKeySequence::PortableText);
  const QKeyCombination combination = keys[0];
  QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

// Sends keys where a user's keys would go: to the focused widget, or to the active window when
// nothing has focus. Returns null when there is neither.
QWidget* Target() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus : QApplication::activeWindow();
}

// Sets the maker site for one test and removes it afterwards.
struct WebSiteSetting {
  // Writes the key into the same organization and application store the application reads its
  // settings from. The destructor removes the key again, even when a QVERIFY leaves the test
  // early, so one row's value never reaches the next row.
  explicit WebSiteSetting(const QString& value) {
    QSettings(QStringLiteral("Brenvik Design"), QStringLiteral("Pellora")).setValue(kWebSiteKey, value);
  }
  ~WebSiteSetting() { QSettings(QStringLiteral("Brenvik Design"), QStringLiteral("Pellora")).remove(kWebSiteKey); }
};

}  // namespace

// Each private slot is a Qt Test case. init and cleanup run around every case, and a slot ending
// in _data feeds rows to the case of the same name.
class MenuTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void goldenMenuBar_data();
  void goldenMenuBar();
  void barIsBuiltOnceAndShownInTheMainWindow();
  void standaloneBarBuildsTheSameTree();
  void bindingTableOfTheApplication();

  void makerPages_data();
  void makerPages();
  void makerPagesUseTheDefaultSite_data();
  void makerPagesUseTheDefaultSite();

  void fileItemsReachMain_data();
  void fileItemsReachMain();
  void fileItemsBeforeAnyWidgetDoNothing();
  void windowItemsOpenTheirWindows_data();
  void windowItemsOpenTheirWindows();

  void shortcutsWorkFromEveryWindow();
  void findAndReplaceFollowTheFrontWindow();
  void aFocusedWindowRunsItsHandlerOnce();
  void selectAllFollowsTheFileNameField();
  void editCommandsActOnTheFocusedField_data();
  void editCommandsActOnTheFocusedField();

  void quitQuits();

 private:
  // Created before app_ in init and destroyed after it in cleanup, so the running application
  // never outlives the folder, the message log and the opener it records into.
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
};

// Runs before every case, so each case starts with a fresh environment, fresh settings and an
// active main window.
void MenuTest::init() {
  env_ = std::make_unique<TestEnvironment>();
  // Settings of this test stay inside its own folder.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, env_->root() + "/config");
  // Created only after the settings path is set, so the application reads and writes the test's
  // own configuration.
  app_ = std::make_unique<RunningApp>();
  // If the main window cannot be made active, the case stops here. The shortcut checks below rely
  // on which window is in front.
  QVERIFY(Front(&app_->main()));
}

// Closes every other window while Main still exists, then destroys the application before its
// environment, the reverse of init.
void MenuTest::cleanup() {
  CloseAllWindowsExcept(&app_->main());
  app_.reset();
  env_.reset();
}

// ---------------------------------------------------------------------------

void MenuTest::goldenMenuBar_data() {
  // Each row describes one item of the golden bar. The position column is not written in the table
  // but counted per menu.
  QTest::addColumn<QString>("menu");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("shortcut");  // as written; "-" for a separator (none at all)
  QTest::addColumn<QString>("keys");      // what Qt binds
  QTest::addColumn<bool>("autoEnable");
  QTest::addColumn<QString>("kind");
  // Rows are listed in display order within each menu; that order is what gives each row its
  // position.
  struct Row {
    const char *menu, *name, *caption, *shortcut, *keys;
    bool autoEnable;
    const char* kind;
  };
  const Row rows[] = {
      {"UntitledMenu7", "FileLoadWidget", "Open Widget", "Cmd+O", "Ctrl+O", true, "MenuItem"},
      {"UntitledMenu7", "UntitledMenu10", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu7", "FileSaveWidget", "Save Widget", "Cmd+S", "Ctrl+S", true, "MenuItem"},
      {"UntitledMenu7", "FileSaveWidgetAs", "Save Widget As", "", "", true, "MenuItem"},
      {"UntitledMenu7", "FilePreview", "Preview", "Cmd+P", "Ctrl+P", true, "MenuItem"},
      {"UntitledMenu7", "FileBuildandPreview", "Build and Preview", "Cmd+B", "Ctrl+B", true, "MenuItem"},
      {"UntitledMenu7", "UntitledMenu9", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu7", "FileWidgetWizard", "Widget Wizard", "", "", true, "MenuItem"},
      {"UntitledMenu7", "FileWidgetManager", "Widget Manager", "Cmd+M", "Ctrl+M", true, "MenuItem"},
      {"UntitledMenu7", "UntitledMenu8", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu7", "FileQuit", "Quit", "Cmd+Q", "Ctrl+Q", true, "QuitMenuItem"},
      {"UntitledMenu3", "EditUndo", "Undo", "Cmd+Z", "Ctrl+Z", false, "MenuItem"},
      {"UntitledMenu3", "UntitledMenu6", "-", "-", "", false, "MenuItem"},
      {"UntitledMenu3", "EditCut", "Cut", "Cmd+X", "Ctrl+X", false, "MenuItem"},
      {"UntitledMenu3", "EditCopy", "&Copy", "Cmd+C", "Ctrl+C", false, "MenuItem"},
      {"UntitledMenu3", "EditPaste", "Paste", "Cmd+V", "Ctrl+V", false, "MenuItem"},
      {"UntitledMenu3", "EditClear", "Clear", "", "", false, "MenuItem"},
      {"UntitledMenu3", "UntitledMenu5", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu3", "EditFind", "Find...", "Cmd+F", "Ctrl+F", false, "MenuItem"},
      {"UntitledMenu3", "EditReplace", "Replace...", "Cmd+H", "Ctrl+H", false, "MenuItem"},
      {"UntitledMenu3", "UntitledMenu4", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu3", "EditSelectAll", "Select All", "Cmd+A", "Ctrl+A", false, "MenuItem"},
      {"Brenvik", "BrenvikHome", "&Visit us Online", "", "", true, "MenuItem"},
      {"Brenvik", "BrenvikSupport", "&Online Support", "", "", true, "MenuItem"},
      {"Brenvik", "BrenvikDownloads", "&Updates and Downloads", "", "", true, "MenuItem"},
      {"Brenvik", "BrenvikDesignOnlineTutorial", "Online Tutorial", "", "", true, "MenuItem"},
      {"UntitledMenu0", "HelpBuiltinHelp", "Help", "Cmd+?", "Ctrl+?", true, "MenuItem"},
      {"UntitledMenu0", "UntitledMenu2", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu0", "HelpRequestnewfeature", "Request new feature", "", "", true, "MenuItem"},
      {"UntitledMenu0", "HelpSendComment", "Send Comment", "", "", true, "MenuItem"},
      {"UntitledMenu0", "HelpSendbugreport", "Send bug report", "", "", true, "MenuItem"},
      {"UntitledMenu0", "UntitledMenu1", "-", "-", "", true, "MenuItem"},
      {"UntitledMenu0", "HelpCheckforupdates", "Check for updates", "", "", true, "MenuItem"},
      {"UntitledMenu0", "AppleAbout", "&About Pellora...", "", "", true, "AppleMenuItem"},
  };
  // A missing key starts at 0, and the post-increment gives each row its index within its own
  // menu. For example, EditUndo gets 0 in UntitledMenu3, the separator after it gets 1 and EditCut
  // gets 2.
  QHash<QString, int> positions;
  for (const Row& r : rows)
    QTest::newRow(r.name) << r.menu << positions[r.menu]++ << r.name << r.caption << r.shortcut << r.keys
                          << r.autoEnable << r.kind;
}

// Checks each row twice: first the MenuItem model (name, caption, auto-enable, kind, shortcut as
// written), then the QAction that the Qt submenu shows at the same index.
void MenuTest::goldenMenuBar() {
  QFETCH(QString, menu);
  QFETCH(int, position);
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QString, shortcut);
  QFETCH(QString, keys);
  QFETCH(bool, autoEnable);
  QFETCH(QString, kind);

  MenuItem* parent = MenuInstance()->Child(menu);
  QVERIFY(parent);
  MenuItem* item = parent->Item(position);
  QVERIFY(item);
  QCOMPARE(item->Name(), name);
  QCOMPARE(item->Text(), caption);
  QCOMPARE(item->AutoEnable, autoEnable);
  QCOMPARE(item->Kind(), kind);
  // "-" marks a separator, whose shortcut must be a null QString and not merely an empty one.
  // Other rows compare the shortcut as written, e.g. "Cmd+O", before it is translated into the
  // keys column.
  if (shortcut == "-") {
    QVERIFY(item->IsSeparator());
    QVERIFY(item->KeyboardShortcut().isNull());
  } else {
    QVERIFY(!item->IsSeparator());
    QCOMPARE(item->KeyboardShortcut(), shortcut);
  }

  // What the menu shows: the same caption (Qt's mnemonic rule for "&"), in
  // the same place, with the Command key as Ctrl.
  QAction* shown = parent->Submenu()->actions().value(position);
  // value() returns null for an index past the end, so a missing action also fails here. Being the
  // item's own action proves that the submenu order matches the model order.
  QCOMPARE(shown, item->Action());
  QCOMPARE(shown->isSeparator(), shortcut == "-");
  // A separator shows no text: some styles would draw it beside the line.
  QCOMPARE(shown->text(), shown->isSeparator() ? QString() : caption);
  if (!shown->isSeparator()) {
    // "&Copy" shows as "Copy", with C as its mnemonic.
    const qsizetype amp = caption.indexOf(u'&');
    // For "&Visit us Online" the ampersand is at 0, so the expected mnemonic is Alt+V. A caption
    // without "&" expects an empty sequence.
    QCOMPARE(QKeySequence::mnemonic(shown->text()),
             amp < 0 ? QKeySequence() : QKeySequence(QStringLiteral("Alt+") + caption.at(amp + 1).toUpper()));
  }
  // An empty keys string gives an empty QKeySequence, so items without a shortcut must have
  // nothing bound in Qt either.
  QCOMPARE(shown->shortcut(), QKeySequence(keys, QKeySequence::PortableText));
  // Only bound shortcuts are checked for application context, which lets them fire from any active
  // window; shortcutsWorkFromEveryWindow depends on this.
  if (!keys.isEmpty()) QCOMPARE(shown->shortcutContext(), Qt::ApplicationShortcut);
  // Quit and About carry Qt's menu roles; every other item must carry NoRole.
  QCOMPARE(shown->menuRole(), kind == "QuitMenuItem"    ? QAction::QuitRole
                              : kind == "AppleMenuItem" ? QAction::AboutRole
                                                        : QAction::NoRole);
}

// MenuInstance must hand out the same object on every call, and the application must hold that
// same object as its bar.
void MenuTest::barIsBuiltOnceAndShownInTheMainWindow() {
  Menu* bar = MenuInstance();
  QCOMPARE(MenuInstance(), bar);
  QCOMPARE(app_->app().MenuBar, bar);

  QStringList names, captions, shownTitles;
  QList<int> counts;
  // Top-level menus never auto-enable, and their shortcut is an empty string, not a null one.
  for (int i = 0; i < bar->Count(); ++i) {
    names << bar->Item(i)->Name();
    captions << bar->Item(i)->Text();
    counts << bar->Item(i)->Count();
    QVERIFY(!bar->Item(i)->AutoEnable);
    QCOMPARE(bar->Item(i)->KeyboardShortcut(), QString(""));
  }
  QCOMPARE(names, (QStringList{"UntitledMenu7", "UntitledMenu3", "Brenvik", "UntitledMenu0"}));
  QCOMPARE(captions, (QStringList{"File", "Edit", "Brenvik Design", "Help"}));
  // Counts include separators and match the golden rows: 11 in File, 11 in Edit, 4 in the maker
  // menu, and 8 in Help counting About.
  QCOMPARE(counts, (QList<int>{11, 11, 4, 8}));

  for (QAction* a : app_->main().menuBar()->actions()) shownTitles << a->text();
  QCOMPARE(shownTitles, captions);
  // About stays the last item of Help: there is no application menu here.
  QCOMPARE(bar->Child("UntitledMenu0")->Submenu()->actions().last()->text(), QString("&About Pellora..."));

  // A main window made again shows the same bar.
  app_.reset();
  // Destroying the application destroys its main window. The new window must show the existing
  // bar, down to the very same QMenu object for File.
  app_ = std::make_unique<RunningApp>();
  QCOMPARE(app_->app().MenuBar, bar);
  QCOMPARE(app_->main().menuBar()->actions().size(), 4);
  QCOMPARE(app_->main().menuBar()->actions().first()->menu(), bar->Child("UntitledMenu7")->Submenu());
}

// A second, independently built bar must list the same items in the same traversal order as the
// application's bar.
void MenuTest::standaloneBarBuildsTheSameTree() {
  // The constructor alone builds the whole tree, and a bar can be destroyed.
  auto bar = std::make_unique<Menu>();
  // The items are compared index by index, so both the size and the order of AllItems must agree.
  QCOMPARE(bar->AllItems().size(), MenuInstance()->AllItems().size());
  for (int i = 0; i < bar->AllItems().size(); ++i) {
    QCOMPARE(bar->AllItems()[i]->Name(), MenuInstance()->AllItems()[i]->Name());
    QCOMPARE(bar->AllItems()[i]->Text(), MenuInstance()->AllItems()[i]->Text());
  }
  QVERIFY(bar->FindItem("editfind"));  // names are found ignoring case
  QVERIFY(!bar->FindItem("NoSuchItem"));
  // Destroying the standalone bar must leave the global lookups working: EditFind() and
  // EditReplace() still return the application's items.
  bar.reset();
  QVERIFY(EditFind());  // the application's bar is untouched
  QCOMPARE(EditFind(), MenuInstance()->FindItem("EditFind"));
  QCOMPARE(EditReplace(), MenuInstance()->FindItem("EditReplace"));
}

void MenuTest::bindingTableOfTheApplication() {
  App& app = app_->app();
  // Every name here must resolve to an application handler. The spelling "HelpRequestNewFeature"
  // differs from the item name in case only.
  const QStringList bound = {"AppleAbout", "BrenvikHome", "BrenvikSupport", "BrenvikDownloads",
                             "HelpCheckforupdates", "HelpBuiltinHelp", "HelpRequestNewFeature",
                             "HelpSendComment", "HelpSendbugreport", "BrenvikDesignOnlineTutorial",
                             "FileLoadWidget", "FileSaveWidget", "FileSaveWidgetAs", "FilePreview",
                             "FileWidgetManager", "FileBuildandPreview", "FileWidgetWizard"};
  // QVERIFY2 prints the name that has no handler.
  for (const QString& name : bound) QVERIFY2(app.MenuHandler(name), qPrintable(name));
  // The item's own spelling reaches the handler bound as "HelpRequestNewFeature".
  QVERIFY(app.MenuHandler("HelpRequestnewfeature"));
  // The rest is served elsewhere: Main, the file-name field, the edit fields, Quit.
  for (const char* name : {"EditFind", "EditReplace", "EditSelectAll", "EditUndo", "EditCut", "EditCopy",
                           "EditPaste", "EditClear", "FileQuit", "UntitledMenu7", "UntitledMenu10"})
    QVERIFY2(!app.MenuHandler(name), name);
  Main& main = app_->main();
  // Find and Replace are bound on Main itself, and Select All only on the file-name field, so
  // their enabled states follow the front window and the focus.
  QVERIFY(HasMenuHandler(&main, "EditFind"));
  QVERIFY(HasMenuHandler(&main, "EditReplace"));
  QVERIFY(!HasMenuHandler(&main, "EditSelectAll"));
  QVERIFY(HasMenuHandler(FileNameText(main), "EditSelectAll"));
}

// ---------------------------------------------------------------------------

void MenuTest::makerPages_data() {
  // Each maker item opens one page under the configured site.
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("url");
  QTest::newRow("home") << "BrenvikHome" << "http://brenvik.test/";
  QTest::newRow("support") << "BrenvikSupport" << "http://brenvik.test/support.html";
  QTest::newRow("downloads") << "BrenvikDownloads" << "http://brenvik.test/new.html";
  QTest::newRow("tutorial") << "BrenvikDesignOnlineTutorial" << "http://brenvik.test/howto.html";
}

// One trigger records one URL with the opener. A direct call of the handler opens the page again,
// so the list then holds the same URL twice.
void MenuTest::makerPages() {
  QFETCH(QString, item);
  QFETCH(QString, url);
  // The configured site already ends in "/", and the page URLs must still contain no double slash.
  WebSiteSetting site("http://brenvik.test/");  // a trailing "/" gives no "//"
  QVERIFY(Item(item)->Enabled());
  Item(item)->Action()->trigger();
  QCOMPARE(env_->opener.urls, QStringList{url});
  // Called directly, the handler answers false, also after its work.
  QCOMPARE(app_->app().MenuHandler(item)(), false);
  QCOMPARE(env_->opener.urls, (QStringList{url, url}));
  // Opening a page must show no message.
  QVERIFY(env_->messages.messages.isEmpty());
}

void MenuTest::makerPagesUseTheDefaultSite_data() {
  // Every row is a setting the handler must refuse in favour of its default site: other schemes, a
  // bare path, no host, or a site where the appended page would become part of a fragment or a
  // query.
  QTest::addColumn<QString>("site");  // "-": no setting at all
  QTest::newRow("no setting") << "-";
  QTest::newRow("empty") << "";
  QTest::newRow("a local file") << "file:///tmp/launcher.desktop";
  QTest::newRow("a bare path") << "/usr/bin/xterm";
  QTest::newRow("another scheme") << "ftp://brenvik.test";
  QTest::newRow("no host") << "http:///support";
  QTest::newRow("a fragment swallows the page") << "http://brenvik.test/#";
  QTest::newRow("a query swallows the page") << "http://brenvik.test/?page=";
}

// The key is removed first, so the "-" row truly runs without a setting even if an earlier run
// left one behind.
void MenuTest::makerPagesUseTheDefaultSite() {
  QFETCH(QString, site);
  QSettings(QStringLiteral("Brenvik Design"), QStringLiteral("Pellora")).remove(kWebSiteKey);
  // Held in a unique_ptr so the setting exists only for rows other than "-", and is removed when
  // the case ends.
  std::unique_ptr<WebSiteSetting> setting;
  if (site != "-") setting = std::make_unique<WebSiteSetting>(site);
  Item("BrenvikSupport")->Action()->trigger();
  QCOMPARE(env_->opener.urls, QStringList{"http://www.pellora.example/support.html"});
  // The URL the default site gives must stay on the .example host for every refused setting.
  QVERIFY(QUrl(env_->opener.urls.first()).host().endsWith(".example"));
}

// ---------------------------------------------------------------------------

void MenuTest::fileItemsReachMain_data() {
  // failing names the recorded call that raises; chooserPicks says whether the chooser returns a
  // folder or nothing.
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("shortcut");  // "" when the item has none
  QTest::addColumn<QString>("failing");   // the call that raises, or ""
  QTest::addColumn<bool>("chooserPicks");
  QTest::addColumn<QStringList>("calls");
  QTest::addColumn<QStringList>("messages");
  const QStringList none;
  // Open records the chooser and then LoadWidget with the chosen folder's name; when the chooser
  // is cancelled, LoadWidget still runs, with nil. Failures of Open, Save and Build show a
  // message; Preview's failure shows none.
  QTest::newRow("open, a widget chosen") << "FileLoadWidget" << "Ctrl+O" << "" << true
                                         << QStringList{"chooser", "LoadWidget(Clock.wdgt)"} << none;
  QTest::newRow("open, chooser cancelled: LoadWidget still gets nil")
      << "FileLoadWidget" << "Ctrl+O" << "" << false << QStringList{"chooser", "LoadWidget(nil)"} << none;
  QTest::newRow("open, chooser fails") << "FileLoadWidget" << "Ctrl+O" << "chooser" << true
                                       << QStringList{"chooser"} << QStringList{"error in TCNewButton.action"};
  QTest::newRow("open, loading fails") << "FileLoadWidget" << "Ctrl+O" << "LoadWidget" << true
                                       << QStringList{"chooser", "LoadWidget(Clock.wdgt)"}
                                       << QStringList{"error in TCNewButton.action"};
  QTest::newRow("save") << "FileSaveWidget" << "Ctrl+S" << "" << false << QStringList{"SaveWidget"} << none;
  QTest::newRow("save fails") << "FileSaveWidget" << "Ctrl+S" << "SaveWidget" << false
                              << QStringList{"SaveWidget"} << QStringList{"error in TCOptionsButton.action"};
  QTest::newRow("save as") << "FileSaveWidgetAs" << "" << "" << false << QStringList{"SaveWidgetAs"} << none;
  QTest::newRow("save as fails") << "FileSaveWidgetAs" << "" << "SaveWidgetAs" << false
                                 << QStringList{"SaveWidgetAs"} << QStringList{"error in TCOptionsButton.action"};
  QTest::newRow("preview") << "FilePreview" << "Ctrl+P" << "" << false << QStringList{"PreviewWidget"} << none;
  // The preview reports its own failures; the menu adds no text of its own.
  QTest::newRow("preview fails") << "FilePreview" << "Ctrl+P" << "PreviewWidget" << false
                                 << QStringList{"PreviewWidget"} << none;
  QTest::newRow("build") << "FileBuildandPreview" << "Ctrl+B" << "" << false << QStringList{"BuildAndPreview"}
                         << none;
  QTest::newRow("build fails") << "FileBuildandPreview" << "Ctrl+B" << "BuildAndPreview" << false
                               << QStringList{"BuildAndPreview"} << QStringList{"error in TCConfigButton.Action"};
}

// Runs each item three ways with one recorder: by its action, by a direct call of its handler, and
// by its shortcut. Every way must record the same calls and show the same messages.
void MenuTest::fileItemsReachMain() {
  QFETCH(QString, item);
  QFETCH(QString, shortcut);
  QFETCH(QString, failing);
  QFETCH(bool, chooserPicks);
  QFETCH(QStringList, calls);
  QFETCH(QStringList, messages);
  Main& main = app_->main();
  CommandRecorder recorder;
  recorder.failing = failing;
  // The folder is created under the user's widgets folder with the name that the expected
  // LoadWidget(Clock.wdgt) call refers to.
  if (chooserPicks) recorder.chooserAnswer = FolderItem(env_->makeFolder(env_->userWidgets() + "/Clock.wdgt"));
  recorder.Install(main);

  // By name.
  Item(item)->Action()->trigger();
  QCOMPARE(recorder.calls, calls);
  QCOMPARE(env_->messages.messages, messages);

  // Called directly, the handler answers false, also after a failure;
  // Preview's handler catches nothing, so there the failure passes on.
  recorder.calls.clear();
  env_->messages.messages.clear();
  // The widget chosen in the run before is cleared, so each run starts from the same state.
  main.NewWidgetItem = FolderItem();
  // Only a failing Preview lets the RuntimeError escape the direct call; every other handler
  // answers false.
  if (item == "FilePreview" && !failing.isEmpty())
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, app_->app().MenuHandler(item)());
  else
    QCOMPARE(app_->app().MenuHandler(item)(), false);
  QCOMPARE(recorder.calls, calls);
  QCOMPARE(env_->messages.messages, messages);

  // By shortcut, typed in the main window without a menu ever opened.
  if (shortcut.isEmpty()) return;
  recorder.calls.clear();
  env_->messages.messages.clear();
  main.NewWidgetItem = FolderItem();
  // Main is made active again so that Target resolves to Main or one of its controls.
  QVERIFY(Front(&main));
  Press(Target(), shortcut);
  QCOMPARE(recorder.calls, calls);
  QCOMPARE(env_->messages.messages, messages);
}

// Without a recorder, Main's own operations run.
void MenuTest::fileItemsBeforeAnyWidgetDoNothing() {
  // With the window's own operations: nothing is loaded, so Save, Save As,
  // Preview and Build do nothing and show nothing; Open shows the chooser,
  // and closing it loads nothing.
  Main& main = app_->main();
  // With no widget loaded, these shortcuts must neither show a message nor write anything.
  for (const char* shortcut : {"Ctrl+S", "Ctrl+P", "Ctrl+B"}) Press(&main, shortcut);
  Item("FileSaveWidgetAs")->Action()->trigger();
  bool chooserShown = false;
  // With a delay of 0 the timer fires once the chooser's modal loop is running; closing the modal
  // widget cancels it, and only then does trigger return.
  QTimer::singleShot(0, this, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      chooserShown = true;
      modal->close();
    }
  });
  Item("FileLoadWidget")->Action()->trigger();
  QVERIFY(chooserShown);
  QVERIFY(main.Widget().IsNil());
  QVERIFY(env_->messages.messages.isEmpty());
  QVERIFY(env_->opener.urls.isEmpty());
  QVERIFY(env_->opener.files.isEmpty());
  // The user's widgets folder is never created, so nothing was written to disk.
  QVERIFY(!QFileInfo::exists(env_->userWidgets()));
}

void MenuTest::windowItemsOpenTheirWindows_data() {
  // command is the name the recorder logs for the window each item opens.
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<QString>("command");
  QTest::newRow("about") << "AppleAbout" << "" << "ShowAbout";
  QTest::newRow("help") << "HelpBuiltinHelp" << "Ctrl+?" << "ShowHelp";
  QTest::newRow("request new feature") << "HelpRequestnewfeature" << "" << "ShowFeedback";
  QTest::newRow("send comment") << "HelpSendComment" << "" << "ShowFeedback";
  QTest::newRow("send bug report") << "HelpSendbugreport" << "" << "ShowFeedback";
  QTest::newRow("check for updates") << "HelpCheckforupdates" << "" << "ShowUpdateCheck";
  QTest::newRow("widget manager") << "FileWidgetManager" << "Ctrl+M" << "ShowWidgetManager";
  QTest::newRow("widget wizard") << "FileWidgetWizard" << "" << "ShowWidgetWizard";
}

// Each run triggers the action once, presses the shortcut when the item has one, and calls the
// handler directly once, so Help records three ShowHelp calls and About records two ShowAbout
// calls.
void MenuTest::windowItemsOpenTheirWindows() {
  // Each item reaches its handler, which opens its window through the
  // program's one set of commands (the windows' own tests open them).
  QFETCH(QString, item);
  QFETCH(QString, shortcut);
  QFETCH(QString, command);
  CommandRecorder recorder;
  recorder.Install(app_->main());
  QVERIFY(Item(item)->Enabled());
  QVERIFY(app_->app().MenuHandler(item));
  // Counting the action's triggered signal shows that the shortcut goes through the same action as
  // choosing the item.
  QSignalSpy chosen(Item(item)->Action(), &QAction::triggered);
  Item(item)->Action()->trigger();
  if (!shortcut.isEmpty()) Press(Target(), shortcut);
  // The shortcut reaches the item as choosing it does.
  QCOMPARE(chosen.count(), shortcut.isEmpty() ? 1 : 2);
  QCOMPARE(app_->app().MenuHandler(item)(), false);
  QCOMPARE(recorder.calls, QStringList(shortcut.isEmpty() ? 2 : 3, command));
  QVERIFY(env_->messages.messages.isEmpty());
  QVERIFY(env_->opener.urls.isEmpty());
  // The recorder only logs the commands, so no window opens and Main stays the active window.
  QCOMPARE(QApplication::activeWindow(), &app_->main());
}

// ---------------------------------------------------------------------------

void MenuTest::shortcutsWorkFromEveryWindow() {
  Main& main = app_->main();
  CommandRecorder recorder;
  recorder.Install(main);
  // A foreign window with a line edit that owns the focus. The field is parented to other and is
  // deleted with it.
  QWidget other;
  other.setObjectName("OtherWindow");
  auto* field = new QLineEdit(&other);
  other.resize(200, 60);
  QVERIFY(Front(&other));
  field->setFocus();
  // Activation and focus change asynchronously, so the focus is polled until it reaches the field.
  QTRY_COMPARE(QApplication::focusWidget(), field);

  Press(field, "Ctrl+S");
  Press(field, "Ctrl+B");
  Press(field, "Ctrl+P");
  // The file shortcuts reach Main from the foreign window, in the order they were pressed.
  QCOMPARE(recorder.calls, (QStringList{"SaveWidget", "BuildAndPreview", "PreviewWidget"}));
  // Find belongs to the main window: from here it does nothing.
  Press(field, "Ctrl+F");
  // Either no find window has been made, or it stays hidden.
  QVERIFY(!FindWindow::Existing() || !FindWindow::Existing()->isVisible());
  QVERIFY(env_->messages.messages.isEmpty());
}

void MenuTest::findAndReplaceFollowTheFrontWindow() {
  Main& main = app_->main();
  MenuItem* find = Item("EditFind");
  MenuItem* replace = Item("EditReplace");
  // With Main in front, both items are enabled without any menu being opened.
  QVERIFY(find->Enabled());
  QVERIFY(replace->Enabled());

  QWidget other;
  other.resize(200, 60);
  QVERIFY(Front(&other));
  // Any other front window turns both items off, because only Main binds them.
  QVERIFY(!find->Enabled());
  QVERIFY(!replace->Enabled());

  QVERIFY(Front(&main));
  QVERIFY(find->Enabled());
  QVERIFY(replace->Enabled());

  // Both reach Main, which shows the find window.
  Press(&main, "Ctrl+F");
  // The find window appears through the event loop, so its visibility is polled.
  QTRY_VERIFY(FindWindow::Existing() && FindWindow::Existing()->isVisible());
  FindWindow::Existing()->close();
  QTRY_VERIFY(!FindWindow::Existing() || !FindWindow::Existing()->isVisible());
  // Closing the find window can leave another window active, so Main is brought back before
  // Replace is chosen.
  QVERIFY(Front(&main));
  QVERIFY(find->Enabled());
  replace->Action()->trigger();
  QTRY_VERIFY(FindWindow::Existing() && FindWindow::Existing()->isVisible());
  QVERIFY(env_->messages.messages.isEmpty());
}

// A window without focusable controls holds the focus itself: it is then
// both the front window and the focused control, and is asked once.
void MenuTest::aFocusedWindowRunsItsHandlerOnce() {
  QWidget other;
  other.resize(200, 60);
  // Counts the handler's runs. The handler answers false, as the application's handlers do.
  int runs = 0;
  AddMenuHandler(&other, "EditFind", [&runs] {
    ++runs;
    return false;
  });
  QVERIFY(Front(&other));
  other.setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), &other);
  QVERIFY(Item("EditFind")->Enabled());
  Item("EditFind")->Action()->trigger();
  // Choosing the item runs the handler once, not once as the front window and again as the focused
  // control.
  QCOMPARE(runs, 1);
  Press(&other, "Ctrl+F");
  QCOMPARE(runs, 2);
}

void MenuTest::selectAllFollowsTheFileNameField() {
  Main& main = app_->main();
  main.EnableAll(true);
  MenuItem* selectAll = Item("EditSelectAll");
  FileNameText(main)->SetText("main.js");
  FileNameText(main)->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), FileNameText(main));
  QVERIFY(selectAll->Enabled());
  // The cursor sits inside the text, yet Select All must still select all of it from position 0.
  FileNameText(main)->setCursorPosition(2);
  selectAll->Action()->trigger();
  QCOMPARE(FileNameText(main)->selectedText(), QString("main.js"));
  QCOMPARE(FileNameText(main)->selectionStart(), 0);

  // Also from its shortcut.
  FileNameText(main)->setCursorPosition(3);
  Press(FileNameText(main), "Ctrl+A");
  QCOMPARE(FileNameText(main)->selectedText(), QString("main.js"));

  // An empty field: a selection from 0 of length 0.
  FileNameText(main)->clear();
  selectAll->Action()->trigger();
  // On an empty field Select All leaves the cursor at 0 and selects nothing.
  QCOMPARE(FileNameText(main)->cursorPosition(), 0);
  QCOMPARE(FileNameText(main)->selectedText(), QString());

  // Elsewhere the item is off: the editor does not bind it.
  PagePanel1(main)->SetValue(0);
  Editfield1(main)->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), Editfield1(main));
  // Select All has no handler on Editfield1, so the item turns off there.
  QVERIFY(!selectAll->Enabled());
  FileNameText(main)->setFocus();
  // The enabled state follows the focus change through the event loop, so it is polled.
  QTRY_VERIFY(selectAll->Enabled());
}

void MenuTest::editCommandsActOnTheFocusedField_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("typed");      // typed into the empty field first
  QTest::addColumn<int>("selStart");       // -1: no selection
  QTest::addColumn<int>("selLength");
  QTest::addColumn<QString>("clipboard");  // before
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("text");            // after
  QTest::addColumn<QString>("clipboardAfter");  // after
  for (const char* field : {"FileNameText", "Editfield1"}) {
    // Row names are prefixed with the field, so each of the two fields gets its own uniquely named
    // rows.
    auto row = [&](const char* what) -> QTestData& { return QTest::newRow(qPrintable(QString("%1: %2").arg(field, what))); };
    row("copy a selection") << field << "EditCopy" << "hello world" << 6 << 5 << "old" << true << "hello world"
                            << "world";
    row("copy without selection") << field << "EditCopy" << "hello world" << -1 << 0 << "old" << false
                                  << "hello world" << "old";
    row("cut a selection") << field << "EditCut" << "hello world" << 6 << 5 << "old" << true << "hello "
                           << "world";
    row("cut without selection") << field << "EditCut" << "hello" << -1 << 0 << "old" << false << "hello"
                                 << "old";
    // Clear removes the selected "hello " from 0 with length 6 and leaves "world", without
    // touching the clipboard.
    row("clear deletes the selection only") << field << "EditClear" << "hello world" << 0 << 6 << "old" << true
                                            << "world" << "old";
    row("clear without selection") << field << "EditClear" << "hello" << -1 << 0 << "old" << false << "hello"
                                   << "old";
    row("paste over a selection") << field << "EditPaste" << "hello world" << 6 << 5 << "there" << true
                                  << "hello there" << "there";
    row("paste with an empty clipboard") << field << "EditPaste" << "hello" << -1 << 0 << "" << false << "hello"
                                         << "";
    // Undo after typing "abc" into the empty field brings it back to empty.
    row("undo typing") << field << "EditUndo" << "abc" << -1 << 0 << "old" << true << "" << "old";
    row("undo with nothing done") << field << "EditUndo" << "" << -1 << 0 << "old" << false << "" << "old";
  }
}

// Each row resets the field, types text, sets a selection and a clipboard, then checks the item's
// enabled state and the text and clipboard after the command.
void MenuTest::editCommandsActOnTheFocusedField() {
  QFETCH(QString, field);
  QFETCH(QString, item);
  QFETCH(QString, typed);
  QFETCH(int, selStart);
  QFETCH(int, selLength);
  QFETCH(QString, clipboard);
  QFETCH(bool, enabled);
  QFETCH(QString, text);
  QFETCH(QString, clipboardAfter);
  Main& main = app_->main();
  main.EnableAll(true);
  PagePanel1(main)->SetValue(0);
  MenuItem* command = Item(item);

  // Once by name, once by the item's shortcut, from the same start.
  for (const bool byShortcut : {false, true}) {
    // The shortcut pass runs only for an enabled item that has a shortcut; otherwise the loop ends
    // after the first pass.
    if (byShortcut && (!enabled || command->KeyboardShortcut().isEmpty())) break;
    QWidget* w = main.findChild<QWidget*>(field);
    QVERIFY(w);
    auto* line = qobject_cast<QLineEdit*>(w);
    auto* editor = qobject_cast<SyntaxColorField*>(w);
    if (line) line->clear();
    if (editor) editor->setPlainText(QString());
    // The editor's undo stack is cleared after reset, so an Undo row sees only the typing that
    // follows.
    if (editor) editor->document()->clearUndoRedoStacks();
    w->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w);
    QTest::keyClicks(w, typed);
    if (line) {
      // The line edit's selection is given as a start and a length; a start of -1 means no
      // selection.
      if (selStart >= 0) line->setSelection(selStart, selLength);
      else line->deselect();
    } else {
      QTextCursor cursor = editor->textCursor();
      cursor.clearSelection();
      if (selStart >= 0) {
        cursor.setPosition(selStart);
        // The editor's selection is made with the anchor at the start and the cursor at start plus
        // length, e.g. 6 to 11 selects "world".
        cursor.setPosition(selStart + selLength, QTextCursor::KeepAnchor);
      }
      editor->setTextCursor(cursor);
    }
    // The clipboard is set last, after the typing and the selection, so it holds the row's
    // "before" value.
    QGuiApplication::clipboard()->setText(clipboard);

    // The state is current at once: no menu has been opened.
    QCOMPARE(command->Enabled(), enabled);
    // Shortcuts are stored in their Cmd+ form and translated before pressing, e.g. "Cmd+C" becomes
    // "Ctrl+C".
    if (byShortcut) Press(w, command->KeyboardShortcut().replace("Cmd+", "Ctrl+"));
    else command->Action()->trigger();
    QCOMPARE(line ? line->text() : editor->toPlainText(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
  }
  // None of the edit commands may show a message.
  QVERIFY(env_->messages.messages.isEmpty());
}

// ---------------------------------------------------------------------------

void MenuTest::quitQuits() {
  // Quit has no application handler, yet Ctrl+Q must end the event loop.
  QVERIFY(!app_->app().MenuHandler("FileQuit"));
  bool timedOut = false;
  // The press is queued so that it runs inside the exec loop below, which then has to be the loop
  // that quits.
  QTimer::singleShot(0, this, [&] { Press(&app_->main(), "Ctrl+Q"); });
  QTimer fallback;
  fallback.setSingleShot(true);
  // After ten seconds the fallback quits the loop itself and records the timeout, so the case
  // fails instead of hanging.
  connect(&fallback, &QTimer::timeout, this, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  fallback.start(10000);
  // Returns only once the application quits, whether from Ctrl+Q or from the fallback.
  QCoreApplication::exec();
  QVERIFY2(!timedOut, "Ctrl+Q did not quit");
}

// Creates the application object and runs every private slot of MenuTest as a test case.
QTEST_MAIN(MenuTest)
#include "tst_menu.moc"
