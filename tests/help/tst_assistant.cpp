// The setup assistant: its opening state, stepping forward and back with the
// instruction texts, the bounded counter, the third step's joined text, its
// buttons, and the heading band's drawing.
#include <QtTest>

#include "help/assistant.h"
#include "kit/windows.h"
#include "app/app.h"
#include "support/fixture.h"

namespace {

// A snapshot of what the stepping rows compare: counter text, whether each arrow is enabled, which
// action button shows, the instruction text and the heading.
struct State {
  QString counter;
  bool back, forward;
  QString button;  // "configure", "finish" or "" for none
  QString instruction;
  QString heading;
};

// The button field is built from both buttons' hidden flags, so both showing would read
// "configurefinish" and neither showing would read an empty string.
State Read(const Assistant& w) {
  QString button;
  if (!w.PushButton1->isHidden()) button = "configure";
  if (!w.PushButton2->isHidden()) button += "finish";
  return {w.CurrentStep->Text(), w.backButton->isEnabled(), w.forwardButton->isEnabled(), button,
          w.instructionText->Text(), w.HeadingText};
}

// kFirst is the opening text; the rows expect kAgain after any back move, and kFinish on reaching
// step three.
const QString kFirst = QStringLiteral("Click the right arrow to continue.");
const QString kAgain = QStringLiteral("Click right arrow to continue.");
const QString kFinish = QStringLiteral("Click the finish button to continue.");

}  // namespace

// Registers State with the meta-type system, which QTest::addColumn<State> requires.
Q_DECLARE_METATYPE(State)

class AssistantTest : public QObject {
  Q_OBJECT
 private slots:
  // The environment and the running app are made once for the whole case and shared by every test,
  // so cleanup must undo any change a test makes to them.
  void initTestCase() {
    env_ = std::make_unique<TestEnvironment>();
    app_ = std::make_unique<RunningApp>();
  }
  void cleanupTestCase() {
    app_.reset();
    env_.reset();
  }
  void cleanup() {
    if (Assistant* w = platform::ExistingInstance<Assistant>()) delete w;
    // Restores the carriage return that thirdStepJoinsWithTheLineEnd replaces, since the app
    // outlives each test.
    app_->app().KCr = QString(QChar(13));
  }

  void opensAtStepOne();
  void stepping_data();
  void stepping();
  void counterStaysWithinTheSteps();
  void thirdStepJoinsWithTheLineEnd();
  void buttons();
  void bandIsDrawnInItsColours();
  void titleIsRedrawnWithoutLeftovers();

 private:
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
};

void AssistantTest::opensAtStepOne() {
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  QCOMPARE(w.windowTitle(), QStringLiteral("Setup Assistant"));
  QCOMPARE(w.size(), QSize(400, 316));
  QCOMPARE(w.minimumSize(), QSize(64, 64));
  QCOMPARE(w.NumberOfSteps, 3);
  QCOMPARE(w.HeadingText, QStringLiteral("First Step - Configure"));
  QCOMPARE(w.CurrentStep->Text(), QStringLiteral("1"));
  // The counter label lives inside a disabled bevel button, which shows the number but takes no
  // clicks.
  QCOMPARE(w.CurrentStep->parentWidget(), w.BevelButton2);
  QVERIFY(!w.BevelButton2->isEnabled());
  QVERIFY(!w.backButton->isEnabled());
  QVERIFY(w.forwardButton->isEnabled());
  QVERIFY(!w.backButton->icon().isNull());
  QVERIFY(!w.forwardButton->icon().isNull());
  QVERIFY(!w.IconCanvas->Backdrop().isNull());
  QCOMPARE(w.IconCanvas->size(), QSize(32, 32));
  // The heading band spans the full 400-pixel width along the top and is 28 pixels high.
  QCOMPARE(w.windowheading->geometry(), QRect(0, 0, 400, 28));
  QCOMPARE(w.QuestionText->Text(), QStringLiteral("The first step to watermarking is to configure your watermark"));
  QVERIFY(!w.StaticText1->Text().isEmpty());
  // At step one the explanation holds no carriage return.
  QVERIFY(!w.StaticText1->Text().contains(QChar(13)));
  QCOMPARE(w.StaticText2->Text(), QStringLiteral("Click here to configure your watermark"));
  QVERIFY(w.PushButton1->isVisible());
  QCOMPARE(w.PushButton1->text(), QStringLiteral("Open configure"));
  QVERIFY(w.PushButton2->isHidden());
  QCOMPARE(w.PushButton2->text(), QStringLiteral("Finish"));
  // Finish is already the default button while it is still hidden.
  QVERIFY(w.PushButton2->isDefault());
  QCOMPARE(w.instructionText->Text(), kFirst);
  // The labels share the heading's left edge; the arrows sit on the bar at the bottom.
  for (QWidget* l : {static_cast<QWidget*>(w.QuestionText), static_cast<QWidget*>(w.StaticText1),
                     static_cast<QWidget*>(w.StaticText2), static_cast<QWidget*>(w.instructionText)})
    QCOMPARE(l->x(), 25);
  // The bar's bottom row is 315, the last row of the 316-high window.
  QCOMPARE(w.Placard1->geometry().bottom(), 315);
  QCOMPARE(w.backButton->parentWidget(), w.Placard1);
  QCOMPARE(w.forwardButton->parentWidget(), w.Placard1);
  QVERIFY(w.backButton->x() < w.BevelButton2->x() && w.BevelButton2->x() < w.forwardButton->x());
}

