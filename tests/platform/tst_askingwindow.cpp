// Messages, choosers and progress open over the window that asked, also
// when no window is active (a prompt has just closed, a timer fired, the
// user has not touched anything yet): never at the screen's centre.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "platform/askingwindow.h"
#include "platform/messages.h"
#include "platform/override.h"

namespace {

struct Seen {
  QWidget* parent = nullptr;
  QPoint centre;
  bool shown = false;
};

// Notes the message box that comes up next, and closes it.
void WhenMessageShows(Seen* seen) {
  QTimer::singleShot(0, [seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      seen->shown = true;
      seen->parent = box->parentWidget();
      seen->centre = box->frameGeometry().center();
      box->done(0);
    }
  });
}

std::unique_ptr<QWidget> Window(const QString& name, QRect at) {
  auto w = std::make_unique<QWidget>();
  w->setObjectName(name);
  w->setWindowTitle(name);
  auto* field = new QLineEdit(w.get());
  field->setObjectName(name + QStringLiteral("Field"));
  w->setGeometry(at);
  w->show();
  return w;
}

}  // namespace

class TestAskingWindow : public QObject {
  Q_OBJECT

 private slots:
  void messageOpensOverTheWindowThatAsked_data();
  void messageOpensOverTheWindowThatAsked();
};

void TestAskingWindow::messageOpensOverTheWindowThatAsked_data() {
  QTest::addColumn<QString>("situation");
  QTest::addColumn<QString>("expected");
  // Only one window, nothing touched yet (a message at start-up).
  QTest::newRow("start-up, nothing active") << "start-up" << "Main";
  // The user typed in Main's prompt, which has closed: Main asked.
  QTest::newRow("a prompt has just closed") << "prompt closed" << "Main";
  // The user last worked in the second window, then nothing was active.
  QTest::newRow("input last in another window") << "input in Other" << "Other";
  // A modal dialog in front asks for itself.
  QTest::newRow("from a modal dialog") << "modal" << "Dialog";
}

void TestAskingWindow::messageOpensOverTheWindowThatAsked() {
  QFETCH(QString, situation);
  QFETCH(QString, expected);
  // The real message box, not the recorder.
  const platform::Override<platform::MessageSink> real(nullptr);
  auto main = Window(QStringLiteral("Main"), QRect(300, 200, 500, 400));
  std::unique_ptr<QWidget> other;
  std::unique_ptr<QDialog> dialog;
  if (situation == "input in Other" || situation == "prompt closed") {
    other = Window(QStringLiteral("Other"), QRect(100, 80, 420, 320));
    QTest::mouseClick(other->findChild<QLineEdit*>(), Qt::LeftButton);
  }
  if (situation == "input in Other") QTest::keyClick(other->findChild<QLineEdit*>(), Qt::Key_A);
  if (situation == "prompt closed") {
    QTest::mouseClick(main->findChild<QLineEdit*>(), Qt::LeftButton);
    QDialog prompt(main.get());
    prompt.setObjectName(QStringLiteral("Prompt"));
    prompt.show();
    auto* field = new QLineEdit(&prompt);
    field->show();
    QTest::keyClick(field, Qt::Key_A);
    prompt.hide();
  }
  if (situation == "modal") {
    dialog = std::make_unique<QDialog>(main.get());
    dialog->setObjectName(QStringLiteral("Dialog"));
    dialog->setGeometry(400, 300, 200, 100);
    dialog->setModal(true);
    dialog->show();
  }
  QApplication::setActiveWindow(nullptr);
  QCOMPARE(QApplication::activeWindow(), nullptr);

  QCOMPARE(platform::AskingWindow()->objectName(), expected);
  Seen seen;
  WhenMessageShows(&seen);
  platform::MsgBox(QStringLiteral("There is already a file or folder named \"main.js\" in this folder."));
  QVERIFY(seen.shown);
  QVERIFY(seen.parent);
  QCOMPARE(seen.parent->objectName(), expected);
  const QPoint offset = seen.centre - seen.parent->frameGeometry().center();
  QVERIFY2(offset.manhattanLength() <= 20, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

  // A message dialog goes the same way.
  QApplication::setActiveWindow(nullptr);
  Seen asked;
  WhenMessageShows(&asked);
  platform::Confirm(QStringLiteral("Replace?"), QString(), QStringLiteral("Replace"));
  QVERIFY(asked.shown);
  QCOMPARE(asked.parent, seen.parent);
}

QTEST_MAIN(TestAskingWindow)
#include "tst_askingwindow.moc"
