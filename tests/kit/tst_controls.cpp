// The pop-up menu and list box wrappers: when Change is raised, what
// refilling does, and what an out-of-range index does.
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "kit/controls.h"

using platform::Listbox;
using platform::PopupMenu;

class TestControls : public QObject {
  Q_OBJECT

 private slots:
  void popupListIndexAlwaysRaisesChange_data();
  void popupListIndexAlwaysRaisesChange();
  void popupRefillRaisesNothingAndSelectsNothing();
  void popupUserChoiceRaisesChange();
  void popupRowTagsAndText();
  void listboxListIndex_data();
  void listboxListIndex();
  void listboxCellsAndPictures();
  void columnPixelWidths_data();
  void columnPixelWidths();
  void listboxShownColumnsFollowTheWidth();
  void canvasDrawsItsWholeBackdrop();
};

void TestControls::popupListIndexAlwaysRaisesChange_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("expected");
  // start is the selection before the call, and -1 starts with nothing selected. expected is the
  // index read back afterwards; every index outside 0 to 2 clears the selection.
  QTest::newRow("to another row") << 0 << 2 << 2;
  QTest::newRow("to the same row") << 1 << 1 << 1;
  QTest::newRow("from none to first") << -1 << 0 << 0;
  QTest::newRow("past the last row clears") << 1 << 3 << -1;
  QTest::newRow("far past clears") << 1 << 99 << -1;
  QTest::newRow("minus one clears") << 2 << -1 << -1;
  QTest::newRow("minus one when none") << -1 << -1 << -1;
}

void TestControls::popupListIndexAlwaysRaisesChange() {
  QFETCH(int, start);
  QFETCH(int, index);
  QFETCH(int, expected);
  PopupMenu pop;
  for (const char* t : {"a", "b", "c"}) pop.AddRow(QString::fromLatin1(t));
  pop.SetListIndex(start);
  // The spy is attached after the starting selection, so only the call under test is counted. It
  // must count one even when the index does not change.
  QSignalSpy change(&pop, &PopupMenu::Change);
  // -2 is a value no ListIndex returns, so seeing it would mean the handler never ran.
  int seenInHandler = -2;
  connect(&pop, &PopupMenu::Change, &pop, [&] { seenInHandler = pop.ListIndex(); });
  pop.SetListIndex(index);
  QCOMPARE(change.count(), 1);
  QCOMPARE(pop.ListIndex(), expected);
  // The handler already sees the new selection.
  QCOMPARE(seenInHandler, expected);
  // With nothing selected Text is empty; otherwise it is that row's list text.
  QCOMPARE(pop.Text(), expected < 0 ? QString() : pop.List(expected));
}

void TestControls::popupRefillRaisesNothingAndSelectsNothing() {
  PopupMenu pop;
  QSignalSpy change(&pop, &PopupMenu::Change);
  pop.AddRow(QStringLiteral("first"));
  // Adding a row to an empty popup leaves nothing selected and, as the final count shows, raises
  // nothing.
  QCOMPARE(pop.ListIndex(), -1);
  pop.AddRow(QStringLiteral("second"));
  pop.SetListIndex(1);
  // Cleared so that only what DeleteAllRows and the following adds raise is counted.
  change.clear();
  pop.DeleteAllRows();
  QCOMPARE(pop.ListCount(), 0);
  QCOMPARE(pop.ListIndex(), -1);
  pop.AddRow(QStringLiteral("again"));
  QCOMPARE(pop.ListIndex(), -1);
  QCOMPARE(pop.Text(), QString());
  QCOMPARE(change.count(), 0);
  // Rows added while one is selected keep that selection.
  pop.SetListIndex(0);
  change.clear();
  pop.AddRow(QStringLiteral("more"));
  QCOMPARE(pop.ListIndex(), 0);
  QCOMPARE(change.count(), 0);
}

void TestControls::popupUserChoiceRaisesChange() {
  PopupMenu pop;
  pop.AddRow(QStringLiteral("Root Folder"));
  pop.AddRow(QStringLiteral("Images"));
  pop.SetListIndex(0);
  QSignalSpy change(&pop, &PopupMenu::Change);
  // Arrow keys count as the user choosing, and each step raises Change once.
  QTest::keyClick(&pop, Qt::Key_Down);
  QCOMPARE(change.count(), 1);
  QCOMPARE(pop.Text(), QStringLiteral("Images"));
  QTest::keyClick(&pop, Qt::Key_Up);
  QCOMPARE(change.count(), 2);
  QCOMPARE(pop.ListIndex(), 0);
}

void TestControls::popupRowTagsAndText() {
  PopupMenu pop;
  pop.AddRow(QStringLiteral("Root Folder"));
  // Tags are stored apart from the shown text, though here they happen to be equal.
  pop.SetRowTag(0, QStringLiteral("Root Folder"));
  pop.AddRow(QStringLiteral("My Folder"));
  pop.SetRowTag(1, QStringLiteral("My Folder"));
  QCOMPARE(pop.RowTag(1).toString(), QStringLiteral("My Folder"));
  pop.SetListIndex(1);
  QCOMPARE(pop.Text(), QStringLiteral("My Folder"));
  // Asking for the tag of a missing row gives an invalid QVariant rather than failing.
  QVERIFY(!pop.RowTag(5).isValid());
}

void TestControls::listboxListIndex_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("expected");
  QTest::newRow("first") << 0 << 0;
  QTest::newRow("last") << 2 << 2;
  QTest::newRow("past the last clears") << 3 << -1;
  QTest::newRow("minus one clears") << -1 << -1;
}

