// Menus read from "MENU" resources: the byte layout, submenus read through
// their resource IDs, a missing resource, and data that must give no menu.
#include <QMap>
#include <QtTest>
#include <memory>

#include "controls/conitem.h"
#include "controls/hcmenu.h"
#include "controls/menuresource.h"
#include "kit/menumanager.h"
#include "platform/override.h"
#include "support/doubles/kit/menumanager.h"

using Store = QMap<int, QByteArray>;
// Registers Store with the meta-type system so it can be a QTest data column and be read back with
// QFETCH in read().
Q_DECLARE_METATYPE(Store)

namespace {

// One menu item as Menu writes it: a length-prefixed text, one byte each for icon, key and mark,
// then a zero byte. The rows show the icon byte coming back plus 256 (0 gives IconID 256, 2 gives
// 258) and key 27 marking mark as a submenu ID.
struct Entry {
  QByteArray text;
  int icon = 0;
  int key = 0;
  int mark = 0;
};

// A length byte followed by the bytes, so "Cut" becomes 03 'C' 'u' 't'; one length byte limits
// texts to 255 bytes.
QByteArray Pascal(const QByteArray& s) { return char(s.size()) + s; }

// A "MENU" resource: header, title, items, terminating zero byte.
QByteArray Menu(int id, const QByteArray& title, const QList<Entry>& items, bool terminator = true) {
  // Offsets the malformed rows cut at: bytes 0 and 1 hold the ID, 2 to 13 the zero fields and
  // enable flags, 14 the title's length byte, then its text and each item.
  QByteArray out;
  // High byte first, so ID 130 becomes 00 82.
  out += char(id >> 8);
  out += char(id & 0xFF);
  out += QByteArray(6, '\0');                    // width, height, definition procedure
  out += QByteArray(2, '\0');                    // filler
  out += QByteArray::fromHex("7FFFFFFF");        // enable flags
  out += Pascal(title);
  // Each item adds its text length plus five bytes; "Cut" takes 8.
  for (const Entry& e : items) out += Pascal(e.text) + char(e.icon) + char(e.key) + char(e.mark) + char(0);
  // Leaving the terminator out lets a row check that the end of the data also ends the item list.
  if (terminator) out += '\0';
  return out;
}

// The mark byte carries the submenu's resource ID, so only IDs up to 255 can be named this way.
Entry Sub(const QByteArray& text, int resourceID) { return Entry{text, 0, 27, resourceID}; }

// A chain of menus from id onwards, each the only item's submenu of the one before.
void Chain(Store& store, int first, int length) {
  // Menu first+i is titled "C" plus i and holds one item "next" naming first+i+1; the last holds a
  // plain "leaf" instead. Chain(store, 1, 3) gives C0, C1, C2 with the leaf in C2.
  for (int i = 0; i < length; ++i) {
    const int id = first + i;
    QList<Entry> items{{"leaf"}};
    if (i + 1 < length) items = {Sub("next", id + 1)};
    store[id] = Menu(id, "C" + QByteArray::number(i), items);
  }
}

// "Title:[Text(IconID)|Text(IconID)>Title:[...]]"
QString Describe(const HCMenu& menu) {
  QStringList items;
  for (const auto& item : menu.Items) {
    QString s = QStringLiteral("%1(%2)").arg(item->Text).arg(item->IconID);
    // A hierarchical item with a null HierMenu prints "nil", keeping it apart from one whose
    // submenu is empty.
    if (item->Hierarchical) s += u'>' + (item->HierMenu ? Describe(*item->HierMenu) : QStringLiteral("nil"));
    items.append(s);
  }
  return menu.Title + QStringLiteral(":[") + items.join(u'|') + u']';
}

}  // namespace

class TestMenuResource : public QObject {
  Q_OBJECT

 private:
  // MakeMenuFromResource in these tests reads the MENU data put into this table, through the
  // override built from it below.
  platform::ResourceTable resources;
  platform::Override<platform::ResourceSource> resourcesInEffect{&resources};

