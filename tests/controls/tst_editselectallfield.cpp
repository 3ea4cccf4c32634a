// The file-name field: its Cut/Copy/Paste/Delete contextual menu, enabled
// by the selection and the clipboard, the commands' effects, Select All and
// the error texts. Real windows, right-clicked with QtTest.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "controls/conitem.h"
#include "controls/editselectallfield.h"
#include "controls/hcmenu.h"
#include "editor/main_window.h"
#include "kit/menumanager.h"
#include "platform/override.h"
#include "support/doubles/kit/menumanager.h"
#include "kit/windows.h"
#include "support/fixture.h"

using platform::RecordingMenuManager;

namespace {

// Owns a shown top-level window holding one EditSelectAllField named "FileNameText"; the window is
// the field's Qt parent, so `field` stays valid exactly as long as this object lives.
struct FieldWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  EditSelectAllField* field = nullptr;

  // Passing false skips Open, so the field's menu is never built; the "menu never made" row of
  // errors relies on that.
  explicit FieldWindow(bool open = true) {
    window->resize(240, 60);
    field = new EditSelectAllField(window.get());
    field->setObjectName(QStringLiteral("FileNameText"));
    field->setGeometry(10, 10, 200, 22);
    if (open) field->Open();
    window->show();
  }
};

// A null string clears the clipboard and any other string, even an empty one, becomes its text;
// the data rows use a null QString to mean "no text on the clipboard".
void SetClipboard(const QString& text) {
  if (text.isNull()) QGuiApplication::clipboard()->clear();
  else QGuiApplication::clipboard()->setText(text);
}

// The clipboard's text; a null string when it holds none.
QString Clipboard() { return platform::ClipboardTextAvailable() ? platform::ClipboardText() : QString(); }

// A length of zero or less leaves no selection and puts the cursor at `start`; a positive length
// selects that many characters from `start`.
void Select(EditSelectAllField* field, int start, int length) {
  if (length > 0) field->setSelection(start, length);
  else field->setCursorPosition(start);
}

// The point (5, 5) is in widget coordinates and lies inside the field's 200 by 22 geometry.
void RightClick(QWidget* w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(5, 5)); }

}  // namespace

