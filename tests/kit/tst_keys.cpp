// Keys as KeyDown handlers see them, KeyDown raised once per key press
// inside a window, and overrides of platform services.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "kit/keys.h"
#include "platform/messages.h"
#include "platform/override.h"
#include "support/doubles/messages.h"

class TestKeys : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the key, its modifiers, the text Qt attaches, and the string a KeyDown handler
  // must see. With Control, the letter comes out plain whether or not Qt supplied text, and Shift
  // picks the capital. Keys without text map to fixed characters, and a lone modifier gives an
  // empty string.
  void keyDownText_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a" << "a";
    QTest::newRow("shifted letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << "A";
    QTest::newRow("Control letter without text") << int(Qt::Key_W) << int(Qt::ControlModifier) << "" << "w";
    QTest::newRow("Control letter as a control character") << int(Qt::Key_W) << int(Qt::ControlModifier) << "\x17" << "w";
    QTest::newRow("Control Shift letter") << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::ShiftModifier) << "" << "W";
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "\r" << "\r";
    // Return and Enter carry the same text but expect different results, so the key code decides
    // rather than the text alone.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << 0 << "\r" << QString(QChar(3));
    QTest::newRow("left arrow") << int(Qt::Key_Left) << 0 << "" << QString(QChar(28));
    QTest::newRow("down arrow") << int(Qt::Key_Down) << 0 << "" << QString(QChar(31));
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "\b" << QString(QChar(8));
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "" << QString(QChar(127));
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "\x1b" << QString(QChar(27));
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << "" << QString(QChar(12));
    QTest::newRow("accented letter") << int(Qt::Key_Eacute) << 0 << QString(QChar(0xE9)) << QString(QChar(0xE9));
    QTest::newRow("modifier alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << "";
  }

  void keyDownText() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A standalone event is enough; no widget is involved.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(platform::KeyDownText(event), expected);
  }

  void commandKeyPresses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("command");
    // Control with any non-modifier key, a digit included, counts as a command press; Control
    // pressed alone does not.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+5") << int(Qt::Key_5) << int(Qt::ControlModifier) << true;
    QTest::newRow("c") << int(Qt::Key_C) << 0 << false;
    QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << false;
  }

  void commandKeyPresses() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, command);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(platform::IsCommandKeyPress(event), command);
  }

  // A key the field does not take (Return, Escape) goes on to its parents:
  // KeyDown still sees it once, with the Command key as it was for that key.
  void keyDownOncePerPress() {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("B"), &window);
    button->move(0, 40);
    QStringList keys;
    QList<bool> command;
    // The handler returns true only for "x". CommandKey is read inside it, to see the modifier
    // state of the press being delivered.
    platform::RaiseKeyDown(&window, [&](const QString& key) {
      keys << key;
      command << platform::CommandKey();
      return key == QLatin1String("x");
    });
    window.show();
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
    // The button gets Ctrl+B, so a press on a widget other than the field also reaches KeyDown.
    QTest::keyClick(button, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X);
    QCOMPARE(keys, (QStringList{"a", "\r", QString(QChar(27)), "b", "x"}));
    QCOMPARE(command, (QList<bool>{false, false, false, true, false}));
    // True from KeyDown consumed the "x".
    QCOMPARE(field->text(), QStringLiteral("a"));
    // Keys outside the window are not its own.
    QLineEdit elsewhere;
    elsewhere.show();
    // A separate top-level field, not a child of window.
    QTest::keyClick(&elsewhere, Qt::Key_Z);
    QCOMPARE(keys.size(), 5);
  }

  // Overrides nest and give back what they replaced; nullptr is the default.
  void overridesNest() {
    using Sink = platform::Override<platform::MessageSink>;
    // No sink is installed at the start.
    QVERIFY(!Sink::Current());
    platform::RecordingMessageSink outer, inner;
    {
      Sink useOuter(&outer);
      platform::MsgBox(QStringLiteral("one"));
      {
        Sink useInner(&inner);
        platform::MsgBox(QStringLiteral("two"));
        {
          // Installing nullptr within a scope brings back the default until the scope ends.
          Sink useDefault(nullptr);
          QVERIFY(!Sink::Current());
        }
        QCOMPARE(Sink::Current(), &inner);
      }
      // With the inner override gone, messages reach the outer sink again.
      platform::MsgBox(QStringLiteral("three"));
    }
    QVERIFY(!Sink::Current());
    QCOMPARE(outer.messages, (QStringList{"one", "three"}));
    QCOMPARE(inner.messages, QStringList{"two"});
  }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