 private slots:
  // QtTest calls cleanup after every data row, so one row's menus are never found by the next.
  void cleanup() { resources.entries.clear(); }

  void read_data() {
    QTest::addColumn<Store>("store");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("menu");  // read into a menu titled "Before" with the item "Old"

    // What a failed read leaves: the title stays "Before" and "Old" is gone, whereas a successful
    // read replaces the title and keeps "Old(0)" ahead of the new items.
    const QString noMenu = QStringLiteral("Before:[]");
    const QByteArray edit = Menu(128, "Edit", {{"Cut", 0, 0, 0}, Sub("More", 130)});
    const QByteArray more = Menu(130, "Sub", {{"Alpha", 2, 0, 0}, {"Beta", 0, 0, 0}});
    auto row = [](const char* name, const Store& store, int id, const QString& menu) {
      QTest::newRow(name) << store << id << menu;
    };

    row("menu with a submenu", {{128, edit}, {130, more}}, 128,
        "Edit:[Old(0)|Cut(256)|More(256)>Sub:[Alpha(258)|Beta(256)]]");
    row("missing resource", {{130, more}}, 128, noMenu);
    // Unlike a malformed submenu, a missing one keeps the read: the item stays hierarchical with
    // an empty submenu titled "M".
    row("missing submenu resource", {{128, edit}}, 128, "Edit:[Old(0)|Cut(256)|More(256)>M:[]]");
    row("key other than 27 is no submenu", {{128, Menu(128, "E", {{"Cut", 1, 'X', 130}})}, {130, more}}, 128,
        "E:[Old(0)|Cut(257)]");
    row("no items", {{128, Menu(128, "Empty", {})}}, 128, "Empty:[Old(0)]");
    row("empty item text", {{128, Menu(128, "E", {{""}})}}, 128, "E:[Old(0)|(256)]");
    row("UTF-8 texts", {{128, Menu(128, "Men\xC3\xBC", {{"Gr\xC3\xB6\xC3\x9F" "e"}})}}, 128,
        QStringLiteral("Men\u00FC:[Old(0)|Gr\u00F6\u00DFe(256)]"));
    // Four stray bytes follow the terminator; fewer than six leftover bytes are ignored, while
    // seven whose length runs past the end fail the read.
    row("fewer than six bytes after the last item",
        {{128, Menu(128, "E", {{"Cut"}}) + QByteArray("\x05\x01\x02\x03", 4)}}, 128, "E:[Old(0)|Cut(256)]");
    row("no terminating byte", {{128, Menu(128, "E", {{"Cut"}, {"Copy"}}, false)}}, 128,
        "E:[Old(0)|Cut(256)|Copy(256)]");
    // The same submenu under two items is no cycle: each item gets its own copy of B.
    row("same submenu under two items", {{1, Menu(1, "A", {Sub("x", 2), Sub("y", 2)})}, {2, Menu(2, "B", {{"b"}})}}, 1,
        "A:[Old(0)|x(256)>B:[b(256)]|y(256)>B:[b(256)]]");
    Store deepest;
    Chain(deepest, 1, menuresource::kMaxDepth);
    QString nested = QStringLiteral("leaf(256)");
    // Builds the expected nesting inside out: for a depth of 3 it gives
    // "next(256)>C1:[next(256)>C2:[leaf(256)]]", which C0 wraps after "Old(0)".
    for (int i = menuresource::kMaxDepth - 1; i >= 1; --i)
      nested = QStringLiteral("next(256)>C%1:[%2]").arg(i).arg(nested);
    row("chain as deep as the reader follows", deepest, 1, QStringLiteral("C0:[Old(0)|%1]").arg(nested));

    // Malformed data: no menu at all, and never a read past the data.
    row("shorter than the header", {{128, QByteArray(10, '\x01')}}, 128, noMenu);
    // Fourteen bytes end after the enable flags, before the title's length byte.
    row("header without title", {{128, Menu(128, "Edit", {}).left(14)}}, 128, noMenu);
    // Seventeen bytes hold the length byte 4 and only "Ed", two bytes short of the title.
    row("title past the data", {{128, Menu(128, "Edit", {}).left(17)}}, 128, noMenu);
    // Dropping three bytes removes the terminator, the trailing zero and the mark of "More",
    // cutting that item short.
    row("item past the data", {{128, edit.left(edit.size() - 3)}}, 128, noMenu);
    row("item length past the data", {{128, Menu(128, "E", {{"Cut"}}, false) + QByteArray("\xFF" "abcdef", 7)}},
        128, noMenu);
    // In "more" the header and "Sub" end at byte 18 and "Alpha" needs bytes 18 to 27, so 26 bytes
    // cut it; a malformed submenu fails the whole read.
    row("malformed submenu", {{128, edit}, {130, more.left(26)}}, 128, noMenu);
    row("menu that names itself", {{128, Menu(128, "E", {Sub("Me", 128)})}}, 128, noMenu);
    row("cycle through another menu", {{1, Menu(1, "A", {Sub("toB", 2)})}, {2, Menu(2, "B", {{"b"}, Sub("toA", 1)})}},
        1, noMenu);
    Store deeper;
    Chain(deeper, 1, menuresource::kMaxDepth + 1);
    row("chain one deeper than the reader follows", deeper, 1, noMenu);
    // Eight levels of 40 items, each naming the next level: 40^8 menus.
    Store fan;
    for (int level = 1; level <= 8; ++level) {
      QList<Entry> items;
      for (int i = 0; i < 40; ++i) items.append(Sub("n", level + 1));
      fan[level] = Menu(level, "F", items);
    }
    // Level 9 is a plain menu, so every path is nine menus long and ends in a resource that
    // exists.
    fan[9] = Menu(9, "leaf", {{"x"}});
    row("tree with more menus than the reader builds", fan, 1, noMenu);
  }