void AssistantTest::stepping_data() {
  QTest::addColumn<QString>("moves");  // f forward, b back
  QTest::addColumn<State>("state");
  // An empty move string checks the state straight after Show.
  QTest::newRow("opening") << "" << State{"1", false, true, "configure", kFirst, "First Step - Configure"};
  QTest::newRow("forward from 1")
      << "f" << State{"2", true, true, "", kFirst, "Step Two - use interactive mode"};
  QTest::newRow("forward from 2")
      << "ff" << State{"3", true, false, "finish", kFinish, "Step Three - How to watermark"};
  // Back from step three gives kAgain, even though moving forward from step one gave kFirst.
  QTest::newRow("back from 3") << "ffb" << State{"2", true, true, "", kAgain, "Step Two - use interactive mode"};
  QTest::newRow("back from 2") << "ffbb" << State{"1", false, true, "configure", kAgain, "First Step - Configure"};
  // Forward again keeps the text that back left.
  QTest::newRow("forward after back")
      << "ffbbf" << State{"2", true, true, "", kAgain, "Step Two - use interactive mode"};
  // kAgain appears after a single back move, even when step three was never reached.
  QTest::newRow("back from 2 first time") << "fb" << State{"1", false, true, "configure", kAgain, "First Step - Configure"};
}

