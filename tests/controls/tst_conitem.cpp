// Menu items: the platform calls of an item's setup in their fixed order,
// submenus, the one-shot in-place flag, and drawing an item.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <functional>
#include <memory>

#include "controls/conitem.h"
#include "controls/hcmenu.h"
#include "kit/controls.h"
#include "platform/errors.h"
#include "kit/menumanager.h"
#include "platform/override.h"
#include "support/doubles/kit/menumanager.h"

using platform::RecordingMenuManager;
using Configure = std::function<void(ConItem&)>;
// Registers the std::function type with Qt's meta-type system so that QTest::addColumn<Configure>
// can carry a per-row setup lambda in setupCalls_data.
Q_DECLARE_METATYPE(Configure)

namespace {

// Encodes a solid image of the given size and colour as PNG bytes; drawInto stores a 16 by 16 red
// one as the "cicn" resource 300.
QByteArray Png(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Pixel classifiers: strong red marks the icon, blue exceeding red by more than 40 marks text
// drawn in (0, 0, 255), and neutral pixels with red under 235 mark grey ink. An antialiased text
// edge like (200, 200, 255) is blue ink but not grey, because red and blue differ by 55, and pure
// white fails every test.
bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool IsBlueInk(QRgb p) { return qBlue(p) > qRed(p) + 40; }
bool IsGreyInk(QRgb p) { return qRed(p) < 235 && qAbs(qRed(p) - qBlue(p)) < 20 && qAbs(qRed(p) - qGreen(p)) < 20; }

// Bounding extent of matching pixels, keeping only the left and right columns and the lowest row.
// Starting right at -1 means a scan with no matches leaves right below zero, which Empty reports.
struct Ink {
  int left = INT_MAX, right = -1, bottom = -1;
  void Add(int x, int y) {
    left = qMin(left, x);
    right = qMax(right, x);
    bottom = qMax(bottom, y);
  }
  bool Empty() const { return right < 0; }
};

// Scans every pixel row by row and widens the extent for each one the classifier accepts.
Ink InkOf(const QImage& image, bool (*kind)(QRgb)) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (kind(image.pixel(x, y))) ink.Add(x, y);
  return ink;
}

}  // namespace

// Each test runs against a fresh recording menu manager and resource table, installed as the
// platform's MenuManager and ResourceSource through Override objects for that test only.
class TestConItem : public QObject {
  Q_OBJECT

 private:
  // Records each platform menu call as a text line such as "AppendMenuItemText h1 \"Cut\"", which
  // the tests compare whole.
  std::unique_ptr<RecordingMenuManager> mm;
  std::unique_ptr<platform::Override<platform::MenuManager>> mmInEffect;
  platform::ResourceTable resources;
  std::unique_ptr<platform::Override<platform::ResourceSource>> resourcesInEffect;
  // Handle of the test's own menu, ID 1000, which appears as h1 in the recorded calls.
  int32_t handle = 0;

 private slots:
  // Menu 1000 is created and inserted first, then the record is cleared, so each expected list
  // holds only the calls made by the item under test.
  void init() {
    mm = std::make_unique<RecordingMenuManager>();
    mmInEffect = std::make_unique<platform::Override<platform::MenuManager>>(mm.get());
    resourcesInEffect = std::make_unique<platform::Override<platform::ResourceSource>>(&resources);
    handle = mm->NewMenu(1000, QStringLiteral("M"));
    mm->InsertMenu(handle, -1);
    mm->calls.clear();
  }
  // The overrides were given raw pointers, so each is reset before the object it points to is
  // cleared or destroyed.
  void cleanup() {
    resourcesInEffect.reset();
    resources.entries.clear();
    mmInEffect.reset();
    mm.reset();
  }

