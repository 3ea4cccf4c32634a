// Find and replace: Main.Find's three modes on the real editor, and the
// "Find and Replace" window that collects the texts.
#include <QApplication>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include "editor/findwindow.h"
#include "editor/main_window.h"
#include "editor/qvprefs.h"
#include "editor/syntaxcolorfield.h"
#include "kit/windows.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

namespace {

// Repeats piece n times, so Times("a.", 400) is an 800-character text holding 400 separate matches
// for "a".
QString Times(const QString& piece, int n) { return piece.repeated(n); }

// Runs only the pending deferred deletions, so a window that deleted itself on close is destroyed
// now, without running the event loop; the tests rely on this to make FindWindow::Existing() and
// QPointer checks see the deletion.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Shows whatever FindWindow::Instance() hands out; after a close that window may be a new one,
// which reopenedBeforeDeletionIsANewWindow checks.
FindWindow& OpenWindow() {
  FindWindow& w = FindWindow::Instance();
  w.Show();
  return w;
}

}  // namespace

class TestFind : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void find_data();
  void find();
  void replaceAllIsOneUndoStepAndRecolours();
  void windowLayout();
  void buttonEnabling_data();
  void buttonEnabling();
  void textsAreRememberedAcrossOpenings();
  void reopenedBeforeDeletionIsANewWindow();
  void buttonsDriveTheEditor();
  void returnPressesFindOnlyWhenEnabled();
  void commandWCloses_data();
  void commandWCloses();
  void menuHandlersShowTheOneWindow();
};

// Clears the remembered texts so every test's window opens with empty fields and disabled buttons;
// a closed window stores its texts there, so one test would otherwise prefill the next.
void TestFind::init() {
  QVPrefs::LastFindItem.clear();
  QVPrefs::LastReplaceitem.clear();
}

// Closes and destroys any open window so the next test starts with FindWindow::Existing() null,
// which menuHandlersShowTheOneWindow checks first.
void TestFind::cleanup() {
  if (FindWindow* w = FindWindow::Existing()) w->close();
  DeleteClosedWindows();
}