void AssistantTest::stepping() {
  QFETCH(QString, moves);
  QFETCH(State, state);
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Moves go through real clicks, and each arrow must be enabled first; a disabled arrow would
  // ignore the click and the row would check the wrong state.
  for (QChar m : moves) {
    platform::BevelButton* b = m == 'f' ? w.forwardButton : w.backButton;
    QVERIFY(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
  }
  const State s = Read(w);
  QCOMPARE(s.counter, state.counter);
  QCOMPARE(s.back, state.back);
  QCOMPARE(s.forward, state.forward);
  QCOMPARE(s.button, state.button);
  QCOMPARE(s.instruction, state.instruction);
  QCOMPARE(s.heading, state.heading);
  // The step-three question keeps its trailing space.
  const QString question = state.counter == "1"   ? "The first step to watermarking is to configure your watermark"
                           : state.counter == "2" ? "Now you need to decide if you want to use interactive mode"
                                                  : "How to watermark ";
  QCOMPARE(w.QuestionText->Text(), question);
  QCOMPARE(w.StaticText2->Text(), state.counter == "1" ? "Click here to configure your watermark" : "");
  // The explanation is compared with AssistantExplanation, built from the step number with a
  // carriage return as the line end.
  QCOMPARE(w.StaticText1->Text(), AssistantExplanation(state.counter.toInt(), QString(QChar(13))));
}

void AssistantTest::counterStaysWithinTheSteps() {
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  // Disabled arrows ignore clicks; the handlers themselves stop at the ends too.
  w.backButton_Action();
  QCOMPARE(w.CurrentStep->Text(), QStringLiteral("1"));
  QVERIFY(!w.backButton->isEnabled());
  // Five calls are two more than are needed to reach step three.
  for (int i = 0; i < 5; ++i) w.forwardButton_Action();
  QCOMPARE(w.CurrentStep->Text(), QStringLiteral("3"));
  QVERIFY(!w.forwardButton->isEnabled());
  QTest::mouseClick(w.forwardButton, Qt::LeftButton);
  QCOMPARE(w.CurrentStep->Text(), QStringLiteral("3"));
  for (int i = 0; i < 5; ++i) w.backButton_Action();
  QCOMPARE(w.CurrentStep->Text(), QStringLiteral("1"));
  QVERIFY(!w.backButton->isEnabled());
  // Calls past either end report no message.
  QVERIFY(env_->messages.messages.isEmpty());
}

void AssistantTest::thirdStepJoinsWithTheLineEnd() {
  // A visible stand-in for the carriage return shows where each one goes.
  app_->app().KCr = QStringLiteral("#");
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  w.forwardButton_Action();
  w.forwardButton_Action();
  // Splitting on # counts the line ends: seven separators give eight parts, and an empty part
  // marks two line ends in a row.
  const QStringList parts = w.StaticText1->Text().split('#');
  // piece 1, KCr, KCr, pieces 2 and 3, KCr, KCr, pieces 4 and 5, KCr, piece 6, KCr, KCr, piece 7
  QCOMPARE(parts.size(), 8);
  QVERIFY(!parts[0].isEmpty() && !parts[0].startsWith(' '));
  QCOMPARE(parts[1], QString());
  // Part two holds the "? " where pieces two and three meet; parts five and seven are the only
  // ones that open with a space.
  QVERIFY(!parts[2].startsWith(' ') && parts[2].contains("? "));
  QCOMPARE(parts[3], QString());
  QVERIFY(!parts[4].startsWith(' ') && parts[4].contains(", as"));
  QVERIFY(parts[5].startsWith(' ') && parts[5].contains(QStringLiteral("folder")));
  QCOMPARE(parts[6], QString());
  QVERIFY(parts[7].startsWith(' '));
  QCOMPARE(w.QuestionText->Text(), QStringLiteral("How to watermark "));

  // With the real carriage return the label shows the empty lines.
  app_->app().KCr = QString(QChar(13));
  // The text is built from KCr when a step is entered, so the test steps back and forward again
  // for the new line end to take effect.
  w.backButton_Action();
  w.forwardButton_Action();
  // text() shows each carriage return as a newline, so the same eight lines come back, with lines
  // one, three and six empty.
  const QStringList lines = w.StaticText1->text().split('\n');
  QCOMPARE(lines.size(), 8);
  QCOMPARE(lines[1], QString());
  QCOMPARE(lines[3], QString());
  QCOMPARE(lines[6], QString());
}

void AssistantTest::buttons() {
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const State before = Read(w);
  const QString explanation = w.StaticText1->Text();
  // Open configure leaves the step, the button, the instruction and the explanation unchanged, and
  // keeps this same window open.
  QTest::mouseClick(w.PushButton1, Qt::LeftButton);
  const State after = Read(w);
  QCOMPARE(after.counter, before.counter);
  QCOMPARE(after.button, before.button);
  QCOMPARE(after.instruction, before.instruction);
  QCOMPARE(w.StaticText1->Text(), explanation);
  QCOMPARE(platform::ExistingInstance<Assistant>(), &w);
  QVERIFY(w.isVisible());

  QTest::mouseClick(w.forwardButton, Qt::LeftButton);
  QTest::mouseClick(w.forwardButton, Qt::LeftButton);
  QPointer<Assistant> old(&w);
  // Finish at step three closes the box; the registry drops it at once and the object is destroyed
  // later, so the QPointer is polled.
  QTest::mouseClick(w.PushButton2, Qt::LeftButton);
  QVERIFY(!platform::ExistingInstance<Assistant>());
  QTRY_VERIFY(old.isNull());
  Assistant& again = platform::Instance<Assistant>();
  again.Show();
  // A fresh box starts at step one with the opening texts, so no step state survives the close.
  QCOMPARE(again.CurrentStep->Text(), QStringLiteral("1"));
  QCOMPARE(again.HeadingText, QStringLiteral("First Step - Configure"));
  QCOMPARE(again.instructionText->Text(), kFirst);
  QVERIFY(env_->messages.messages.isEmpty());
}

void AssistantTest::bandIsDrawnInItsColours() {
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  const QImage band = w.windowheading->grab().toImage();
  QCOMPARE(band.size(), QSize(400, 28));
  // Reads a band pixel as a QColor so it can be compared with the expected colours.
  auto at = [&](int x, int y) { return QColor(band.pixel(x, y)); };
  const QColor fill(204, 204, 255), shade(153, 153, 255), light(255, 255, 255), edge(119, 119, 119);
  QCOMPARE(at(5, 5), fill);
  QCOMPARE(at(350, 20), fill);
  QCOMPARE(at(200, 26), shade);       // H-2
  QCOMPARE(at(399, 10), shade);       // the right edge
  QCOMPARE(at(0, 10), light);         // the left edge
  QCOMPARE(at(200, 0), light);        // the top edge
  QCOMPARE(at(0, 26), light);         // the left line ends at H-2
  QCOMPARE(at(200, 27), edge);        // the grey line over the blue bottom line
  QCOMPARE(at(0, 27), edge);
  QCOMPARE(at(399, 27), edge);
  // The title: dark pixels inside the strip at x 25..., nothing outside it.
  int dark = 0;
  // Scans every pixel: a qGray value below 100 counts as title ink, and each such pixel must fall
  // within x 24 to 323 and y 9 to 23, with the failing coordinates printed.
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 400; ++x)
      if (qGray(band.pixel(x, y)) < 100) {
        ++dark;
        QVERIFY2(x >= 24 && x < 324 && y >= 9 && y < 24, qPrintable(QString("%1,%2").arg(x).arg(y)));
      }
  // More than 20 dark pixels shows that the title was actually drawn, not only that there is no
  // stray ink.
  QVERIFY(dark > 20);
}

void AssistantTest::titleIsRedrawnWithoutLeftovers() {
  Assistant& w = platform::Instance<Assistant>();
  w.Show();
  // Each grab renders the band again, so comparing grabs shows what a repaint leaves behind.
  const QImage first = w.windowheading->grab().toImage();
  w.forwardButton_Action();
  const QImage second = w.windowheading->grab().toImage();
  // The step-two title must change the band, or the final comparison would prove nothing.
  QVERIFY(second != first);
  w.backButton_Action();
  // Back at step 1: the longer step-2 title left nothing behind.
  QCOMPARE(w.windowheading->grab().toImage(), first);
}

QTEST_MAIN(AssistantTest)
#include "tst_assistant.moc"