  void constructedValues() {
    const ConItem item(QStringLiteral("Cut"));
    QCOMPARE(item.Text, QStringLiteral("Cut"));
    // A new item's mark is the single character with code 18.
    QCOMPARE(item.Mark, QString(QChar(18)));
    QVERIFY(item.Enabled && item.Visible && item.IconEnabled);
    QVERIFY(!item.Checked && !item.Hierarchical && !item.HierSelectable && !item.InhibitNewItem);
    QCOMPARE(item.FontColor, QColor(0, 0, 0));
    QCOMPARE(item.IconID, 0);
    QCOMPARE(ConItem().Text, QString());
  }

  // Each row configures a "Cut" item, picks the item number, and lists the exact calls Setup must
  // record in order. Style words are found case-insensitively anywhere in the string with any
  // separators: bold plus italic gives 3, underline alone 4, all five 31. An IconID of 256 + n
  // sends icon number n, so 260 gives 4.
  void setupCalls_data() {
    QTest::addColumn<Configure>("configure");
    QTest::addColumn<int>("itemNumber");
    QTest::addColumn<QStringList>("calls");

    const QString append = QStringLiteral("AppendMenuItemText h1 \"Cut\"");
    const QString indent = QStringLiteral("SetMenuItemIndent h1 1 0");
    const QString iconOn = QStringLiteral("EnableMenuItemIcon h1 1");
    const QStringList plain{append, indent, iconOn};
    // Rows use item 1 unless they pass another number.
    auto row = [](const char* name, Configure c, QStringList calls, int itemNumber = 1) {
      QTest::newRow(name) << c << itemNumber << calls;
    };

    row("plain", [](ConItem&) {}, plain);
    row("empty text is one blank", [](ConItem& i) { i.Text.clear(); },
        {"AppendMenuItemText h1 \" \"", indent, iconOn});
    row("bold and italic", [](ConItem& i) { i.Style = "bold italic"; }, {append, indent, "SetItemStyle h1 1 3", iconOn});
    row("underline inside a word", [](ConItem& i) { i.Style = "xunderliney"; },
        {append, indent, "SetItemStyle h1 1 4", iconOn});
    row("all five words, any case", [](ConItem& i) { i.Style = "Outline,SHADOW;bold Italic underline"; },
        {append, indent, "SetItemStyle h1 1 31", iconOn});
    row("no style word", [](ConItem& i) { i.Style = "plain"; }, plain);
    row("checked with the check mark", [](ConItem& i) { i.Checked = true; },
        {append, indent, "CheckMenuItem h1 1 1", "SetItemMark h1 1 18", iconOn});
    row("checked with another mark", [](ConItem& i) { i.Checked = true; i.Mark = QStringLiteral("\u2022x"); },
        {append, indent, "CheckMenuItem h1 1 1", "SetItemMark h1 1 8226", iconOn});
    // A mark is sent only with a check, so an unchecked item with a mark records the plain calls.
    row("mark without check", [](ConItem& i) { i.Mark = QStringLiteral("*"); }, plain);
    row("icon 256 is icon number 0", [](ConItem& i) { i.IconID = 256; }, {append, indent, "SetItemIcon h1 1 0", iconOn});
    row("icon number 4, disabled icon", [](ConItem& i) { i.IconID = 260; i.IconEnabled = false; },
        {append, indent, "SetItemIcon h1 1 4", "DisableMenuItemIcon h1 1"});
    row("icon reference", [](ConItem& i) { i.IconID = 300; i.IconType = 1; },
        {append, indent, "SetMenuItemIconHandle h1 1 6 300", iconOn});
    row("unknown icon type", [](ConItem& i) { i.IconID = 300; i.IconType = 2; }, plain);
    row("no icon to disable", [](ConItem& i) { i.IconEnabled = false; }, plain);
    row("disabled", [](ConItem& i) { i.Enabled = false; }, {append, indent, "DisableMenuItem h1 1", iconOn});
    row("system font", [](ConItem& i) { i.Font = "system"; }, plain);
    row("System font in capitals", [](ConItem& i) { i.Font = "System"; }, plain);
    // Font calls come after the icon call; the recording manager answers GetFNum with 2 for this
    // name, 3 for "Times" and 0 for a name it does not know.
    row("named font", [](ConItem& i) { i.Font = "Geneva"; },
        {append, indent, iconOn, "GetFNum \"Geneva\"", "SetMenuItemFontID h1 1 2"});
    row("unknown font", [](ConItem& i) { i.Font = "Nowhere Sans"; },
        {append, indent, iconOn, "GetFNum \"Nowhere Sans\"", "SetMenuItemFontID h1 1 0"});
    row("indent", [](ConItem& i) { i.IndentLevel = 2; }, {append, "SetMenuItemIndent h1 1 2", iconOn});
    row("replaces item 3 in place", [](ConItem& i) { i.InhibitNewItem = true; },
        {"SetMenuItemText h1 3 \"Cut\"", "SetMenuItemIndent h1 3 0", "EnableMenuItemIcon h1 3"}, 3);
    // A hidden item records no calls at all, even when checked and disabled.
    row("hidden", [](ConItem& i) { i.Visible = false; i.Checked = true; i.Enabled = false; }, {});
    // A submenu is set up only when the flag and the submenu are both present.
    row("hierarchical without a submenu", [](ConItem& i) { i.Hierarchical = true; }, plain);
    row("submenu without hierarchical", [](ConItem& i) { i.HierMenu = std::make_shared<HCMenu>(); }, plain);
    // Sets every option at once to pin the full order: append, indent, check, mark, icon, style,
    // disable, icon disable, then font.
    row("everything, in the fixed order",
        [](ConItem& i) {
          i.IndentLevel = 1;
          i.Checked = true;
          i.IconID = 257;
          i.Style = "underline";
          i.Enabled = false;
          i.IconEnabled = false;
          i.Font = "Times";
        },
        {append, "SetMenuItemIndent h1 1 1", "CheckMenuItem h1 1 1", "SetItemMark h1 1 18", "SetItemIcon h1 1 1",
         "SetItemStyle h1 1 4", "DisableMenuItem h1 1", "DisableMenuItemIcon h1 1", "GetFNum \"Times\"",
         "SetMenuItemFontID h1 1 3"});
  }