// Rows drive Main.Find directly; going by the row names, mode 0 is Find, 1 is Replace & Find and 2
// is Replace All, and presses is how many times Find is called with the same texts.
void TestFind::find_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("selStart");  // the selection before
  QTest::addColumn<QString>("search");
  QTest::addColumn<QString>("replace");
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("presses");
  QTest::addColumn<QString>("result");
  QTest::addColumn<int>("resultStart");
  QTest::addColumn<int>("resultLength");
  QTest::addColumn<int>("beeps");
  QTest::addColumn<QString>("message");

  // The caret at 8 is ignored: the search starts at the top and selects "abc" at 3, length 3.
  QTest::newRow("find: first match from the top") << "xx abc abc" << 8 << "abc" << "" << 0 << 1 << "xx abc abc"
                                                  << 3 << 3 << 0 << "";
  // A second press also starts at the top, so it selects the same match instead of moving on to
  // the one at 7.
  QTest::newRow("find again: the same match") << "xx abc abc" << 0 << "abc" << "" << 0 << 2 << "xx abc abc" << 3
                                              << 3 << 0 << "";
  QTest::newRow("find ignores case") << "say Hello" << 0 << "hELLO" << "" << 0 << 1 << "say Hello" << 4 << 5 << 0
                                     << "";
  QTest::newRow("find the last character") << "xyz" << 0 << "z" << "" << 0 << 1 << "xyz" << 2 << 1 << 0 << "";
  QTest::newRow("find across a line end") << "ab\ncd" << 0 << "b\nc" << "" << 0 << 1 << "ab\ncd" << 1 << 3 << 0
                                          << "";
  QTest::newRow("find on a later line") << "one\ntwo\nthree" << 0 << "THREE" << "" << 0 << 1 << "one\ntwo\nthree"
                                       << 8 << 5 << 0 << "";
  QTest::newRow("find keeps a no-break space") << QString("a\nx\u00a0y") << 0 << QString("x\u00a0y") << "" << 0 << 1
                                               << QString("a\nx\u00a0y") << 2 << 3 << 0 << "";
  // A miss keeps the old selection (caret 1), beeps once and reports the search text.
  QTest::newRow("find absent") << "abc" << 1 << "q" << "" << 0 << 1 << "abc" << 1 << 0 << 1
                               << "The text \"q\" could not be found.";
  QTest::newRow("find shows the text as typed") << "abc" << 0 << "<b>x</b>" << "" << 0 << 1 << "abc" << 0 << 0
                                                << 1 << "The text \"<b>x</b>\" could not be found.";
  // Replace & Find replaces the first match from the top and leaves the caret just after the
  // replacement (1, length 0) rather than selecting the next "a".
  QTest::newRow("replace the first match") << "a b a" << 4 << "a" << "X" << 1 << 1 << "X b a" << 1 << 0 << 0
                                           << "";
  // Both presses replace the "a" at 0: "aaa" becomes "abaa", then the second "a" search from the
  // top hits the new text and gives "abbaa", caret 2.
  QTest::newRow("replace twice, replacement holds the search") << "aaa" << 0 << "a" << "ab" << 1 << 2 << "abbaa"
                                                                << 2 << 0 << 0 << "";
  QTest::newRow("replace absent") << "abc" << 0 << "q" << "X" << 1 << 1 << "abc" << 0 << 0 << 1
                                  << "The text \"q\" could not be found.";
  QTest::newRow("replace with empty search") << "abc" << 0 << "" << "X" << 1 << 1 << "abc" << 0 << 0 << 1
                                             << "There is nothing to find: type the text to find first.";
  // Replace All does not rescan inserted text: "aaa" gives "ababab", the caret ends after the last
  // replacement at 6, and a finished run beeps once without a message.
  QTest::newRow("replace all, replacement holds the search") << "aaa" << 0 << "a" << "ab" << 2 << 1 << "ababab"
                                                              << 6 << 0 << 1 << "";
  // 400 replacements: the last X sits at 798, so the caret is 799, and the run beeps.
  QTest::newRow("replace all 400") << Times("a.", 400) << 0 << "a" << "X" << 2 << 1 << Times("X.", 400) << 799
                                   << 0 << 1 << "";
  // 401 replacements end with the caret at 801 and no beep; the next row shows why.
  QTest::newRow("replace all 401") << Times("a.", 401) << 0 << "a" << "X" << 2 << 1 << Times("X.", 401) << 801
                                   << 0 << 0 << "";
  // With 402 matches (case-insensitive "A"), only 401 are replaced, the final "a." stays and there
  // is no beep, so a run stops after 401 replacements.
  QTest::newRow("replace all 402") << Times("a.", 402) << 0 << "A" << "X" << 2 << 1
                                   << Times("X.", 401) + "a." << 801 << 0 << 0 << "";
  // A second Replace All starts at the top again and replaces the remaining "a" at 802; caret 803,
  // and this shorter run beeps.
  QTest::newRow("replace all again goes on from the top") << Times("X.", 401) + "a." << 0 << "a" << "X" << 2 << 1
                                                          << Times("X.", 402) << 803 << 0 << 1 << "";
  QTest::newRow("replace all, longer replacement") << "a-a-a" << 0 << "a" << "bcd" << 2 << 1 << "bcd-bcd-bcd"
                                                   << 11 << 0 << 1 << "";
  // "a-a" loses both "a"s; the caret ends at 1, where the second one was.
  QTest::newRow("replace all, empty replacement") << "a-a" << 0 << "a" << "" << 2 << 1 << "-" << 1 << 0 << 1
                                                  << "";
  QTest::newRow("replace all over several lines") << "a a\na\n\na a a" << 0 << "a" << "X" << 2 << 1
                                                 << "X X\nX\n\nX X X" << 12 << 0 << 1 << "";
  // The first match "b\na" at 1 gives "a-b\nab", the second at 2 gives "a--b", caret 3; matches
  // may span line ends.
  QTest::newRow("replace all across line ends") << "ab\nab\nab" << 0 << "b\na" << "-" << 2 << 1 << "a--b" << 3 << 0
                                                << 1 << "";
  QTest::newRow("replace all, several matches on later lines")
      << "x\nab ab\n\nab" << 0 << "AB" << "c" << 2 << 1 << "x\nc c\n\nc" << 8 << 0 << 1 << "";
  // When nothing matches, Replace All still beeps but shows no message and keeps the caret at 1.
  QTest::newRow("replace all absent") << "abc" << 1 << "q" << "X" << 2 << 1 << "abc" << 1 << 0 << 1 << "";
  // An empty search beeps and asks for a text, in every mode.
  QTest::newRow("replace all with empty search") << "abc" << 1 << "" << "X" << 2 << 1 << "abc" << 1 << 0 << 1
                                                 << "There is nothing to find: type the text to find first.";
}

