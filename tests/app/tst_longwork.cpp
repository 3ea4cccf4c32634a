// Work that may take long, through the real windows. The copies (Load into
// the sandbox, the manager's Save As, the wizard's install, adding a file to
// the widget) show the busy cursor while they run and a progress dialog
// after a second; Cancel (in the dialog, or asked for by the copy's
// observer) and a failure half-way leave every folder as it was, an older
// copy included. Opening a file and listing a folder show the busy cursor
// too, and much text or a very long line keeps it until the editor
// has painted. The cursor is back afterwards, and before any message.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "manager/managerwin.h"
#include "platform/copyprogress.h"
#include "platform/folderitem.h"
#include "platform/foldercopy.h"
#include "platform/override.h"
#include "kit/windows.h"
#include "shell/commands.h"
#include "support/doubles/foldertree.h"
#include "support/doubles/messages.h"
#include "support/fixture.h"
#include "support/mainwindow.h"
#include "wizard/bundlewriter.h"
#include "wizard/wizardmodel.h"

namespace {

// The override cursor on the window's thread, asked from the copying thread.
int CursorNow() {
  int shape = -1;
  QMetaObject::invokeMethod(
      qApp,
      [&shape] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shape = cursor ? int(cursor->shape()) : -1;
      },
      Qt::BlockingQueuedConnection);
  return shape;
}

int CursorHere() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? int(cursor->shape()) : -1;
}

// Notes the cursor each message comes up with.
class CursorAtMessage : public platform::RecordingMessageSink {
 public:
  void MsgBox(const QString& text) override {
    cursors << CursorHere();
    RecordingMessageSink::MsgBox(text);
  }
  QList<int> cursors;
};

// The widget the editor has open, or "" for none.
QString Loaded(Main& main) { return main.Widget().IsNil() ? QString() : main.Widget().AbsolutePath(); }

// Stands inside the copy: notes the cursor at each entry, and cancels or
// throws at a given one, or makes each entry slow.
class Inside : public platform::CopyObserver {
 public:
  int cancelAt = 0, throwAt = 0, slowMs = 0;
  std::atomic<int> entries{0};
  std::atomic<bool> sawBusy{false};
  QList<int> cursors;  // read once the copy is over

  void AtEntry(platform::CopyControl& control) override {
    const int n = ++entries;
    cursors << CursorNow();
    if (cursors.last() == Qt::BusyCursor) sawBusy = true;
    if (n == cancelAt) control.cancel = true;
    if (n == throwAt) throw std::runtime_error("stopped inside the copy");
    if (slowMs > 0) QThread::msleep(slowMs);
  }
};

// Presses the progress dialog's Cancel once it shows and ready() says so;
// notes when it showed.
class CancelClicker : public QObject {
 public:
  explicit CancelClicker(std::function<bool()> ready) {
    clock_.start();
    connect(&poll_, &QTimer::timeout, this, [this, ready = std::move(ready)] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QProgressDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        if (shownAfterMs < 0) {
          shownAfterMs = int(clock_.elapsed());
          modal = dialog->isModal();
          label = dialog->labelText();
          centre = dialog->frameGeometry().center();
          owned = dialog->parentWidget() != nullptr;
        }
        if (ready())
          if (QPushButton* cancel = dialog->findChild<QPushButton*>()) cancel->click();
      }
    });
    poll_.start(20);
  }
  int shownAfterMs = -1;
  bool modal = false;
  QString label;
  QPoint centre;
  bool owned = false;

 private:
  QElapsedTimer clock_;
  QTimer poll_;
};

}  // namespace

class TestLongWork : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void stopsLeavingNothing_data();
  void stopsLeavingNothing();
  void quickCopyShowsNoDialog();
  void openingAndListingShowIt_data();
  void openingAndListingShowIt();
  void longLinesStayBusyUntilPainted_data();
  void longLinesStayBusyUntilPainted();
};