  // No row builds a working submenu, so nextID stays at 1000 and no menu is collected;
  // InhibitNewItem is false afterwards, even in the row that set it.
  void setupCalls() {
    QFETCH(Configure, configure);
    QFETCH(int, itemNumber);
    QFETCH(QStringList, calls);
    ConItem item(QStringLiteral("Cut"));
    configure(item);
    int32_t nextID = 1000;
    std::vector<std::shared_ptr<HCMenu>> menus;
    item.Setup(handle, itemNumber, nextID, menus, false, 1000);
    QCOMPARE(mm->calls, calls);
    QCOMPARE(nextID, 1000);
    QVERIFY(menus.empty());
    QCOMPARE(item.InhibitNewItem, false);
  }

  // With one item "old" already in the menu, the first Setup replaces item 1's text and clears the
  // flag, so the second Setup appends. The menu ends up holding "Cut" twice.
  void inhibitNewItemIsOneShot() {
    ConItem item(QStringLiteral("Cut"));
    item.InhibitNewItem = true;
    int32_t nextID = 1000;
    std::vector<std::shared_ptr<HCMenu>> menus;
    mm->AppendMenuItemText(handle, QStringLiteral("old"));
    mm->calls.clear();
    item.Setup(handle, 1, nextID, menus, false, 1000);
    item.Setup(handle, 2, nextID, menus, false, 1000);
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("SetMenuItemText")), QStringList{"SetMenuItemText h1 1 \"Cut\""});
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("AppendMenuItemText")), QStringList{"AppendMenuItemText h1 \"Cut\""});
    QCOMPARE(mm->ItemTexts(1000), (QStringList{"Cut", "Cut"}));
  }

  // A selectable parent adds one attribute change after the hierarchical ID is set.
  void submenu_data() {
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("submenu") << false << QStringList{"SetMenuItemHierarchicalID h1 1 1001"};
    QTest::newRow("choosable parent") << true
                                      << QStringList{"SetMenuItemHierarchicalID h1 1 1001",
                                                     "ChangeMenuItemAttributes h1 1 4 0"};
  }

  // Starting from nextID 1000, the submenu is built as menu 1001 and nextID ends at 1002. The
  // shared submenu is passed back in menus, and its HArray stays empty because it has no submenus
  // of its own.
  void submenu() {
    QFETCH(bool, selectable);
    QFETCH(QStringList, tail);
    ConItem item(QStringLiteral("More"));
    item.Hierarchical = true;
    item.HierSelectable = selectable;
    item.HierMenu = std::make_shared<HCMenu>();
    item.HierMenu->AddItem(QStringLiteral("Alpha"));
    int32_t nextID = 1000;
    std::vector<std::shared_ptr<HCMenu>> menus;

    item.Setup(handle, 1, nextID, menus, false, 1000);

    QCOMPARE(nextID, 1002);
    QCOMPARE(menus.size(), std::size_t(1));
    QCOMPARE(menus[0], item.HierMenu);
    QVERIFY(item.HierMenu->HArray.empty());
    QCOMPARE(item.HierMenu->LastMenu, 1001);
    QCOMPARE(mm->ItemTexts(1001), QStringList{"Alpha"});
    QCOMPARE(mm->calls.mid(mm->calls.size() - tail.size()), tail);
    // The last reference gone, the submenu gives its platform menu back.
    menus.clear();
    // Both shared references are dropped here, the item's and the one collected in menus.
    item.HierMenu.reset();
    QCOMPARE(mm->LiveMenus(), 1);  // the test's own menu h1
  }

  // g is one row high; text in blue, the mark in the text colour, the icon red.
  void drawInto_data() {
    // baseline is the row the text rests on, and iconTop the first red row. Every icon row fits y
    // + (height - 16) / 2: 2 + 6 = 8, and 0 + 7 = 7.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("markColumn");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("iconID");
    QTest::addColumn<int>("baseline");
    QTest::addColumn<int>("iconTop");  // -1: no icon
    QTest::newRow("28 high, y 2") << 28 << 2 << false << false << 0 << 22 << -1;
    QTest::newRow("20 high, y 0") << 20 << 0 << false << false << 0 << 14 << -1;
    QTest::newRow("icon 16 high") << 28 << 2 << false << false << 300 << 22 << 8;
    // Icon 256 is no icon, and only resource 300 exists, so nothing red may appear.
    QTest::newRow("icon 256 is no icon") << 28 << 2 << false << false << 256 << 22 << -1;
    QTest::newRow("mark column, unchecked") << 28 << 2 << true << false << 0 << 22 << -1;
    QTest::newRow("mark column, checked") << 28 << 2 << true << true << 0 << 22 << -1;
    QTest::newRow("checked, no mark column") << 28 << 2 << false << true << 0 << 22 << -1;
    QTest::newRow("mark column and icon") << 30 << 0 << true << true << 300 << 21 << 7;
  }

  // The pen starts at x = 10. A mark column moves it right by the advance of U+2713 in the system
  // font plus 5, and an icon by its 16 pixels plus 5. The test then checks the exact icon edges,
  // that the text starts within 3 pixels of the pen, and that the text's lowest row is one above
  // the baseline.
  void drawInto() {
    QFETCH(int, height);
    QFETCH(int, y);
    QFETCH(bool, markColumn);
    QFETCH(bool, checked);
    QFETCH(int, iconID);
    QFETCH(int, baseline);
    QFETCH(int, iconTop);
    resources.Set(QStringLiteral("cicn"), 300, Png(QSize(16, 16), Qt::red));

    const int x = 10;
    const int textSize = 13;
    ConItem item(QStringLiteral("HHH"));
    item.FontColor = QColor(0, 0, 255);
    item.Checked = checked;
    item.IconID = iconID;
    QImage image(200, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter g(&image);
      item.DrawInto(&g, x, y, textSize, markColumn, true);
    }

    int expectedLeft = x;
    if (markColumn) {
      const QString mark(QChar(0x2713));
      expectedLeft += QFontMetrics(platform::SystemFont(textSize), &image).horizontalAdvance(mark) + 5;
    }
    const Ink icon = InkOf(image, IsRed);
    if (iconTop < 0) {
      QVERIFY(icon.Empty());
    } else {
      QCOMPARE(icon.left, expectedLeft);
      QVERIFY(IsRed(image.pixel(expectedLeft, iconTop)));
      QVERIFY(!IsRed(image.pixel(expectedLeft, iconTop - 1)));
      QVERIFY(IsRed(image.pixel(expectedLeft + 15, iconTop + 15)));
      QVERIFY(!IsRed(image.pixel(expectedLeft + 15, iconTop + 16)));
      expectedLeft += 16 + 5;
    }
    const Ink text = InkOf(image, IsBlueInk);
    QVERIFY(!text.Empty());
    // The ink of "H" starts a pixel or two after the pen and rests on the baseline.
    QVERIFY2(text.left >= expectedLeft && text.left <= expectedLeft + 3,
             qPrintable(QStringLiteral("text ink from %1, pen at %2").arg(text.left).arg(expectedLeft)));
    QCOMPARE(text.bottom, baseline - 1);
    const Ink mark = InkOf(image, IsGreyInk);
    // Grey ink appears only when the mark column is shown and the item is checked, and it must lie
    // between x and the pen.
    QCOMPARE(!mark.Empty(), markColumn && checked);
    if (!mark.Empty()) QVERIFY(mark.left >= x && mark.right < expectedLeft);
  }

  // A disabled item adds 120 to each channel, capped at 255: black becomes 120 grey, and (100,
  // 200, 240) becomes (220, 255, 255) because 320 and 360 are capped.
  void drawIntoColours_data() {
    QTest::addColumn<QColor>("fontColor");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("drawn");
    QTest::newRow("enabled") << QColor(0, 0, 255) << true << QColor(0, 0, 255);
    QTest::newRow("disabled black is grey") << QColor(0, 0, 0) << false << QColor(120, 120, 120);
    QTest::newRow("disabled light colour stays within 255") << QColor(100, 200, 240) << false << QColor(220, 255, 255);
  }

  // The text is bold at size 40, so some stroke pixels are fully covered and the per-channel
  // minimum over the image is the colour actually drawn.
  void drawIntoColours() {
    QFETCH(QColor, fontColor);
    QFETCH(bool, enabled);
    QFETCH(QColor, drawn);
    ConItem item(QStringLiteral("HHHH"));
    item.FontColor = fontColor;
    item.Style = QStringLiteral("bold");
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter g(&image);
      item.DrawInto(&g, 0, 0, 40, false, enabled);
    }
    // Thick strokes have fully covered pixels: the darkest value of each
    // channel is the colour drawn.
    int r = 255, gr = 255, b = 255;
    for (int yy = 0; yy < image.height(); ++yy)
      for (int xx = 0; xx < image.width(); ++xx) {
        const QRgb p = image.pixel(xx, yy);
        r = qMin(r, qRed(p));
        gr = qMin(gr, qGreen(p));
        b = qMin(b, qBlue(p));
      }
    QCOMPARE(QColor(r, gr, b), drawn);
  }

  // Only resource 301 is looked up and none is stored, so drawing throws; a null painter throws
  // the same error.
  void drawIntoFailures() {
    ConItem item(QStringLiteral("x"));
    item.IconID = 301;  // no such colour icon
    QImage image(100, 20, QImage::Format_RGB32);
    QPainter g(&image);
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, item.DrawInto(&g, 0, 0, 12, false, true));
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, item.DrawInto(nullptr, 0, 0, 12, false, true));
  }
};

// Generates main, which runs every private slot, with init before and cleanup after each test and
// each data row.
QTEST_MAIN(TestConItem)
#include "tst_conitem.moc"
