// The About box: its texts and picture, where it opens, and that a click
// anywhere closes it; a missing application icon is reported.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "help/about.h"
#include "platform/override.h"
#include "platform/screens.h"
#include "kit/windows.h"
#include "shell/pictures.h"
#include "support/fixture.h"

// Each test gets a fresh fixture and a 1280 by 800 main screen from init, and cleanup deletes any
// box a test left behind, so every test starts with no About instance.
class AboutTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    env_ = std::make_unique<TestEnvironment>();
    // The screen override reads screenSize_, which lives as long as the test object; the expected
    // opening point of 352, 250 in the other tests depends on this size.
    screen_ = std::make_unique<platform::Override<platform::MainScreenPlace>>(&screenSize_);
  }
  void cleanup() {
    if (About* w = platform::ExistingInstance<About>()) delete w;
    // The override is dropped before the environment, the reverse of the order init made them in.
    screen_.reset();
    env_.reset();
  }

  void showsTextPictureAndCredit();
  void placement_data();
  void placement();
  void opensCentredAboveTheMiddle();
  void showingAgainDoesNotPlaceAgain();
  void clickAnywhereCloses_data();
  void clickAnywhereCloses();
  void missingIconIsReported();

 private:
  std::unique_ptr<TestEnvironment> env_;
  platform::MainScreenPlace screenSize_{QSize(1280, 800)};
  std::unique_ptr<platform::Override<platform::MainScreenPlace>> screen_;
};

void AboutTest::showsTextPictureAndCredit() {
  About& w = platform::Instance<About>();
  w.Show();
  QCOMPARE(w.windowTitle(), QStringLiteral("About Pellora"));
  QCOMPARE(w.size(), QSize(576, 200));
  QCOMPARE(w.minimumSize(), QSize(64, 64));
  const QChar cr(13);
  const QString blurb = QStringLiteral("Pellora") + QString(37, ' ') + QStringLiteral("By Brenvik Design") + cr + cr +
                        QStringLiteral("*Manage your widgets") + cr + QStringLiteral("*Create new widgets") + cr +
                        QStringLiteral("*Widget Wizard");
  QCOMPARE(w.StaticTextx(0)->Text(), blurb);
  QCOMPARE(w.StaticTextx(0)->objectName(), QStringLiteral("StaticTextx"));
  // text() is the displayed form: the four carriage returns in the blurb become newlines, giving
  // five lines.
  QCOMPARE(w.StaticTextx(0)->text().split('\n').size(), 5);
  // There is only one StaticTextx control, so index 1 yields null.
  QVERIFY(!w.StaticTextx(1));

  // The icon at the top right, the blurb at the top left, credit below it, Close at the bottom.
  QCOMPARE(w.Canvas1->size(), QSize(128, 123));
  // The images are compared pixel by pixel, so the icon must match the PLR128 picture exactly,
  // transparency included.
  QCOMPARE(w.Canvas1->Backdrop().toImage(), pictures::PLR128().toImage());
  QVERIFY(w.Canvas1->Backdrop().hasAlphaChannel());
  QVERIFY(w.Canvas1->geometry().right() < 576);
  QVERIFY(w.Canvas1->y() < 30);
  QVERIFY(w.StaticTextx0->geometry().right() < w.Canvas1->x());
  QVERIFY(w.StaticTextx0->y() < 30);
  QVERIFY(w.StaticText1->y() >= w.StaticTextx0->geometry().bottom());
  QVERIFY(!w.StaticText1->Text().isEmpty());
  QVERIFY(w.StaticText1->Text().contains(QStringLiteral(".example")));
  QVERIFY(w.CloseButton1->y() > w.StaticText1->geometry().bottom());
  QVERIFY(w.CloseButton1->geometry().bottom() < 200);
  QCOMPARE(w.CloseButton1->text(), QStringLiteral("Close"));
  // The texts fit their labels.
  const QFontMetrics metrics(w.StaticTextx0->font());
  QVERIFY(metrics.horizontalAdvance(w.StaticTextx0->text().split('\n').first()) <= w.StaticTextx0->width());
  QVERIFY(QFontMetrics(w.StaticText1->font()).horizontalAdvance(w.StaticText1->text()) <= w.StaticText1->width());
  // A normal opening reports no message.
  QVERIFY(env_->messages.messages.isEmpty());
}