void TestLongWork::cleanup() {
  // The manager lists the folders of the case that opened it.
  if (ManagerWin* w = platform::ExistingInstance<ManagerWin>()) w->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLongWork::stopsLeavingNothing_data() {
  QTest::addColumn<QString>("caller");
  QTest::addColumn<QString>("how");      // cancel (by the observer), dialog (Cancel pressed), throw
  QTest::addColumn<QString>("message");  // what the user is told
  const QString load = QStringLiteral("Error in LoadWidgetButton");
  const QString manager = QStringLiteral("Error in managerwin.ChangeButton");
  const QString wizard = QStringLiteral("Error in create new widget");
  const QString addFile = QStringLiteral("Error in addfile");
  const QString saveWidget = QStringLiteral("Error in SaveWidgetButton");
  for (const QString caller : {"Load", "Save As", "install", "Add a file", "Save Widget"}) {
    const QString fails = caller == QLatin1String("Load")         ? load
                          : caller == QLatin1String("Save As")    ? manager
                          : caller == QLatin1String("install")    ? wizard
                          : caller == QLatin1String("Save Widget") ? saveWidget
                                                                  : addFile;
    QTest::addRow("%s, cancelled half-way", qPrintable(caller)) << caller << "cancel" << QString();
    QTest::addRow("%s, Cancel in the dialog", qPrintable(caller)) << caller << "dialog" << QString();
    QTest::addRow("%s, fails half-way", qPrintable(caller)) << caller << "throw" << fails;
  }
}

void TestLongWork::stopsLeavingNothing() {
  QFETCH(QString, caller);
  QFETCH(QString, how);
  QFETCH(QString, message);
  TestEnvironment env;
  // The widget to load or copy, and an older copy of it in the sandbox.
  const QString library = env.userWidgets() + "/Clock.wdgt";
  for (int i = 0; i < 12; ++i) env.writeFile(library + QStringLiteral("/Images/%1.png").arg(i), "new picture");
  env.writeFile(library + "/Clock.html", "new page");
  env.writeFile(env.sandbox() + "/Clock.wdgt/Clock.html", "old page with edits");
  // The wizard replaces an installed widget and its sandbox copy.
  for (const QString name : {"Default.png", "Icon.png"})
    env.writeFile(env.appFolder() + "/support/" + name, "support picture");
  env.writeFile(env.userWidgets() + "/My Widget.wdgt/MyWidget.html", "installed page");
  env.writeFile(env.sandbox() + "/My Widget.wdgt/MyWidget.html", "sandbox page with edits");
  // Where the Trash goes, made by the check before any copy.
  env.makeFolder(env.home() + "/.local/share");
  RunningApp app;
  // A file is added to the widget being edited; Save Widget installs the
  // edited sandbox copy over the one in the library.
  if (caller == "Add a file" || caller == "Save Widget")
    app.main().LoadWidget(platform::FolderItem(env.sandbox() + "/Clock.wdgt"));
  const QStringList before = FolderTree(env.root());
  const QString loadedBefore = Loaded(app.main());
  // Adding a file copies one entry; the copies of folders come to more.
  const int entries = caller == "Add a file" ? 1 : 2;

  Inside inside;
  const platform::Override<platform::CopyObserver> observe(&inside);
  if (how == "cancel") inside.cancelAt = entries;
  if (how == "throw") inside.throwAt = entries;
  // Slow enough that the dialog shows: over a second in all.
  if (how == "dialog") inside.slowMs = caller == "install" ? 600 : caller == "Add a file" ? 1500 : 150;
  std::unique_ptr<CancelClicker> clicker;
  // Cancel once the copy has gone on under the dialog (a single file is
  // stopped as soon as the dialog shows).
  if (how == "dialog")
    clicker = std::make_unique<CancelClicker>([&] { return entries == 1 || inside.sawBusy.load(); });

  if (caller == "Load") {
    env.messages.answers << platform::DialogButton::Action;  // Replace the edited sandbox copy
    app.main().LoadWidget(platform::FolderItem(library));
  } else if (caller == "Save As") {
    Commands().ShowWidgetManager();
    ManagerWin& w = *platform::ExistingInstance<ManagerWin>();
    int row = -1;
    for (int r = 0; r < w.LibraryBox->ListCount(); ++r)
      if (w.LibraryBox->Cell(r, 0) == "Clock.wdgt") row = r;
    QVERIFY(row >= 0);
    w.LibraryBox->ClickRow(row);
    env.dialogs.saveAnswers << platform::FolderItem(env.userWidgets() + "/Copy.wdgt");
    w.SaveButton->click();
  } else if (caller == "install") {
    env.messages.answers << platform::DialogButton::Action;  // Replace
    wizard::WizardModel m;
    m.fDisplayName = QStringLiteral("My Widget");
    wizard::OpenModel(m);
    QVERIFY(!wizard::CreateNewWidget(m));
  } else if (caller == "Save Widget") {
    // The library's copy holds a page the sandbox copy does not: asked about.
    env.messages.answers << platform::DialogButton::Action;  // Replace
    app.main().SaveWidget();
  } else {
    env.dialogs.fileAnswers << platform::FolderItem(library + "/Images/3.png");
    BevelButton2(app.main())->click();
  }

  QCOMPARE(env.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
  // Nothing of the copy is left, under its name or a hidden one; older
  // copies and the source are as they were.
  QCOMPARE(FolderTree(env.root()), before);
  QCOMPARE(Loaded(app.main()), loadedBefore);
  QCOMPARE(env.opener.files, QStringList());
  // Busy from the start, and the cursor back afterwards, also after a throw.
  QVERIFY(!inside.cursors.isEmpty());
  QCOMPARE(inside.cursors.first(), int(Qt::WaitCursor));
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  if (how == "dialog") {
    QVERIFY2(clicker->shownAfterMs >= platform::kProgressAfterMs - 50, qPrintable(QString::number(clicker->shownAfterMs)));
    QVERIFY(clicker->modal);
    QVERIFY(!clicker->label.isEmpty());
    // While the dialog shows, the cursor says busy but still points.
    if (entries > 1) QVERIFY(inside.cursors.contains(int(Qt::BusyCursor)));
    // Over the window the copy is for, not at the screen's centre, and not
    // owned by it.
    QVERIFY(!clicker->owned);
    QWidget* over = &app.main();
    if (caller == "Save As") over = platform::ExistingInstance<ManagerWin>();
    const QPoint offset = clicker->centre - over->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
  } else {
    QCOMPARE(inside.entries.load(), entries);
  }
}

// A copy that ends within the second shows no dialog at all, and does its
// work.
void TestLongWork::quickCopyShowsNoDialog() {
  TestEnvironment env;
  const QString library = env.userWidgets() + "/Clock.wdgt";
  env.writeFile(library + "/Clock.html", "page");
  RunningApp app;
  Inside inside;
  const platform::Override<platform::CopyObserver> observe(&inside);
  CancelClicker clicker([] { return true; });
  app.main().LoadWidget(platform::FolderItem(library));
  QCOMPARE(Loaded(app.main()), env.sandbox() + "/Clock.wdgt");
  QCOMPARE(FolderTree(env.sandbox() + "/Clock.wdgt"), QStringList{"/Clock.html = page"});
  QCOMPARE(clicker.shownAfterMs, -1);
  QCOMPARE(inside.cursors, QList<int>{int(Qt::WaitCursor)});
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QVERIFY(env.messages.messages.isEmpty());
}

void TestLongWork::openingAndListingShowIt_data() {
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("message");
  QTest::newRow("opening a text file") << "open main.js" << QString();
  QTest::newRow("opening a file that is no text")
      << "open data.bin" << "The file \"data.bin\" is not a text file, so it cannot be opened in the editor.";
  QTest::newRow("listing a widget") << "list" << QString();
}

void TestLongWork::openingAndListingShowIt() {
  QFETCH(QString, what);
  QFETCH(QString, message);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Clock.wdgt";
  env.writeFile(bundle + "/main.js", "function go() {}\n");
  env.writeFile(bundle + "/data.bin", QByteArray("no\0text", 7));
  RunningApp app;
  Main& main = app.main();
  main.LoadWidget(platform::FolderItem(bundle));
  CursorAtMessage messages;
  const platform::Override<platform::MessageSink> sink(&messages);
  // Seen from inside the work: the text going in, the rows being added.
  QList<int> inside;
  const auto note = [&] { inside << CursorHere(); };
  if (what == "list") connect(FileBox(main)->model(), &QAbstractItemModel::rowsInserted, this, note);
  else connect(Editfield1(main)->document(), &QTextDocument::contentsChange, this, note);

  if (what == "list") {
    main.LoadWidget(platform::FolderItem(bundle));
  } else {
    int row = -1;
    for (int r = 0; r < FileBox(main)->ListCount(); ++r)
      if (FileBox(main)->Cell(r, 0) == what.mid(5)) row = r;
    QVERIFY(row >= 0);
    FileBox(main)->ClickRow(row);  // selects
    FileBox(main)->ClickRow(row);  // opens
  }
  QCOMPARE(messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
  if (message.isEmpty()) {
    QVERIFY(!inside.isEmpty());
    QCOMPARE(inside, QList<int>(inside.size(), int(Qt::WaitCursor)));
  } else {
    QCOMPARE(messages.cursors, QList<int>{-1});
  }
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Opening much text or a very long line, and moving through or onto such a
// line, keep the busy cursor until the editor has painted what came of it:
// the work lies in laying the text out and drawing it, after the handler.
void TestLongWork::longLinesStayBusyUntilPainted_data() {
  QTest::addColumn<QString>("file");  // long: one long line; below: a short line, then a long one;
                                      // much: much text in short lines; short: short lines only
  QTest::addColumn<QString>("key");   // "" only open the file
  QTest::addColumn<bool>("busy");
  QTest::newRow("opening one long line") << "long" << "" << true;
  QTest::newRow("opening much text") << "much" << "" << true;
  QTest::newRow("Ctrl+End in a long line") << "long" << "ctrl+end" << true;
  QTest::newRow("Ctrl+Home in a long line") << "long" << "ctrl+home" << true;
  QTest::newRow("a letter typed in a long line") << "long" << "a" << true;
  QTest::newRow("Down onto a long line") << "below" << "down" << true;
  QTest::newRow("Ctrl+End onto a long line") << "below" << "ctrl+end" << true;
  QTest::newRow("opening short lines") << "short" << "" << false;
  QTest::newRow("moving among short lines") << "short" << "ctrl+end" << false;
}

void TestLongWork::longLinesStayBusyUntilPainted() {
  QFETCH(QString, file);
  QFETCH(QString, key);
  QFETCH(bool, busy);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Clock.wdgt";
  const QString statement = QStringLiteral("var a=1;");
  const QString longLine = statement.repeated(SyntaxColorField::kBusyLine / statement.size() + 100);
  QString text;
  if (file == "long") text = longLine;
  else if (file == "below") text = "// first\n" + longLine + "\n";
  else if (file == "much") text = QStringLiteral("body { color: red; }\n").repeated(SyntaxColorField::kBusyText / 20 + 100);
  else text = QStringLiteral("var a = 1;\n").repeated(50);
  env.writeFile(bundle + "/main.js", text.toUtf8());
  RunningApp app;
  Main& main = app.main();
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  main.LoadWidget(platform::FolderItem(bundle));
  SyntaxColorField* field = Editfield1(main);
  // The cursor as each paint of the editor begins.
  QList<int> atPaint;
  struct PaintWatch : QObject {
    QList<int>* seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) *seen << CursorHere();
      return false;
    }
  } watch;
  watch.seen = &atPaint;
  field->viewport()->installEventFilter(&watch);
  QList<int> during;

  const auto open = [&] {
    int row = -1;
    for (int r = 0; r < FileBox(main)->ListCount(); ++r)
      if (FileBox(main)->Cell(r, 0) == "main.js") row = r;
    QVERIFY(row >= 0);
    FileBox(main)->ClickRow(row);
    FileBox(main)->ClickRow(row);
  };
  if (key.isEmpty()) {
    connect(field->document(), &QTextDocument::contentsChange, this, [&] { during << CursorHere(); });
    open();
  } else {
    open();
    QTRY_VERIFY(!atPaint.isEmpty() && QGuiApplication::overrideCursor() == nullptr);
    if (key == "ctrl+home") field->moveCursor(QTextCursor::End);
    if (key == "a") field->moveCursor(QTextCursor::NextCharacter);
    QTRY_VERIFY(QGuiApplication::overrideCursor() == nullptr);
    QTest::qWait(50);
    atPaint.clear();
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, [&] { during << CursorHere(); });
    if (key == "ctrl+end") QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    else if (key == "ctrl+home") QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    else if (key == "down") QTest::keyClick(field, Qt::Key_Down);
    else QTest::keyClick(field, Qt::Key_A);
  }
  QVERIFY(!during.isEmpty());
  // Opening is busy while the text goes in, whatever it holds; a key only
  // when it meets a long line.
  QCOMPARE(during.first(), busy || key.isEmpty() ? int(Qt::WaitCursor) : -1);
  if (busy) {
    // Still busy when the handler is done, and through the paint that follows.
    QCOMPARE(CursorHere(), int(Qt::WaitCursor));
    QTRY_VERIFY(!atPaint.isEmpty());
    QCOMPARE(atPaint.first(), int(Qt::WaitCursor));
  }
  QTRY_COMPARE(QGuiApplication::overrideCursor(), nullptr);
  if (!busy) QVERIFY(!atPaint.contains(int(Qt::WaitCursor)));
  QVERIFY(env.messages.messages.isEmpty());
}

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
