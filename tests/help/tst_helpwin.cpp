// The help window: its topic list and texts, the selection rules, the error
// texts, Close against Ctrl+W, the mail link and the layout rule.
#include <QApplication>
#include <QEnterEvent>
#include <QHeaderView>
#include <QtTest>

#include "help/helpwin.h"
#include "help/topics.h"
#include "kit/windows.h"
#include "shell/pictures.h"
#include "support/fixture.h"

namespace {

// The line separator the topic texts use. chosenRowShowsItsBody checks that no line feed appears
// in them.
const QChar kCr(13);

// Collects Qt's warnings while a test runs; the previous handler comes back after.
class WarningCatcher {
 public:
  // The handler stays installed only while the catcher lives. The list is a function-local static
  // that outlives every catcher, so a test clears it after installing one.
  WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::Handle); }
  ~WarningCatcher() { qInstallMessageHandler(previous_); }
  static QStringList& Warnings() {
    static QStringList list;
    return list;
  }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Warning, critical and fatal messages are recorded. Other types are dropped, and nothing is
    // passed on to the previous handler.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) Warnings() << text;
  }
  QtMessageHandler previous_;
};

HelpWin& Shown() {
  // Instance builds the window on first use. Because cleanup deletes it, each slot gets a window
  // fresh from its layout.
  HelpWin& w = platform::Instance<HelpWin>();
  w.Show();
  return w;
}

}  // namespace

class HelpWinTest : public QObject {
  Q_OBJECT
 private slots:
  // A fresh environment per slot, so recorded messages and opened links start empty in every test.
  void init() { env_ = std::make_unique<TestEnvironment>(); }
  void cleanup() {
    // Deleting the window keeps one slot's selection or edited topic text from reaching the next
    // slot.
    if (HelpWin* w = platform::ExistingInstance<HelpWin>()) delete w;
    env_.reset();
  }

  void opensWithTopicsAndOverview();
  void chosenRowShowsItsBody_data();
  void chosenRowShowsItsBody();
  void clickedRowReplacesTheText();
  void clearedSelectionShowsFirstTopic();
  void emptyBodyShowsNoMatches_data();
  void emptyBodyShowsNoMatches();
  void indexWithoutTopicIsAnError_data();
  void indexWithoutTopicIsAnError();
  void closeHidesAndKeepsTheSelection();
  void commandWClosesPlainWDoesNot();
  void mailLink();
  void layoutRule_data();
  void layoutRule();
  void smallestWindowWarnsOfNothing();

 private:
  std::unique_ptr<TestEnvironment> env_;
};

void HelpWinTest::opensWithTopicsAndOverview() {
  HelpWin& w = Shown();
  QCOMPARE(w.windowTitle(), QStringLiteral("Pellora Help"));
  // The design size here is the first row of layoutRule_data.
  QCOMPARE(w.size(), QSize(677, 423));
  QCOMPARE(w.minimumSize(), QSize(64, 64));
  const QStringList names = {"How to load a widget",          "How To Save a Widget",
                             "How To Save to a new name",     "How To Preview a Widget",
                             "How To Build and Preview",      "How to navigate in the editor",
                             "How to edit a file in the editor", "How to Use the Wizard",
                             "How to use the manager"};
  QCOMPARE(w.topics, names);
  QCOMPARE(w.TopicsBox->ListCount(), 9);
  for (int i = 0; i < 9; ++i) QCOMPARE(w.TopicsBox->Cell(i, 0), names[i]);
  QCOMPARE(w.TopicsBox->headerItem()->text(0), QStringLiteral("Topics"));
  QVERIFY(!w.TopicsBox->isHeaderHidden());
  // Nothing is selected at opening, which is why the overview and not a topic fills the field.
  QCOMPARE(w.TopicsBox->ListIndex(), -1);
  // Names too long for the narrow list wrap instead of losing their ends.
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Row 0 serves as the height of one line, and row 6 has a longer name that must wrap. The item
  // rects are only laid out once the window has been exposed, hence the wait above.
  const int oneLine = w.TopicsBox->visualItemRect(w.TopicsBox->topLevelItem(0)).height();
  QVERIFY(w.TopicsBox->visualItemRect(w.TopicsBox->topLevelItem(6)).height() > oneLine);

  QCOMPARE(w.ContentText(), help::OverviewText());
  QVERIFY(w.ContentText().startsWith(QStringLiteral("Select the topic from the left to get more help") + kCr + kCr));
  // ContentText keeps the raw text with its carriage returns, while the field shows what
  // DisplayText makes of it. Both are compared.
  QCOMPARE(w.ContentField->toPlainText(), platform::DisplayText(help::OverviewText()));
  QCOMPARE(w.StaticText2->Text(), QStringLiteral("For Additional Help:") + kCr + QStringLiteral("Email"));
  QCOMPARE(w.StaticText3->Text(), QStringLiteral("support@brenvik.example"));
  QCOMPARE(w.StaticText3->palette().color(QPalette::WindowText), QColor(24, 34, 205));
  QCOMPARE(w.StaticText3->parentWidget(), w.Canvas1);
  QCOMPARE(w.PushButton1->text(), QStringLiteral("Close"));
  // The topic labels exist, hold the bodies and are never shown.
  for (int i = 0; i < 9; ++i) {
    QVERIFY(w.TopicText(i));
    QVERIFY(w.TopicText(i)->isHidden());
    QCOMPARE(w.TopicText(i)->Text(), help::TopicBodies()[i]);
  }
  // Index 9 is one past the nine topics and gives a null label.
  QVERIFY(!w.TopicText(9));
  // The top strip: the mail link right of the label's "Email" line, Close at the top right.
  QVERIFY(w.Canvas1->x() > w.StaticText2->x());
  QVERIFY(w.Canvas1->y() > w.StaticText2->y());
  QVERIFY(w.Canvas1->geometry().bottom() < w.ContentField->y());
  QVERIFY(w.PushButton1->geometry().right() < 677);
  QVERIFY(w.PushButton1->x() > w.Canvas1->geometry().right());
  QVERIFY(env_->messages.messages.isEmpty());
}