void TestFind::find() {
  QFETCH(QString, text);
  QFETCH(int, selStart);
  QFETCH(QString, search);
  QFETCH(QString, replace);
  QFETCH(int, mode);
  QFETCH(int, presses);
  QFETCH(QString, result);
  QFETCH(int, resultStart);
  QFETCH(int, resultLength);
  QFETCH(int, beeps);
  QFETCH(QString, message);

  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  // SetSelStart puts the caret before any press, so rows can show that the search ignores it.
  Editfield1(m)->SetText(text);
  Editfield1(m)->SetSelStart(selStart);
  for (int i = 0; i < presses; ++i) m.Find(search, replace, mode);
  QCOMPARE(Editfield1(m)->Text(), result);
  QCOMPARE(Editfield1(m)->SelStart(), resultStart);
  QCOMPARE(Editfield1(m)->SelLength(), resultLength);
  QCOMPARE(env.messages.beeps, beeps);
  // An empty message column means no message was shown at all, not one empty message.
  QCOMPARE(env.messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
  // A replacement is a change like any other: "Please Save" shows it.
  QCOMPARE(RememberText(m)->isHidden(), result == text);
}

void TestFind::replaceAllIsOneUndoStepAndRecolours() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  // With this setting "dim" is coloured as a keyword, which the loop below relies on.
  m.SetSyntaxWords(1);
  const QString text = QStringLiteral("xx = 1;\nvar y = xx;\nxx\n");
  Editfield1(m)->SetText(text);
  // Mode 2 is Replace All; it must restyle every line it changed, including lines after the first.
  m.Find("xx", "dim", 2);
  const QString replaced = QStringLiteral("dim = 1;\nvar y = dim;\ndim\n");
  QCOMPARE(Editfield1(m)->Text(), replaced);

  // Each "dim" put in shows the keyword colour.
  for (qsizetype at = replaced.indexOf("dim"); at >= 0; at = replaced.indexOf("dim", at + 1)) {
    // Formats are stored per block with block-relative starts: the second "dim" is at 17 in a
    // block starting at 9, so its range must start at 8.
    const QTextBlock block = Editfield1(m)->document()->findBlock(int(at));
    bool keyword = false;
    // Any one range with the right start, length 3 and keyword colour passes; other ranges on the
    // line are ignored.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
      keyword = keyword || (r.start == at - block.position() && r.length == 3 &&
                            r.format.foreground().color() == Editfield1(m)->keywordColor());
    // On failure the message gives the offset of the uncoloured "dim".
    QVERIFY2(keyword, qPrintable(QString::number(at)));
  }

  // One undo step takes back every replacement.
  Editfield1(m)->undo();
  QCOMPARE(Editfield1(m)->Text(), text);
  // No undo step is left after one undo, so the whole Replace All was a single step and SetText
  // added none.
  QVERIFY(!Editfield1(m)->document()->isUndoAvailable());
  Editfield1(m)->redo();
  QCOMPARE(Editfield1(m)->Text(), replaced);
}

void TestFind::windowLayout() {
  TestEnvironment env;
  RunningApp app;
  FindWindow& w = OpenWindow();
  // Geometry is checked only once the window is exposed, after layout has settled.
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.windowTitle(), QStringLiteral("Find and Replace"));
  // Both sizes are expected to be exactly 140 high.
  QCOMPARE(w.minimumSize(), QSize(340, 140));
  // The minimum height is larger than the design height.
  QCOMPARE(w.size(), QSize(455, 140));

  struct Expected {
    const char* name;
    QRect rect;
    QString text;
  };
  // Rectangles are in window coordinates; "&&" in a button text shows as a single "&".
  const Expected controls[] = {
      {"StaticText2", QRect(21, 21, 84, 16), "Find what:"},
      {"SearchText", QRect(112, 16, 204, 22), ""},
      {"ReplaceText", QRect(112, 43, 204, 22), ""},
      {"FindButton", QRect(328, 17, 110, 20), "Find"},
      {"StaticText3", QRect(21, 46, 84, 16), "Replace what:"},
      {"ReplaceButton", QRect(328, 46, 110, 20), "Replace && Find"},
      {"ReplaceAllButton", QRect(328, 80, 110, 20), "Replace All"},
  };
  for (const Expected& e : controls) {
    // Controls are looked up by object name, so renaming one fails this test with its name.
    QWidget* c = platform::FindControl(&w, QString::fromLatin1(e.name));
    QVERIFY2(c, e.name);
    QCOMPARE(c->geometry(), e.rect);
    if (auto* b = qobject_cast<QPushButton*>(c)) {
      QCOMPARE(b->text(), e.text);
      // Buttons start disabled because init() cleared the remembered texts and the fields are
      // empty.
      QVERIFY(!b->isEnabled());
      QVERIFY(b->isDefault());
    } else if (auto* l = qobject_cast<QLineEdit*>(c)) {
      QCOMPARE(l->text(), e.text);
    } else {
      // Any control that is neither button nor line edit is expected to be a StaticText.
      QCOMPARE(qobject_cast<platform::StaticText*>(c)->Text(), e.text);
    }
  }
  // A larger window keeps the controls where they are.
  w.resize(700, 300);
  // Only Replace All is checked after the resize; it keeps its position and size.
  QCOMPARE(w.ReplaceAllButton->geometry(), QRect(328, 80, 110, 20));
}