// The expected points match half of (screen minus box), truncated toward zero, with 50 more taken
// off the vertical: for 1280 by 800, (1280-576)/2 = 352 and (800-200)/2 - 50 = 250; for 401 by
// 301, -175/2 truncates to -87 and 101/2 - 50 = 0.
void AboutTest::placement_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QPoint>("topLeft");
  QTest::newRow("1280 x 800") << QSize(1280, 800) << QPoint(352, 250);
  QTest::newRow("1024 x 768") << QSize(1024, 768) << QPoint(224, 234);
  QTest::newRow("odd sizes truncate") << QSize(1281, 801) << QPoint(352, 250);
  QTest::newRow("screen narrower than the box") << QSize(401, 301) << QPoint(-87, 0);
}

void AboutTest::placement() {
  QFETCH(QSize, screen);
  QFETCH(QPoint, topLeft);
  QCOMPARE(AboutPlacement(screen, QSize(576, 200)), topLeft);
}

void AboutTest::opensCentredAboveTheMiddle() {
  About& w = platform::Instance<About>();
  // The box is already placed when it is made, before Show is called.
  QCOMPARE(w.geometry().topLeft(), QPoint(352, 250));
  w.Show();
  QCOMPARE(w.geometry(), QRect(352, 250, 576, 200));
}

void AboutTest::showingAgainDoesNotPlaceAgain() {
  About& w = platform::Instance<About>();
  w.Show();
  w.move(40, 60);
  const QPoint moved = w.geometry().topLeft();
  // A second request returns the same box, and Show does not move it back to the centred point.
  platform::Instance<About>().Show();
  QCOMPARE(&platform::Instance<About>(), &w);
  QCOMPARE(w.geometry().topLeft(), moved);
}

void AboutTest::clickAnywhereCloses_data() {
  QTest::addColumn<QString>("target");
  // Each row names a control by its object name; the "About" row clicks the window itself.
  QTest::newRow("window") << "About";
  QTest::newRow("blurb") << "StaticTextx";
  QTest::newRow("icon") << "Canvas1";
  QTest::newRow("credit") << "StaticText1";
  QTest::newRow("Close") << "CloseButton1";
}

void AboutTest::clickAnywhereCloses() {
  QFETCH(QString, target);
  About& w = platform::Instance<About>();
  w.Show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QPointer<About> box(&w);
  // Controls are looked up by object name under the box; the window row uses a point of its own
  // instead of a control's corner.
  QWidget* where = target == "About" ? &w : platform::FindControl(&w, target);
  QVERIFY(where);
  const QPoint at = target == "About" ? QPoint(300, 190) : QPoint(4, 4);
  QTest::mouseClick(where, Qt::LeftButton, {}, at);
  // The registry forgets the box at once, but the object may be destroyed later, so the QPointer
  // is polled with QTRY_VERIFY.
  QVERIFY(!platform::ExistingInstance<About>());
  QTRY_VERIFY(box.isNull());
  // The next opening makes and places a new box.
  About& again = platform::Instance<About>();
  QCOMPARE(again.geometry().topLeft(), QPoint(352, 250));
  QVERIFY(env_->messages.messages.isEmpty());
}

void AboutTest::missingIconIsReported() {
  QTemporaryDir resources;
  QVERIFY(QDir(resources.path()).mkpath("pictures"));
  // The store is rooted at a temporary folder that holds only an empty pictures directory, so no
  // icon can load; the override keeps it in effect until the test ends.
  pictures::Store empty(resources.path());
  platform::Override<pictures::Store> emptyInEffect(&empty);
  About& w = platform::Instance<About>();
  w.Show();
  // The failed picture load produces exactly one message.
  QCOMPARE(env_->messages.messages, QStringList{"Error in AboutOpen"});
  // The box stays open, placed, without its picture.
  QVERIFY(w.isVisible());
  QCOMPARE(w.geometry().topLeft(), QPoint(352, 250));
  QVERIFY(w.Canvas1->Backdrop().isNull());
  // The blurb is still set after the failure.
  QCOMPARE(w.StaticTextx(0)->Text().left(7), QStringLiteral("Pellora"));
}

QTEST_MAIN(AboutTest)
#include "tst_about.moc"