void HelpWinTest::chosenRowShowsItsBody_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("heading");
  const char* headings[] = {"To load a Widget",
                            "How To Save a Widget",
                            "How To Save a Widget to a new name",
                            "How To Preview Widget",
                            "How To build and Preview Widget",
                            "How to navigate in the editor",
                            "How to edit a file in the editor",
                            "How to Use the Wizard",
                            "How to use the manager"};
  // The headings differ from the list names. For example, row 0 is listed as "How to load a
  // widget" but its body starts "To load a Widget".
  for (int i = 0; i < 9; ++i) QTest::addRow("row %d", i) << i << QString::fromLatin1(headings[i]);
}

void HelpWinTest::chosenRowShowsItsBody() {
  QFETCH(int, row);
  QFETCH(QString, heading);
  HelpWin& w = Shown();
  w.TopicsBox->SetListIndex(row);
  const QString text = w.ContentText();
  // Heading, an empty line, then paragraphs separated by empty lines.
  QVERIFY2(text.startsWith(heading + kCr + kCr), qPrintable(text.left(60)));
  // The text must run more than 40 characters past the heading, so a body follows and not only the
  // heading.
  QVERIFY(text.size() > heading.size() + 40);
  QVERIFY(!text.contains(QChar(10)));
  QVERIFY(!text.endsWith(kCr));
  QCOMPARE(text, help::TopicBodies()[row]);
  QCOMPARE(w.ContentField->toPlainText(), platform::DisplayText(text));
  QVERIFY(env_->messages.messages.isEmpty());
}

void HelpWinTest::clickedRowReplacesTheText() {
  HelpWin& w = Shown();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const QRect row3 = w.TopicsBox->visualItemRect(w.TopicsBox->topLevelItem(3));
  // Clicks at the row's centre in viewport coordinates, so the selection goes through the list's
  // own mouse handling rather than SetListIndex.
  QTest::mouseClick(w.TopicsBox->viewport(), Qt::LeftButton, {}, row3.center());
  QCOMPARE(w.ContentText(), help::TopicBodies()[3]);
  QVERIFY(w.ContentText().startsWith(QStringLiteral("How To Preview Widget")));
  const QRect row7 = w.TopicsBox->visualItemRect(w.TopicsBox->topLevelItem(7));
  QTest::mouseClick(w.TopicsBox->viewport(), Qt::LeftButton, {}, row7.center());
  QCOMPARE(w.ContentText(), help::TopicBodies()[7]);
  QCOMPARE(w.ContentField->toPlainText(), platform::DisplayText(help::TopicBodies()[7]));
}

void HelpWinTest::clearedSelectionShowsFirstTopic() {
  HelpWin& w = Shown();
  w.TopicsBox->SetListIndex(6);
  QCOMPARE(w.ContentText(), help::TopicBodies()[6]);
  // Clearing must update the field through the same path as choosing a row.
  w.TopicsBox->clearSelection();
  // Not the overview and not an error: the first topic.
  QCOMPARE(w.ContentText(), help::TopicBodies()[0]);
  QVERIFY(w.ContentText().startsWith(QStringLiteral("To load a Widget")));
  QVERIFY(env_->messages.messages.isEmpty());
}

