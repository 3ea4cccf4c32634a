// Edits not yet saved are never dropped without a question: quitting,
// closing the main window, loading another widget and opening another file
// ask Save / Don't Save / Cancel first, and loading a widget leaves nothing
// of the old one in the editor.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/folderitem.h"
#include "support/fixture.h"

using platform::DialogButton;
using platform::FolderItem;

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int Row(const Main& m, const QString& name) {
  for (int i = 0; i < m.FileBox->ListCount(); ++i)
    if (m.FileBox->Cell(i, 0) == name) return i;
  return -1;
}

// Opens an entry of the file tree as the user does: select, then open.
void Open(Main& m, const QString& name) {
  const int row = Row(m, name);
  QVERIFY2(row >= 0, qPrintable(name));
  m.FileBox_CellClick(row, 0, 0, 0);
  if (m.FileBox->ListIndex() == row) m.FileBox_CellClick(row, 0, 0, 0);
}

}  // namespace

class TestUnsaved : public QObject {
  Q_OBJECT

 private slots:
  void askedBeforeTheTextIsLost_data();
  void askedBeforeTheTextIsLost();
  void saveThatFailsGoesNoFurther();
  void loadingClearsTheEditor();
};

void TestUnsaved::askedBeforeTheTextIsLost_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("edited");
  QTest::addColumn<DialogButton>("answer");
  for (const char* action : {"quit", "close", "load", "open"}) {
    QTest::addRow("%s, nothing unsaved", action) << action << false << DialogButton::Cancel;
    QTest::addRow("%s, save", action) << action << true << DialogButton::Action;
    QTest::addRow("%s, don't save", action) << action << true << DialogButton::AlternateAction;
    QTest::addRow("%s, cancel", action) << action << true << DialogButton::Cancel;
  }
}

void TestUnsaved::askedBeforeTheTextIsLost() {
  QFETCH(QString, action);
  QFETCH(bool, edited);
  QFETCH(DialogButton, answer);
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Demo.wdgt";
  env.writeFile(bundle + "/main.js", "var a;\n");
  env.writeFile(bundle + "/style.css", "div {}\n");
  const QString other = env.sandbox() + "/Other.wdgt";
  env.writeFile(other + "/index.html", "<p>\n");
  RunningApp app;
  Main& m = app.main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  m.LoadWidget(FolderItem(bundle));
  Open(m, "main.js");
  if (edited) {
    m.Editfield1->setFocus();
    QTest::keyClicks(m.Editfield1, "z");
  }
  const QString text = m.Editfield1->Text();
  env.messages.answers << answer;

  bool wentOn = false;
  if (action == "quit") {
    // Ctrl+Q in the running program; it either quits, or (after Cancel)
    // the test ends the loop itself once the question has been asked.
    bool stopped = false;
    QTimer::singleShot(0, &m, [&] { QTest::keyClick(&m, Qt::Key_Q, Qt::ControlModifier); });
    QTimer poll;
    connect(&poll, &QTimer::timeout, &m, [&] {
      if (answer == DialogButton::Cancel && edited && !env.messages.dialogs.isEmpty()) {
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
    wentOn = m.Widget.Name() == "Other.wdgt";
  } else {
    Open(m, "style.css");
    wentOn = m.FileNameText->text() == "style.css";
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
  }
  const bool cancelled = asked && answer == DialogButton::Cancel;
  QCOMPARE(wentOn, !cancelled);
  // Saved exactly when Save was chosen.
  QCOMPARE(Read(bundle + "/main.js"),
           asked && answer == DialogButton::Action ? QByteArray("zvar a;\n") : QByteArray("var a;\n"));
  if (cancelled) {
    // Everything as it was: the text, its notice, the widget, the file.
    QCOMPARE(m.Editfield1->Text(), text);
    QVERIFY(m.Editfield1->document()->isModified());
    QVERIFY(!m.RememberText->isHidden());
    QCOMPARE(m.Widget.Name(), QStringLiteral("Demo.wdgt"));
    QCOMPARE(m.FileNameText->text(), QStringLiteral("main.js"));
    QVERIFY(m.isVisible());
  }
  QVERIFY(env.messages.messages.isEmpty());
}

// Save is chosen but the file cannot be written: the user is told, and
// nothing goes on, so the text is still there to be saved elsewhere.
void TestUnsaved::saveThatFailsGoesNoFurther() {
  TestEnvironment env;
  const QString bundle = env.sandbox() + "/Demo.wdgt";
  env.writeFile(bundle + "/main.js", "var a;\n");
  const QString other = env.sandbox() + "/Other.wdgt";
  env.writeFile(other + "/index.html", "<p>\n");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(bundle));
  Open(m, "main.js");
  m.Editfield1->SetSelStart(0);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
  QApplication::sendEvent(m.Editfield1, &press);
  // A folder where the file was: Save cannot write it.
  QVERIFY(QFile::remove(bundle + "/main.js"));
  QVERIFY(QDir().mkdir(bundle + "/main.js"));
  env.messages.answers << DialogButton::Action;
  m.LoadWidget(FolderItem(other));
  QCOMPARE(env.messages.dialogs.size(), 1);
  QCOMPARE(env.messages.messages, QStringList{"unable to save file"});
  QCOMPARE(m.Widget.Name(), QStringLiteral("Demo.wdgt"));
  QCOMPARE(m.Editfield1->Text(), QStringLiteral("zvar a;\n"));
  QVERIFY(!m.RememberText->isHidden());
}

// After another widget is loaded nothing of the old one is left to be saved
// into the new one's file of the same name.
void TestUnsaved::loadingClearsTheEditor() {
  TestEnvironment env;
  const QString first = env.sandbox() + "/First.wdgt";
  env.writeFile(first + "/main.js", "var first;\n");
  const QString second = env.sandbox() + "/Second.wdgt";
  env.writeFile(second + "/main.js", "var second;\n");
  RunningApp app;
  Main& m = app.main();
  m.LoadWidget(FolderItem(first));
  Open(m, "main.js");
  m.Editfield1->SetSelStart(0);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
  QApplication::sendEvent(m.Editfield1, &press);
  env.messages.answers << DialogButton::AlternateAction;
  m.LoadWidget(FolderItem(second));
  QCOMPARE(m.Widget.Name(), QStringLiteral("Second.wdgt"));
  QCOMPARE(m.Editfield1->Text(), QString());
  QCOMPARE(m.FileNameText->text(), QString());
  QVERIFY(m.RememberText->isHidden());
  QCOMPARE(m.PagePanel1->Value(), 3);

  // Save now has no name to write: the second widget's file stays as it was.
  m.SaveFileButton_Action();
  QCOMPARE(Read(second + "/main.js"), QByteArray("var second;\n"));
  QCOMPARE(Read(first + "/main.js"), QByteArray("var first;\n"));
  // Nothing unsaved now: loading again asks nothing.
  m.LoadWidget(FolderItem(first));
  QCOMPARE(env.messages.dialogs.size(), 1);
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
