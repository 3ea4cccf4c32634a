// Edits not yet saved are never dropped without a question: quitting,
// closing the main window, loading another widget and opening another file
// ask Save / Don't Save / Cancel first, and loading a widget leaves nothing
// of the old one in the editor.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/folderitem.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using platform::DialogButton;
using platform::FolderItem;

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int Row(const Main& m, const QString& name) {
  for (int i = 0; i < FileBox(m)->ListCount(); ++i)
    if (FileBox(m)->Cell(i, 0) == name) return i;
  return -1;
}

// Opens an entry of the file tree as the user does: select, then open.
void Open(Main& m, const QString& name) {
  const int row = Row(m, name);
  QVERIFY2(row >= 0, qPrintable(name));
  m.FileBox_CellClick(row, 0, 0, 0);
  if (FileBox(m)->ListIndex() == row) m.FileBox_CellClick(row, 0, 0, 0);
}

}  // namespace

class TestUnsaved : public QObject {
  Q_OBJECT

 private slots:
  void askedBeforeTheTextIsLost_data();
  void askedBeforeTheTextIsLost();
};

void TestUnsaved::askedBeforeTheTextIsLost_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("edited");
  QTest::addColumn<DialogButton>("answer");
  QTest::addColumn<bool>("saveFails");
  for (const char* action : {"quit", "close", "load", "open"}) {
    QTest::addRow("%s, nothing unsaved", action) << action << false << DialogButton::Cancel << false;
    QTest::addRow("%s, save", action) << action << true << DialogButton::Action << false;
    QTest::addRow("%s, don't save", action) << action << true << DialogButton::AlternateAction << false;
    QTest::addRow("%s, cancel", action) << action << true << DialogButton::Cancel << false;
    // Save is chosen but the file cannot be written: the user is told, and
    // nothing goes on, so the text is still there to be saved elsewhere.
    QTest::addRow("%s, save that fails", action) << action << true << DialogButton::Action << true;
  }
}

void TestUnsaved::askedBeforeTheTextIsLost() {
  QFETCH(QString, action);
  QFETCH(bool, edited);
  QFETCH(DialogButton, answer);
  QFETCH(bool, saveFails);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Demo.wdgt";
  env.writeFile(bundle + "/main.js", "var a;\n");
  env.writeFile(bundle + "/style.css", "div {}\n");
  // The other widget has a file of the same name, which nothing of the
  // first may be saved into.
  const QString other = env.sandbox() + "/Other.wdgt";
  env.writeFile(other + "/index.html", "<p>\n");
  env.writeFile(other + "/main.js", "var other;\n");
  RunningApp app;
  Main& m = app.main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  m.LoadWidget(FolderItem(bundle));
  Open(m, "main.js");
  if (edited) {
    Editfield1(m)->setFocus();
    QTest::keyClicks(Editfield1(m), "z");
  }
  const QString text = Editfield1(m)->Text();
  env.messages.answers << answer;
  if (saveFails) {
    // A folder where the file was: Save cannot write it.
    QVERIFY(QFile::remove(bundle + "/main.js"));
    QVERIFY(QDir().mkdir(bundle + "/main.js"));
  }

  bool wentOn = false;
  if (action == "quit") {
    // Ctrl+Q in the running program; it either quits, or (after Cancel)
    // the test ends the loop itself once the question has been asked.
    bool stopped = false;
    QTimer::singleShot(0, &m, [&] { QTest::keyClick(&m, Qt::Key_Q, Qt::ControlModifier); });
    QTimer poll;
    connect(&poll, &QTimer::timeout, &m, [&] {
      if ((answer == DialogButton::Cancel || saveFails) && edited && !env.messages.dialogs.isEmpty()) {
        stopped = true;
        QCoreApplication::exit(0);
      }
    });
    poll.start(50);
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, &m, [&] {
      stopped = true;
      QCoreApplication::exit(0);
    });
    fallback.start(10000);
    QCoreApplication::exec();
    wentOn = !stopped;
  } else if (action == "close") {
    m.close();
    wentOn = !m.isVisible();
  } else if (action == "load") {
    m.LoadWidget(FolderItem(other));
    wentOn = m.Widget().Name() == "Other.wdgt";
  } else {
    Open(m, "style.css");
    wentOn = FileNameText(m)->text() == "style.css";
  }

  const bool asked = edited;
  QCOMPARE(env.messages.dialogs.size(), asked ? 1 : 0);
  if (asked) {
    const platform::MessageDialogOptions& q = env.messages.dialogs.first();
    QCOMPARE(q.message, QStringLiteral("Do you want to save the changes you made to \"main.js\"?"));
    QCOMPARE(q.explanation, QStringLiteral("Your changes will be lost if you don't save them."));
    QCOMPARE(q.actionButtonCaption, QStringLiteral("Save"));
    QVERIFY(q.alternateActionButtonVisible);
    QCOMPARE(q.alternateActionButtonCaption, QStringLiteral("Don't Save"));
    QVERIFY(q.cancelButtonVisible);
    // Save loses nothing.
    QCOMPARE(q.defaultButton, DialogButton::Action);
  }
  const bool stayed = asked && (answer == DialogButton::Cancel || saveFails);
  QCOMPARE(wentOn, !stayed);
  // Saved exactly when Save was chosen (and could be).
  if (saveFails)
    QVERIFY(QFileInfo(bundle + "/main.js").isDir());
  else
    QCOMPARE(Read(bundle + "/main.js"),
             asked && answer == DialogButton::Action ? QByteArray("zvar a;\n") : QByteArray("var a;\n"));
  if (stayed) {
    // Everything as it was: the text, its notice, the widget, the file.
    QCOMPARE(Editfield1(m)->Text(), text);
    QVERIFY(Editfield1(m)->document()->isModified());
    QVERIFY(!RememberText(m)->isHidden());
    QCOMPARE(m.Widget().Name(), QStringLiteral("Demo.wdgt"));
    QCOMPARE(FileNameText(m)->text(), QStringLiteral("main.js"));
    QVERIFY(m.isVisible());
  }
  QCOMPARE(env.messages.messages,
           saveFails ? QStringList{"unable to save file: a folder has that name"} : QStringList());
  if (action == "load" && wentOn) {
    // Nothing of the old widget is left in the editor...
    QCOMPARE(Editfield1(m)->Text(), QString());
    QCOMPARE(FileNameText(m)->text(), QString());
    QVERIFY(RememberText(m)->isHidden());
    QCOMPARE(PagePanel1(m)->Value(), 3);
    // ...so Save has no name to write: the new widget's file of the same
    // name stays as it was, and so does the old one.
    m.SaveFileButton_Action();
    QCOMPARE(Read(other + "/main.js"), QByteArray("var other;\n"));
    QCOMPARE(Read(bundle + "/main.js"),
             answer == DialogButton::Action && edited ? QByteArray("zvar a;\n") : QByteArray("var a;\n"));
    // Nothing unsaved now: loading again asks nothing.
    const qsizetype asks = env.messages.dialogs.size();
    m.LoadWidget(FolderItem(bundle));
    QCOMPARE(env.messages.dialogs.size(), asks);
  }
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