  void read() {
    QFETCH(Store, store);
    QFETCH(int, id);
    QFETCH(QString, menu);
    for (auto it = store.begin(); it != store.end(); ++it)
      resources.Set(QStringLiteral("MENU"), it.key(), it.value());
    HCMenu m(QStringLiteral("Before"));
    m.AddItem(QStringLiteral("Old"));
    m.MakeMenuFromResource(id);
    QCOMPARE(Describe(m), menu);
  }

  // A menu read from resources opens with its submenu linked and numbered.
  void readMenuOpens() {
    platform::RecordingMenuManager mm;
    platform::Override<platform::MenuManager> mmInEffect(&mm);
    resources.Set(QStringLiteral("MENU"), 128, Menu(128, "Edit", {{"Cut"}, Sub("More", 130)}));
    resources.Set(QStringLiteral("MENU"), 130, Menu(130, "Sub", {{"Alpha"}, {"Beta"}}));
    HCMenu menu;
    menu.MakeMenuFromResource(128);
    // The asserts below show the pick naming the submenu's ID 1001 and its 1-based item 2, "Beta",
    // which SelectedItem then holds as index 1.
    mm.Pick(1001, 2);
    HCMenu* chosen = menu.Open(10, 10);
    QVERIFY(chosen);
    QCOMPARE(chosen->Title, QStringLiteral("Sub"));
    QCOMPARE(chosen->Items[std::size_t(chosen->SelectedItem)]->Text, QStringLiteral("Beta"));
    QVERIFY(mm.calls.contains(QStringLiteral("SetMenuItemHierarchicalID h1 2 1001")));
    // Icon number 0 is no icon on the platform.
    QVERIFY(mm.calls.contains(QStringLiteral("SetItemIcon h1 1 0")));
  }
};

QTEST_MAIN(TestMenuResource)
#include "tst_menuresource.moc"
