// A paste or a drop whose source holds no text (no program owns the
// clipboard, no primary selection, only a picture) changes nothing in any
// text field, and never reaches through a missing source; text on the
// clipboard does arrive.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest>

#include "controls/editselectallfield.h"
#include "editor/findwindow.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "editor/widgetsaveaswin.h"
#include "platform/folderitem.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

namespace {

// Puts what the clipboard (and the primary selection) should hold.
void FillClipboard(const QString& kind) {
  // Any kind other than the three names is put on as text.
  QClipboard* clipboard = QApplication::clipboard();
  // The primary selection is filled too where the platform has one, since a middle click pastes
  // from it.
  for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) continue;
    if (kind == "nothing") {
      clipboard->clear(mode);
    } else if (kind == "picture") {
      // The clipboard takes ownership of the QMimeData given to setMimeData, so it is made with
      // new and not deleted here.
      auto* data = new QMimeData;
      QImage image(2, 2, QImage::Format_RGB32);
      image.fill(Qt::blue);
      data->setImageData(image);
      clipboard->setMimeData(data, mode);
    } else if (kind == "empty text") {
      // A null QString: text is present but empty.
      clipboard->setText(QString(), mode);
    } else {
      clipboard->setText(kind, mode);
    }
  }
}

}  // namespace

// Each case sets a field to "abc", fills the clipboard, pastes in one of three ways and checks the
// text.
class TestPaste : public QObject {
  Q_OBJECT

 private slots:
  void editorTakesTextOnly_data();
  void editorTakesTextOnly();
  void editorIgnoresAMissingSource();
  void lineFieldsTakeTextOnly_data();
  void lineFieldsTakeTextOnly();
};

void TestPaste::editorTakesTextOnly_data() {
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("result");
  // Nothing, a picture or empty text leaves "abc" by every way of pasting; only real text is
  // inserted.
  for (const char* how : {"ctrl+v", "shift+insert", "middle click"}) {
    QTest::addRow("nothing, %s", how) << "nothing" << how << "abc";
    QTest::addRow("picture, %s", how) << "picture" << how << "abc";
    QTest::addRow("empty text, %s", how) << "empty text" << how << "abc";
  }
  // The caret is at 0, so the pasted "dim " lands before "abc".
  QTest::newRow("text, ctrl+v") << "dim " << "ctrl+v" << "dim abc";
}

void TestPaste::editorTakesTextOnly() {
  QFETCH(QString, clipboard);
  QFETCH(QString, how);
  QFETCH(QString, result);
  // A middle click pastes the primary selection, which only some platforms have; elsewhere the
  // case is skipped.
  if (how == "middle click" && !QApplication::clipboard()->supportsSelection())
    QSKIP("this platform has no primary selection");
  TestEnvironment env;
  SyntaxColorField field;
  field.resize(300, 200);
  field.show();
  QVERIFY(QTest::qWaitForWindowExposed(&field));
  field.SetText("abc");
  field.SetSelStart(0);
  FillClipboard(clipboard);
  field.setFocus();
  if (how == "ctrl+v") QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
  else if (how == "shift+insert") QTest::keyClick(&field, Qt::Key_Insert, Qt::ShiftModifier);
  else QTest::mouseClick(field.viewport(), Qt::MiddleButton, {}, QPoint(2, 2));
  QCOMPARE(field.Text(), result);
  // The document counts as modified only when its text changed, so an empty paste doesn't mark it.
  QCOMPARE(field.document()->isModified(), result != "abc");
}

// Calls the mime-data hooks directly with null and with a picture: neither is insertable and
// neither changes the text, while plain text is reported as insertable.
void TestPaste::editorIgnoresAMissingSource() {
  SyntaxColorField field;
  field.SetText("abc");
  QVERIFY(!field.canInsertFromMimeData(nullptr));
  field.insertFromMimeData(nullptr);
  QMimeData picture;
  picture.setImageData(QImage(1, 1, QImage::Format_RGB32));
  QVERIFY(!field.canInsertFromMimeData(&picture));
  field.insertFromMimeData(&picture);
  QMimeData text;
  text.setText("x");
  QVERIFY(field.canInsertFromMimeData(&text));
  QCOMPARE(field.Text(), QStringLiteral("abc"));
}

void TestPaste::lineFieldsTakeTextOnly_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("result");
  // The four line fields sit in three windows: the main window, the save-as window and the find
  // window.
  for (const char* field : {"FileNameText", "EditField1", "SearchText", "ReplaceText"}) {
    for (const char* how : {"ctrl+v", "shift+insert", "middle click"}) {
      QTest::addRow("%s, nothing, %s", field, how) << field << "nothing" << how << "abc";
      QTest::addRow("%s, picture, %s", field, how) << field << "picture" << how << "abc";
    }
    // Text does arrive, at the caret (the end), by either key.
    for (const char* how : {"ctrl+v", "shift+insert"})
      QTest::addRow("%s, text, %s", field, how) << field << "x y" << how << "abcx y";
  }
}

void TestPaste::lineFieldsTakeTextOnly() {
  QFETCH(QString, field);
  QFETCH(QString, clipboard);
  QFETCH(QString, how);
  QFETCH(QString, result);
  if (how == "middle click" && !QApplication::clipboard()->supportsSelection())
    QSKIP("this platform has no primary selection");
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  QLineEdit* edit = nullptr;
  if (field == "FileNameText") {
    // The file name field takes keys only while a widget is loaded.
    const QString bundle = env.sandbox() + "/Demo.wdgt";
    env.writeFile(bundle + "/main.js", "go();\n");
    m.LoadWidget(platform::FolderItem(bundle));
    edit = FileNameText(m);
  }
  else if (field == "EditField1") edit = WidgetSaveAsWin::Instance().EditField1;
  else if (field == "SearchText") edit = FindWindow::Instance().SearchText;
  else edit = FindWindow::Instance().ReplaceText;
  // The field's own top-level window is shown so that the field can take focus and keys.
  QWidget* window = edit->window();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  edit->setText("abc");
  FillClipboard(clipboard);
  edit->setFocus();
  // The field must be enabled and writable, or an unchanged text would prove nothing.
  QVERIFY(edit->isEnabled() && !edit->isReadOnly());
  if (how == "ctrl+v") QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  else if (how == "shift+insert") QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  else QTest::mouseClick(edit, Qt::MiddleButton, {}, QPoint(2, 2));
  QCOMPARE(edit->text(), result);
  // Windows other than the main one are closed after each case.
  if (window != &m) window->close();
}

QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