void HelpWinTest::emptyBodyShowsNoMatches_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("shown");
  // The rows pin the rule: only a body that is empty or a single blank gets the no-match text. Two
  // blanks would also trim to empty, so this is not a trimmed-empty test.
  QTest::newRow("empty") << "" << "No matches found. Please try again";
  QTest::newRow("one blank") << " " << "No matches found. Please try again";
  QTest::newRow("two blanks are a body") << "  " << "  ";
  QTest::newRow("one letter") << "x" << "x";
}

void HelpWinTest::emptyBodyShowsNoMatches() {
  QFETCH(QString, body);
  QFETCH(QString, shown);
  HelpWin& w = Shown();
  // Topic 4's hidden label is edited before row 4 is chosen. This shows the field is filled from
  // the label at selection time.
  w.TopicText(4)->SetText(body);
  w.TopicsBox->SetListIndex(4);
  QCOMPARE(w.ContentText(), shown);
  QVERIFY(env_->messages.messages.isEmpty());
}

void HelpWinTest::indexWithoutTopicIsAnError_data() {
  QTest::addColumn<int>("index");
  // Each index falls outside 0 to 8, the indexes of the nine topics.
  QTest::newRow("below") << -1;
  QTest::newRow("just past the last") << 9;
  QTest::newRow("far past") << 1000;
}

void HelpWinTest::indexWithoutTopicIsAnError() {
  QFETCH(int, index);
  HelpWin& w = Shown();
  // Called directly rather than through the list, so indexes the list could never produce reach
  // it.
  w.LoadTopicInfo(index);
  // The failure is reported as exactly one fixed message and goes no further than LoadTopicInfo.
  QCOMPARE(env_->messages.messages, QStringList{"Error in LoadTopicInfo"});
  // The field was cleared before the failure.
  QCOMPARE(w.ContentText(), QString());
  QCOMPARE(w.ContentField->toPlainText(), QString());
  // The window goes on working.
  w.TopicsBox->SetListIndex(2);
  QCOMPARE(w.ContentText(), help::TopicBodies()[2]);
}

void HelpWinTest::closeHidesAndKeepsTheSelection() {
  HelpWin& w = Shown();
  w.TopicsBox->SetListIndex(5);
  // Close hides the window; ExistingInstance below still returns the same object.
  QTest::mouseClick(w.PushButton1, Qt::LeftButton);
  QVERIFY(!w.isVisible());
  QCOMPARE(platform::ExistingInstance<HelpWin>(), &w);
  HelpWin& again = Shown();
  QCOMPARE(&again, &w);
  QVERIFY(w.isVisible());
  QCOMPARE(w.TopicsBox->ListIndex(), 5);
  QCOMPARE(w.ContentText(), help::TopicBodies()[5]);
  // Open did not run again: the list still has nine rows.
  QCOMPARE(w.TopicsBox->ListCount(), 9);
  QCOMPARE(w.topics.size(), 9);
}

void HelpWinTest::commandWClosesPlainWDoesNot() {
  HelpWin& w = Shown();
  // The window must be active so the unmodified key presses reach it as a user's would.
  QVERIFY(QTest::qWaitForWindowActive(&w));
  w.TopicsBox->SetListIndex(5);
  // Plain W and Shift+W are sent to the window and to the list; neither may close it.
  QTest::keyClick(&w, Qt::Key_W);
  QTest::keyClick(w.TopicsBox, Qt::Key_W, Qt::ShiftModifier);
  QCOMPARE(platform::ExistingInstance<HelpWin>(), &w);
  QVERIFY(w.isVisible());
  // Ctrl+W removes the instance at once, but the object is deleted later. QTRY_VERIFY spins the
  // event loop until the QPointer goes null.
  QPointer<HelpWin> old(&w);
  QTest::keyClick(w.TopicsBox, Qt::Key_W, Qt::ControlModifier);
  QVERIFY(!platform::ExistingInstance<HelpWin>());
  QTRY_VERIFY(old.isNull());
  // The next opening starts from the layout.
  HelpWin& fresh = Shown();
  QCOMPARE(fresh.TopicsBox->ListIndex(), -1);
  QCOMPARE(fresh.ContentText(), help::OverviewText());
  QCOMPARE(fresh.TopicsBox->ListCount(), 9);
}