// Each slot gets a fresh environment and recording menu manager from init, torn down again in
// cleanup.
class TestEditSelectAllField : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TestEnvironment> env;
  std::unique_ptr<RecordingMenuManager> mm;
  // While this override lives, the platform's menu calls go to `mm` and are recorded there.
  std::unique_ptr<platform::Override<platform::MenuManager>> mmInEffect;

  // "1101": Cut, Copy, Paste and Delete as the platform menu offers them.
  static QString OfferedItems(const RecordingMenuManager& m) {
    // One character per item of the platform menu with ID 1000, in item order: '1' when enabled,
    // '0' when not. It stays empty when no such menu is registered.
    QString flags;
    if (const auto* menu = m.MenuWithID(1000))
      for (const auto& item : menu->items) flags += item.enabled ? u'1' : u'0';
    return flags;
  }

 private slots:
  // Clearing the clipboard makes every row start with no clipboard text unless it sets some.
  void init() {
    env = std::make_unique<TestEnvironment>();
    mm = std::make_unique<RecordingMenuManager>();
    mmInEffect = std::make_unique<platform::Override<platform::MenuManager>>(mm.get());
    SetClipboard(QString());
  }
  // The override goes first so it never points at a freed manager; the environment goes last.
  void cleanup() {
    mmInEffect.reset();
    mm.reset();
    env.reset();
  }

  void openBuildsTheMenu() {
    FieldWindow w;
    // Open builds H1 with four enabled items, font size 10 and mouse placement 0.
    QVERIFY(w.field->H1);
    QStringList texts;
    for (const auto& item : w.field->H1->Items) {
      texts.append(item->Text);
      QVERIFY(item->Enabled);
    }
    QCOMPARE(texts, (QStringList{"Cut", "Copy", "Paste", "Delete"}));
    QCOMPARE(w.field->H1->FontSize, 10);
    QCOMPARE(w.field->H1->MousePlacement, 0);
  }

  void contextualMenu_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("clipboard");  // null: no text on the clipboard
    QTest::addColumn<int>("choice");         // -1: dismissed; else the item's index
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    // From the rows: Cut, Copy and Delete are enabled only with a non-empty selection, and Paste
    // only when the clipboard holds text; for example, a cursor with text on the clipboard gives
    // "0010".
    QTest::addColumn<QString>("offered");  // Cut, Copy, Paste, Delete enabled

    const QString none;
    QTest::newRow("no selection, text on the clipboard") << "abcd" << 1 << 0 << "clip" << -1 << "abcd" << "clip" << "0010";
    QTest::newRow("no selection, empty clipboard") << "abcd" << 1 << 0 << none << -1 << "abcd" << none << "0000";
    QTest::newRow("selection, empty clipboard") << "abcd" << 1 << 2 << none << -1 << "abcd" << none << "1101";
    QTest::newRow("dismissed changes nothing") << "abcd" << 1 << 2 << "clip" << -1 << "abcd" << "clip" << "1111";
    // Selecting 2 characters from index 1 of "abcd" covers "bc"; Cut leaves "ad" and puts "bc" on
    // the clipboard.
    QTest::newRow("cut") << "abcd" << 1 << 2 << "clip" << 0 << "ad" << "bc" << "1111";
    QTest::newRow("cut the whole text") << "abc" << 0 << 3 << none << 0 << "" << "abc" << "1101";
    QTest::newRow("copy") << "abcd" << 1 << 2 << "clip" << 1 << "abcd" << "bc" << "1111";
    QTest::newRow("paste over the selection") << "abcd" << 1 << 2 << "XY" << 2 << "aXYd" << "XY" << "1111";
    // At cursor 2, "abcd" splits into "ab" and "cd", so pasting "XY" gives "abXYcd".
    QTest::newRow("paste at the cursor") << "abcd" << 2 << 0 << "XY" << 2 << "abXYcd" << "XY" << "0010";
    QTest::newRow("delete") << "abcd" << 1 << 2 << "clip" << 3 << "ad" << "clip" << "1111";
    QTest::newRow("delete without selection removes nothing") << "abcd" << 1 << 0 << "clip" << 3 << "abcd" << "clip" << "0010";
    // In these rows a disabled item is still scripted as the pick, and both the text and the
    // clipboard must come out unchanged.
    QTest::newRow("cut without selection does nothing") << "abcd" << 1 << 0 << "clip" << 0 << "abcd" << "clip" << "0010";
    QTest::newRow("paste without clipboard text does nothing") << "abcd" << 1 << 2 << none << 2 << "abcd" << none << "1101";
  }

  void contextualMenu() {
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboard);
    QFETCH(int, choice);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);
    QFETCH(QString, offered);

    FieldWindow w;
    w.field->SetText(text);
    Select(w.field, selStart, selLength);
    SetClipboard(clipboard);
    QString offeredWhenShown;
    QStringList textsWhenShown;
    // The enabled flags and texts are captured while the menu is being shown, since they may
    // change once the choice is handled.
    mm->onSelect = [&](RecordingMenuManager& m) {
      offeredWhenShown = OfferedItems(m);
      textsWhenShown = m.ItemTexts(1000);
    };
    // The platform numbers items from 1, so choice 0 (Cut) is picked as item 1. Dismissed rows
    // (choice -1) script no pick at all.
    if (choice >= 0) mm->Pick(1000, int16_t(choice + 1));

    RightClick(w.field);

    // Each right-click shows the menu exactly once.
    QCOMPARE(mm->SelectCount(), 1);
    QCOMPARE(textsWhenShown, (QStringList{"Cut", "Copy", "Paste", "Delete"}));
    // FontSize 10 reaches the platform as a SetMenuFont call on handle h1.
    QVERIFY(mm->calls.contains(QStringLiteral("SetMenuFont h1 0 10")));
    QCOMPARE(offeredWhenShown, offered);
    QCOMPARE(w.field->Text(), textAfter);
    QCOMPARE(Clipboard(), clipboardAfter);
    // The formats are checked only when Cut was both enabled and chosen.
    if (choice == 0 && offered[0] == u'1') {
      // Cut leaves plain text.
      for (const QString& format : QGuiApplication::clipboard()->mimeData()->formats())
        QVERIFY2(format.startsWith(QLatin1String("text/plain")), qPrintable(format));
    }
    // After the click, every platform menu has been disposed and no error message was logged.
    QCOMPARE(mm->LiveMenus(), 0);
    QVERIFY(env->messages.messages.isEmpty());
  }

  void plainClickOnlyRefreshesTheItems() {
    FieldWindow w;
    w.field->SetText(QStringLiteral("abcd"));
    w.field->setSelection(1, 2);
    SetClipboard(QStringLiteral("x"));
    // The items are disabled beforehand so the test can see that a left click turns them all back
    // on without showing the menu.
    w.field->H1->SetAllEnabled(false);

    // The click lands near the field's right end and is handled by the field itself, which clears
    // the selection.
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(w.field->width() - 5, 11));

    QCOMPARE(mm->SelectCount(), 0);
    for (const auto& item : w.field->H1->Items) QVERIFY2(item->Enabled, qPrintable(item->Text));
    // The field handled the click itself: the selection is gone.
    QVERIFY(!w.field->hasSelectedText());
    // A direct MouseDown call at (0, 0) returns false.
    QCOMPARE(w.field->MouseDown(0, 0), false);
  }

  void menuOpensAtThePointer() {
    FieldWindow w;
    // The menu is placed at the global cursor position, not at the click point: the cursor at
    // (321, 123) gives "123 321", vertical first, with item 1 passed last.
    QCursor::setPos(QPoint(321, 123));
    QTest::mouseClick(w.field, Qt::RightButton, {}, QPoint(150, 3));
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("PopUpMenuSelect")), QStringList{"PopUpMenuSelect h1 123 321 1"});
  }

  void menuKeyOpensTheMenu() {
    FieldWindow w;
    w.field->SetText(QStringLiteral("abcd"));
    w.field->setSelection(0, 2);
    mm->Pick(1000, 4);
    // A keyboard context-menu event uses its global position: (400, 250) becomes "250 400". Item 4
    // is Delete, so removing the selected "ab" from "abcd" leaves "cd".
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(20, 5), QPoint(400, 250));
    QApplication::sendEvent(w.field, &event);
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("PopUpMenuSelect")),
             QStringList{QStringLiteral("PopUpMenuSelect h1 250 400 1")});
    QCOMPARE(w.field->Text(), QStringLiteral("cd"));
  }

  void errors_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("failOn");
    QTest::newRow("menu never made") << false << QString();
    // `failOn` names the recorded platform call that the manager makes fail.
    QTest::newRow("platform menu fails") << true << "PopUpMenuSelect";
    QTest::newRow("platform fails while building") << true << "AppendMenuItemText";
  }

  // Each failure path must log the same single message, leave the text untouched and leave no
  // platform menu alive.
  void errors() {
    QFETCH(bool, open);
    QFETCH(QString, failOn);
    FieldWindow w(open);
    w.field->SetText(QStringLiteral("abcd"));
    w.field->setSelection(1, 2);
    mm->failOn = failOn;
    mm->Pick(1000, 1);
    RightClick(w.field);
    QCOMPARE(env->messages.messages, QStringList{"error in MouseDown for EditSelectAllField"});
    QCOMPARE(w.field->Text(), QStringLiteral("abcd"));
    QCOMPARE(mm->LiveMenus(), 0);
  }

  void selectAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::newRow("empty field") << "" << 0;
    QTest::newRow("cursor in the middle") << "index.html" << 5;
    // SelLength is compared with text.size(), the count of UTF-16 units, so characters wider than
    // one byte must not change the count.
    QTest::newRow("beyond one byte per character") << QStringLiteral("gr\u00FC\u00DFe \u2713") << 7;
  }

  void selectAll() {
    QFETCH(QString, text);
    QFETCH(int, cursor);
    FieldWindow w;
    w.field->SetText(text);
    w.field->setCursorPosition(cursor);
    // Select All returns false and selects from 0 to the end, wherever the cursor was.
    QCOMPARE(w.field->_EditSelectAll_Action(), false);
    QCOMPARE(w.field->SelStart(), 0);
    QCOMPARE(w.field->SelLength(), int(text.size()));
    QCOMPARE(w.field->SelText(), text);
    QVERIFY(env->messages.messages.isEmpty());
  }

  // The main window's file-name field: made and opened with the window.
  void mainWindowField() {
    RunningApp app;
    Main& main = app.main();
    main.show();
    auto* field = platform::FindControlAs<EditSelectAllField>(&main, QStringLiteral("FileNameText"));
    QVERIFY(field);
    QVERIFY(field->H1);
    // After selecting all, picking item 1 (Cut) must empty the field and put the whole name on the
    // clipboard.
    field->setEnabled(true);
    field->SetText(QStringLiteral("index.html"));
    field->_EditSelectAll_Action();
    mm->Pick(1000, 1);
    RightClick(field);
    QCOMPARE(field->Text(), QString());
    QCOMPARE(Clipboard(), QStringLiteral("index.html"));
  }

  // A real QMenu, chosen by keyboard.
  void realMenuByKeyboard() {
    // Overriding with nullptr lets real QMenus show; the lambda below expects the active popup to
    // be a QMenu.
    platform::Override<platform::MenuManager> qtMenus(nullptr);
    FieldWindow w;
    w.field->SetText(QStringLiteral("hello world"));
    w.field->setSelection(5, 6);
    QStringList shown;
    // A zero-delay timer fires once the menu's own event loop is running inside RightClick, and
    // then drives it by keyboard.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      for (QAction* a : menu->actions()) shown.append(a->text() + (a->isEnabled() ? "+" : "-"));
      QTest::keyClick(menu, Qt::Key_Up);  // from no item to the last, "Delete"
      QTest::keyClick(menu, Qt::Key_Return);
    });
    // If the script fails, the popups close anyway, so RightClick returns and the test ends.
    QTimer::singleShot(5000, [] {
      while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    RightClick(w.field);
    // Paste is disabled because init cleared the clipboard. Delete removes " world" and leaves the
    // clipboard empty.
    QCOMPARE(shown, (QStringList{"Cut+", "Copy+", "Paste-", "Delete+"}));
    QCOMPARE(w.field->Text(), QStringLiteral("hello"));
    QCOMPARE(Clipboard(), QString());
  }
};

QTEST_MAIN(TestEditSelectAllField)
#include "tst_editselectallfield.moc"