void TestControls::listboxListIndex() {
  QFETCH(int, index);
  QFETCH(int, expected);
  // Two columns, the second hidden, as listboxCellsAndPictures shows.
  Listbox box(2);
  for (const char* t : {"a", "b", "c"}) box.AddRow(QString::fromLatin1(t));
  QCOMPARE(box.ListIndex(), -1);
  // Row 1 is selected first, so rows past the last and -1 both visibly clear an existing
  // selection.
  box.SetListIndex(1);
  box.SetListIndex(index);
  QCOMPARE(box.ListIndex(), expected);
  // The widget's own selection must agree with ListIndex: one item or none.
  QCOMPARE(box.selectedItems().size(), expected < 0 ? 0 : 1);
  box.DeleteAllRows();
  QCOMPARE(box.ListIndex(), -1);
  QCOMPARE(box.ListCount(), 0);
  // Selecting index 0 after DeleteAllRows must leave ListIndex at -1.
  box.SetListIndex(0);  // an empty list has nothing to select
  QCOMPARE(box.ListIndex(), -1);
}

void TestControls::listboxCellsAndPictures() {
  Listbox box(2);
  box.AddRow(QStringLiteral("name"));
  // The hidden column still stores and returns its cell text.
  box.SetCell(0, 1, QStringLiteral("/hidden/path"));
  QCOMPARE(box.Cell(0, 0), QStringLiteral("name"));
  QCOMPARE(box.Cell(0, 1), QStringLiteral("/hidden/path"));
  QVERIFY(box.isColumnHidden(1));
  // A missing row reads as an empty string.
  QCOMPARE(box.Cell(5, 0), QString());
  QPixmap red(16, 16);
  red.fill(Qt::red);
  box.SetRowPicture(0, red);
  const QImage shown = box.RowPicture(0).toImage();
  QCOMPARE(shown.size(), QSize(16, 16));
  // The centre pixel and the size read back show the picture is kept at its 16 by 16 size and
  // colour.
  QCOMPARE(QColor(shown.pixel(8, 8)), QColor(Qt::red));
}

void TestControls::columnPixelWidths_data() {
  QTest::addColumn<QString>("widths");
  QTest::addColumn<int>("total");
  QTest::addColumn<QList<int>>("expected");
  // Percentages are shares of the total, so 40% of 500 is 200. Blanks are trimmed, a plain number
  // is taken as pixels, and 30% of 400 is 120. Unreadable, empty, negative and zero entries each
  // give 0, and an empty string gives no entries.
  QTest::newRow("percentages") << "40%,40%,20%" << 500 << QList<int>{200, 200, 100};
  QTest::newRow("pixels and blanks") << " 120 , 30% " << 400 << QList<int>{120, 120};
  QTest::newRow("unreadable entries left to the list") << "abc,,-5,0%" << 300 << QList<int>{0, 0, 0, 0};
  QTest::newRow("empty") << "" << 300 << QList<int>{};
}

void TestControls::columnPixelWidths() {
  QFETCH(QString, widths);
  QFETCH(int, total);
  QFETCH(QList<int>, expected);
  QCOMPARE(platform::ColumnPixelWidths(widths, total), expected);
}

void TestControls::listboxShownColumnsFollowTheWidth() {
  // Four columns, of which only three get headings; the fourth stays hidden.
  Listbox box(4);
  box.ShowColumns({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  box.SetColumnWidths(QStringLiteral("40%,40%,20%"));
  box.resize(420, 200);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QVERIFY(!box.isHeaderHidden());
  QCOMPARE(box.Heading(1), QStringLiteral("B"));
  for (int c = 0; c < 3; ++c) QVERIFY(!box.isColumnHidden(c));
  QVERIFY(box.isColumnHidden(3));
  const int width = box.viewport()->width();
  // Shares are taken of the viewport width with integer division; for example, 418 pixels gives
  // 167. QTRY waits for the widths to follow the resize.
  QTRY_COMPARE(box.columnWidth(0), width * 40 / 100);
  QCOMPARE(box.columnWidth(1), width * 40 / 100);

  // Wider: the columns keep their shares.
  box.resize(820, 200);
  QTRY_COMPARE(box.columnWidth(0), box.viewport()->width() * 40 / 100);
  // The hidden column still keeps its cells.
  box.AddRow(QStringLiteral("x"));
  // Column 3 is hidden, yet its cell still keeps what is written.
  box.SetCell(0, 3, QStringLiteral("/p"));
  QCOMPARE(box.Cell(0, 3), QStringLiteral("/p"));
}

QTEST_MAIN(TestControls)
// The backdrop is drawn in bands; together they are the one picture, to its
// last row, blended over what lies under it.
void TestControls::canvasDrawsItsWholeBackdrop() {
  // Every pixel differs in colour and alpha, across an odd width and height. A band left out,
  // drawn twice or not blended would change the grabbed image.
  QImage picture(37, 203, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(x * 6, y, 255 - y, (x * 7 + y) % 256));
  QWidget page;
  page.setAutoFillBackground(true);
  page.setPalette(QPalette(QColor(200, 210, 220)));
  page.resize(60, 240);
  platform::Canvas canvas(&page);
  canvas.setGeometry(0, 0, 60, 240);
  canvas.SetBackdrop(QPixmap::fromImage(picture));

  // The expected picture is the page colour with the backdrop drawn over it at the origin, using
  // QPainter's default source-over blending. The rest of the 60 by 240 page keeps the page colour.
  QImage expected(page.size(), QImage::Format_ARGB32_Premultiplied);
  expected.fill(QColor(200, 210, 220));
  QPainter(&expected).drawPixmap(0, 0, QPixmap::fromImage(picture));
  // The grab is converted to the same premultiplied format, so the comparison is pixel for pixel.
  const QImage drawn = page.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QCOMPARE(drawn, expected);
}

#include "tst_controls.moc"
