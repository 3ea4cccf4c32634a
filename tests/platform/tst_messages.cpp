// The real message dialog answers Return and Escape as its caller chose:
// a question whose action keeps nothing of what it replaces is cancelled by
// either key, so Return pressed in passing never destroys.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/dialogs.h"
#include "platform/messages.h"

using platform::DialogButton;

Q_DECLARE_METATYPE(platform::DialogButton)

namespace {

struct Pressed {
  bool shown = false;
  QString focused;  // the caption of the button that had the keyboard focus
  QString byDefault;
};

// Presses key in the message box that comes up next, as a user at it does:
// the key goes to the dialog's widget with the keyboard focus.
void PressWhenShown(Pressed* pressed, Qt::Key key) {
  QTimer::singleShot(0, [pressed, key] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      pressed->shown = true;
      // The widget that takes the keys once the dialog is the active window.
      QWidget* focus = box->focusWidget();
      if (auto* button = qobject_cast<QPushButton*>(focus)) pressed->focused = button->text();
      if (box->defaultButton()) pressed->byDefault = box->defaultButton()->text();
      QTest::keyClick(focus ? focus : box, key);
      // A key that answered nothing would leave the test waiting.
      if (box->isVisible()) box->done(0);
      return;
    }
  });
}

}  // namespace

class TestMessages : public QObject {
  Q_OBJECT

 private slots:
  void keysInTheRealDialog_data();
  void keysInTheRealDialog();
  void saveDialogKeepsAnExistingFileOnReturn_data();
  void saveDialogKeepsAnExistingFileOnReturn();
};

void TestMessages::keysInTheRealDialog_data() {
  QTest::addColumn<QString>("question");
  QTest::addColumn<int>("key");
  QTest::addColumn<DialogButton>("answer");
  QTest::addColumn<QString>("byDefault");
  // Confirm without a choice: the old copy is not kept anywhere.
  QTest::newRow("replace for good, Return") << "for good" << int(Qt::Key_Return) << DialogButton::Cancel << "Cancel";
  QTest::newRow("replace for good, Enter") << "for good" << int(Qt::Key_Enter) << DialogButton::Cancel << "Cancel";
  QTest::newRow("replace for good, Escape") << "for good" << int(Qt::Key_Escape) << DialogButton::Cancel << "Cancel";
  // The old copy goes to the Trash: Replace may be the default.
  QTest::newRow("to the Trash, Return") << "trash" << int(Qt::Key_Return) << DialogButton::Action << "Replace";
  QTest::newRow("to the Trash, Escape") << "trash" << int(Qt::Key_Escape) << DialogButton::Cancel << "Replace";
  // Save loses nothing; Escape still cancels, never Don't Save.
  QTest::newRow("unsaved text, Return") << "unsaved" << int(Qt::Key_Return) << DialogButton::Action << "Save";
  QTest::newRow("unsaved text, Escape") << "unsaved" << int(Qt::Key_Escape) << DialogButton::Cancel << "Save";
}

void TestMessages::keysInTheRealDialog() {
  QFETCH(QString, question);
  QFETCH(int, key);
  QFETCH(DialogButton, answer);
  QFETCH(QString, byDefault);
  QWidget window;
  window.setWindowTitle(QStringLiteral("asking"));
  window.resize(400, 300);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  Pressed pressed;
  PressWhenShown(&pressed, Qt::Key(key));
  const QString message = QStringLiteral("A file named \"Main.css\" already exists in this folder. Do you want to replace it?");
  DialogButton got = DialogButton::AlternateAction;
  if (question == "for good") {
    got = platform::Confirm(message, QString(), QStringLiteral("Replace")) ? DialogButton::Action : DialogButton::Cancel;
  } else if (question == "trash") {
    got = platform::Confirm(message, QString(), QStringLiteral("Replace"), DialogButton::Action) ? DialogButton::Action
                                                                                                 : DialogButton::Cancel;
  } else {
    got = platform::AskSaveChanges(QStringLiteral("Do you want to save the changes you made to \"Main.js\"?"),
                                   QStringLiteral("Your changes will be lost if you don't save them."));
  }
  QVERIFY(pressed.shown);
  QCOMPARE(pressed.byDefault, byDefault);
  // Return presses the button that has the focus: it is the default one.
  QCOMPARE(pressed.focused, byDefault);
  QCOMPARE(got, answer);
}

// The save dialog (the picture export, the manager's Save As) asks itself
// before it returns the name of an existing file; Return and Escape in
// that question keep the file, and the dialog stays open for another name.
void TestMessages::saveDialogKeepsAnExistingFileOnReturn_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("prompt");
  QTest::newRow("Return") << int(Qt::Key_Return) << QString();
  QTest::newRow("Escape") << int(Qt::Key_Escape) << QString();
  QTest::newRow("Return, with a prompt") << int(Qt::Key_Return) << QStringLiteral("Enter your new widget Name");
}

void TestMessages::saveDialogKeepsAnExistingFileOnReturn() {
  QFETCH(int, key);
  QFETCH(QString, prompt);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString existing = dir.filePath(QStringLiteral("Image.png"));
  {
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old picture");
  }
  QStringList asked;
  bool stayedOpen = false;
  // The dialog comes up; Return in its name field, which holds the existing name.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Its question comes up inside the press.
    QTimer::singleShot(0, [&, dialog] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box) {
        asked << box->text();
        if (box->defaultButton()) asked << box->defaultButton()->text();
        QWidget* focus = box->focusWidget();
        QTest::keyClick(focus ? focus : box, Qt::Key(key));
        if (box->isVisible()) box->done(0);
      }
      QTimer::singleShot(0, [&, dialog] {
        stayedOpen = dialog->isVisible();
        dialog->reject();
      });
    });
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name) QTest::keyClick(name, Qt::Key_Return);
    else QMetaObject::invokeMethod(dialog, "accept");
  });
  const platform::FolderItem chosen = platform::ShowSaveDialog(
      platform::SaveDialogOptions{QStringLiteral("Export"), prompt, dir.path(), QStringLiteral("Image.png")});
  QCOMPARE(asked.size(), 2);
  QVERIFY2(asked[0].startsWith(QStringLiteral("Image.png already exists.")), qPrintable(asked[0]));
  QVERIFY2(asked[1].contains(QStringLiteral("No")), qPrintable(asked[1]));
  QVERIFY(stayedOpen);
  QVERIFY(chosen.IsNil());
  QFile f(existing);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("old picture"));
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