void TestFind::buttonEnabling_data() {
  QTest::addColumn<QString>("search");
  QTest::addColumn<QString>("replace");
  QTest::addColumn<bool>("find");
  QTest::addColumn<bool>("replaceButtons");
  QTest::newRow("both empty") << "" << "" << false << false;
  // Find depends only on the search text, and both replace buttons only on the replacement, even
  // with an empty search.
  QTest::newRow("search only") << "a" << "" << true << false;
  QTest::newRow("replacement only") << "" << "b" << false << true;
  QTest::newRow("both") << "a" << "b" << true << true;
}

void TestFind::buttonEnabling() {
  QFETCH(QString, search);
  QFETCH(QString, replace);
  QFETCH(bool, find);
  QFETCH(bool, replaceButtons);
  TestEnvironment env;
  RunningApp app;
  FindWindow& w = OpenWindow();
  // Typing key by key changes the fields as a user would, so the enabling reacts to each edit.
  QTest::keyClicks(w.SearchText, search);
  QTest::keyClicks(w.ReplaceText, replace);
  QCOMPARE(w.FindButton->isEnabled(), find);
  QCOMPARE(w.ReplaceButton->isEnabled(), replaceButtons);
  QCOMPARE(w.ReplaceAllButton->isEnabled(), replaceButtons);
  // Emptying a field disables its buttons again.
  w.SearchText->selectAll();
  QTest::keyClick(w.SearchText, Qt::Key_Backspace);
  w.ReplaceText->selectAll();
  QTest::keyClick(w.ReplaceText, Qt::Key_Backspace);
  QVERIFY(!w.FindButton->isEnabled());
  QVERIFY(!w.ReplaceButton->isEnabled());
  QVERIFY(!w.ReplaceAllButton->isEnabled());
}

// A window that was closed but not yet deleted is never handed out again:
// it would vanish as soon as the event loop runs.
void TestFind::reopenedBeforeDeletionIsANewWindow() {
  TestEnvironment env;
  RunningApp app;
  // QPointer turns null once the first window is deleted, so the test can see the deletion.
  QPointer<FindWindow> first = &OpenWindow();
  QTest::keyClicks(first->SearchText, "needle");
  first->close();
  FindWindow& second = OpenWindow();
  QVERIFY(&second != first.data());
  // The new window is filled from the texts the first one stored on close.
  QCOMPARE(second.SearchText->text(), QStringLiteral("needle"));
  DeleteClosedWindows();
  QVERIFY(!first);
  // Flushing the deletion removed only the old window; the new one stays registered and shown.
  QCOMPARE(FindWindow::Existing(), &second);
  QVERIFY(second.isVisible());
}

void TestFind::textsAreRememberedAcrossOpenings() {
  TestEnvironment env;
  RunningApp app;
  {
    FindWindow& w = OpenWindow();
    QCOMPARE(w.SearchText->text(), QString());
    QTest::keyClicks(w.SearchText, "needle");
    QTest::keyClicks(w.ReplaceText, "thread");
    w.close();
  }
  DeleteClosedWindows();
  QVERIFY(!FindWindow::Existing());
  // Closing stores both texts, and they outlive the window itself.
  QCOMPARE(QVPrefs::LastFindItem, QStringLiteral("needle"));
  QCOMPARE(QVPrefs::LastReplaceitem, QStringLiteral("thread"));

  FindWindow& again = OpenWindow();
  QCOMPARE(again.SearchText->text(), QStringLiteral("needle"));
  QCOMPARE(again.ReplaceText->text(), QStringLiteral("thread"));
  QVERIFY(again.FindButton->isEnabled());
  QVERIFY(again.ReplaceButton->isEnabled());
  QVERIFY(again.ReplaceAllButton->isEnabled());
}