void HelpWinTest::mailLink() {
  HelpWin& w = Shown();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // QEnterEvent takes local, window and global positions, all mapped from the same point inside
  // the link canvas.
  const QPointF inside(5, 5);
  QEnterEvent enter(inside, w.Canvas1->mapTo(&w, inside), w.Canvas1->mapToGlobal(inside));
  QApplication::sendEvent(w.Canvas1, &enter);
  const std::optional<QCursor> hand = pictures::WebCursor();
  QVERIFY(hand);
  // Entering sets the window's cursor to the bitmap from WebCursor. It is matched by image and hot
  // spot, not by shape alone.
  QCOMPARE(w.cursor().shape(), Qt::BitmapCursor);
  QCOMPARE(w.cursor().pixmap().toImage(), hand->pixmap().toImage());
  QCOMPARE(w.cursor().hotSpot(), hand->hotSpot());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w.Canvas1, &leave);
  // Leaving the canvas brings back the arrow.
  QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);

  // A click on the address itself reaches the link.
  QTest::mouseClick(w.StaticText3, Qt::LeftButton, {}, QPoint(10, 8));
  QCOMPARE(env_->opener.urls, QStringList{"mailto:support@brenvik.example"});
  // A click on the canvas outside the label opens the link too, so a second URL is recorded.
  QTest::mouseClick(w.Canvas1, Qt::LeftButton, {}, QPoint(2, 2));
  QCOMPARE(env_->opener.urls.size(), 2);
  QVERIFY(env_->messages.messages.isEmpty());
  QVERIFY(w.isVisible());
}

void HelpWinTest::layoutRule_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QSize>("field");
  QTest::addColumn<int>("listHeight");
  // The field sits at (172, 50) and is the window size less 175 by 65, held at zero. The list
  // starts at y 13 and is the height less 35. For example, 677 by 423 gives a 502 by 358 field and
  // a 388 list, and 64 by 64 gives 0 by 0 and 29.
  QTest::newRow("design size") << QSize(677, 423) << QSize(502, 358) << 388;
  QTest::newRow("800 x 500") << QSize(800, 500) << QSize(625, 435) << 465;
  QTest::newRow("just the margins") << QSize(175, 65) << QSize(0, 0) << 30;
  QTest::newRow("narrower than the list") << QSize(120, 300) << QSize(0, 235) << 265;
  QTest::newRow("smallest") << QSize(64, 64) << QSize(0, 0) << 29;
}

void HelpWinTest::layoutRule() {
  QFETCH(QSize, size);
  QFETCH(QSize, field);
  QFETCH(int, listHeight);
  HelpWin& w = Shown();
  w.resize(size);
  QCOMPARE(w.size(), size);
  QCOMPARE(w.ContentField->geometry(), QRect(QPoint(172, 50), field));
  QCOMPARE(w.TopicsBox->geometry(), QRect(7, 13, 155, listHeight));
  QCOMPARE(w.Line1->Y1(), size.height());
  QCOMPARE(w.Line1->Y2(), -1);
  QCOMPARE(w.Line1->X1(), 167);
  // The divider at x 167 runs from y -1 to the window height, so its geometry is height + 2 tall;
  // at 423 that is 425.
  QCOMPARE(w.Line1->geometry(), QRect(167, -1, 1, size.height() + 2));
  // Nothing else moves.
  const QRect close = w.PushButton1->geometry();
  const QRect link = w.Canvas1->geometry();
  // Growing by 40 by 30 shows that Close and the link stay anchored to the top left.
  w.resize(size + QSize(40, 30));
  QCOMPARE(w.PushButton1->geometry(), close);
  QCOMPARE(w.Canvas1->geometry(), link);
}

void HelpWinTest::smallestWindowWarnsOfNothing() {
  HelpWin& w = Shown();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.TopicsBox->SetListIndex(8);
  // From here on (showing itself makes the offscreen platform say it cannot raise).
  WarningCatcher catcher;
  WarningCatcher::Warnings().clear();
  // 10 by 10 and 170 by 60 ask for less than the 64 by 64 minimum, which the size check below
  // requires the window to keep. The loop ends at the design size so the last compare shows that
  // resizing still takes effect.
  for (const QSize& size : {QSize(64, 64), QSize(10, 10), QSize(170, 60), QSize(677, 423)}) {
    w.resize(size);
    // Lets the resize and layout events run before anything is measured.
    QCoreApplication::processEvents();
    QVERIFY(w.width() >= 64 && w.height() >= 64);
    QVERIFY(w.ContentField->width() >= 0 && w.ContentField->height() >= 0);
    QVERIFY(w.TopicsBox->height() >= 0);
    // Painting at that size draws without complaint.
    QVERIFY(!w.grab().isNull());
  }
  QCOMPARE(w.size(), QSize(677, 423));
  QCOMPARE(WarningCatcher::Warnings(), QStringList());
}

QTEST_MAIN(HelpWinTest)
#include "tst_helpwin.moc"