void TestFind::buttonsDriveTheEditor() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  Editfield1(m)->SetText("one two one two one");
  FindWindow& w = OpenWindow();
  QTest::keyClicks(w.SearchText, "one");
  QTest::keyClicks(w.ReplaceText, "1");

  // Replace & Find stays open.
  QTest::mouseClick(w.ReplaceButton, Qt::LeftButton);
  QCOMPARE(Editfield1(m)->Text(), QStringLiteral("1 two one two one"));
  QVERIFY(w.isVisible());

  // Find selects the first match and closes, keeping the texts.
  QTest::mouseClick(w.FindButton, Qt::LeftButton);
  // Find searches from the top, so the first "one" is now the one at 6, after "1 two ".
  QCOMPARE(Editfield1(m)->SelStart(), 6);
  QCOMPARE(Editfield1(m)->SelLength(), 3);
  QVERIFY(!w.isVisible());
  DeleteClosedWindows();
  QCOMPARE(QVPrefs::LastFindItem, QStringLiteral("one"));

  // Replace All closes too.
  FindWindow& again = OpenWindow();
  // The reopened window is filled from the stored texts, so Replace All changes the two remaining
  // "one"s.
  QTest::mouseClick(again.ReplaceAllButton, Qt::LeftButton);
  QCOMPARE(Editfield1(m)->Text(), QStringLiteral("1 two 1 two 1"));
  QVERIFY(!again.isVisible());
  // The single beep is the one from the Replace All run finishing; neither Replace & Find nor the
  // successful Find beeped.
  QCOMPARE(env.messages.beeps, 1);
  QVERIFY(env.messages.messages.isEmpty());
}

void TestFind::returnPressesFindOnlyWhenEnabled() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  Editfield1(m)->SetText("abc abc");
  FindWindow& w = OpenWindow();
  QTest::keyClicks(w.ReplaceText, "z");
  // With an empty search the Find button is disabled, so Return does nothing: no beep, no change,
  // window still open.
  QTest::keyClick(w.ReplaceText, Qt::Key_Return);
  QVERIFY(w.isVisible());
  QCOMPARE(env.messages.beeps, 0);
  QCOMPARE(Editfield1(m)->Text(), QStringLiteral("abc abc"));

  QTest::keyClicks(w.SearchText, "c a");
  // Return in the replace field presses Find, not Replace: "c a" is selected at 2 with length 3
  // and the text is unchanged.
  QTest::keyClick(w.ReplaceText, Qt::Key_Return);
  QCOMPARE(Editfield1(m)->SelStart(), 2);
  QCOMPARE(Editfield1(m)->SelLength(), 3);
  QCOMPARE(Editfield1(m)->Text(), QStringLiteral("abc abc"));
  QVERIFY(!w.isVisible());
}

void TestFind::commandWCloses_data() {
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<bool>("closes");
  // ControlModifier is the Command key on macOS, which the row names follow.
  QTest::newRow("command-w") << int(Qt::ControlModifier) << true;
  QTest::newRow("command-shift-w") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
  QTest::newRow("w alone is typed") << int(Qt::NoModifier) << false;
}

void TestFind::commandWCloses() {
  QFETCH(int, modifiers);
  QFETCH(bool, closes);
  TestEnvironment env;
  RunningApp app;
  FindWindow& w = OpenWindow();
  QTest::keyClicks(w.SearchText, "kept");
  QTest::keyClick(w.SearchText, Qt::Key_W, Qt::KeyboardModifiers(modifiers));
  QCOMPARE(!w.isVisible(), closes);
  // Closing keeps the field's text; without a modifier the key is typed as an ordinary "w".
  QCOMPARE(w.SearchText->text(), closes ? QStringLiteral("kept") : QStringLiteral("keptw"));
  // Closing with the key stores the search text as closing with a button does.
  if (closes) QCOMPARE(QVPrefs::LastFindItem, QStringLiteral("kept"));
}

void TestFind::menuHandlersShowTheOneWindow() {
  TestEnvironment env;
  RunningApp app;
  Main& m = app.main();
  QVERIFY(!FindWindow::Existing());
  // The Find menu handler returns false and creates and shows the window.
  QCOMPARE(m._EditFind_Action(), false);
  FindWindow* first = FindWindow::Existing();
  QVERIFY(first && first->isVisible());
  // The Replace handler also returns false and shows the same window, not a second one.
  QCOMPARE(m._EditReplace_Action(), false);
  QCOMPARE(FindWindow::Existing(), first);
}

// Qt Test runs init() before and cleanup() after each slot, and runs data-driven slots once per
// row.
QTEST_MAIN(TestFind)
#include "tst_find.moc"
