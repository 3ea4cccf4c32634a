// The pop-up and contextual menu: building the numbered platform menus,
// decoding the choice, disposing, and the builders. Driven through the
// recording menu manager, and once through real QMenus by keyboard.
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "controls/conitem.h"
#include "controls/hcmenu.h"
#include "menutree.h"
#include "platform/errors.h"
#include "kit/menumanager.h"
#include "platform/override.h"
#include "support/doubles/kit/menumanager.h"

using platform::RecordingMenuManager;

// Each slot gets a fresh recording menu manager installed as the platform's one, and cleanup
// removes the override before the manager.
class TestHCMenu : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<RecordingMenuManager> mm;
  std::unique_ptr<platform::Override<platform::MenuManager>> mmInEffect;

  // Answers "none", "help" or "<menu ID>:<item number>".
  void Script(const QString& answer) {
    // For example, "1001:2" scripts item 2 of the menu with ID 1001.
    if (answer == QLatin1String("none")) mm->PickNothing();
    else if (answer == QLatin1String("help")) mm->PickHelp();
    else mm->Pick(int16_t(answer.section(u':', 0, 0).toInt()), int16_t(answer.section(u':', 1, 1).toInt()));
  }

  // Should a scripted user fail, the menus close anyway and the test ends.
  static void ClosePopupsAfter(int ms) {
    QTimer::singleShot(ms, [] {
      while (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
  }

  QStringList NewMenuIDs() const {
    QStringList ids;
    // From a call such as NewMenu 1000 "M" -> h1, the second space-separated field is taken,
    // giving "1000".
    for (const QString& c : mm->CallsStartingWith(QStringLiteral("NewMenu ")))
      ids.append(c.section(u' ', 1, 1));
    return ids;
  }

 private slots:
  void init() {
    mm = std::make_unique<RecordingMenuManager>();
    mmInEffect = std::make_unique<platform::Override<platform::MenuManager>>(mm.get());
  }
  void cleanup() {
    mmInEffect.reset();
    mm.reset();
  }

  void openDecodesTheChoice_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("useHelp");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("selectCall");
    QTest::addColumn<QString>("resultMenu");  // "nil", or a path ("" root, "1" submenu of item 1)
    QTest::addColumn<int>("resultSelected");
    QTest::addColumn<int>("rootSelected");

    const QString popAt1 = QStringLiteral("PopUpMenuSelect h1 300 500 1");
    const QString popAt2 = QStringLiteral("PopUpMenuSelect h1 300 500 2");
    const QString ctx = QStringLiteral("ContextualMenuSelect h1 500 300 2 \"Help\"");
    // As the row names show, '~' hides an item, '!' disables it and braces hold a submenu. The
    // platform numbers visible items from 1, while SelectedItem indexes all items; here pick 2 is
    // the second visible item, Paste, at index 2.
    QTest::newRow("hidden item before the pick") << "Cut|Copy~|Paste" << false << 0 << "1000:2" << popAt1 << "" << 2 << 2;
    // Both A and B are hidden, so visible item 2 is D, at index 3.
    QTest::newRow("two hidden items before the pick") << "A~|B~|C|D" << false << 0 << "1000:2" << popAt1 << "" << 3 << 3;
    QTest::newRow("hidden item after the pick") << "A|B~|C" << false << 0 << "1000:1" << popAt1 << "" << 0 << 0;
    QTest::newRow("last visible before a hidden last") << "A|B|C~" << false << 0 << "1000:2" << popAt1 << "" << 1 << 1;
    // With a preset of 1, the pop-up passes 2. The pick lands in the submenu, which is returned,
    // and the root keeps its preset.
    QTest::newRow("submenu pick leaves the root alone")
        << "Cut|More{X|Y}" << false << 1 << "1001:2" << popAt2 << "1" << 1 << 1;
    QTest::newRow("hidden item in a submenu") << "A|B{x~|y}" << false << 0 << "1001:1" << popAt1 << "1" << 1 << 0;
    // A's submenu gets ID 1001 and B's gets 1003 (see numbering), so 1003:2 is z, at index 1 of
    // the submenu at path "1".
    QTest::newRow("second submenu by its own ID") << "A{x}|B{y|z}" << false << 0 << "1003:2" << popAt1 << "1" << 1 << 0;
    QTest::newRow("nested submenu") << "A{x|B{p|q}}" << false << 0 << "1002:2" << popAt1 << "0.1" << 1 << 0;
    QTest::newRow("help item") << "Cut|Paste" << true << 0 << "help" << ctx << "" << -1 << -1;
    QTest::newRow("contextual pick after a hidden item") << "Cut|Copy~|Paste" << true << 0 << "1000:2" << ctx << "" << 2 << 2;
    // When nothing is chosen, nil is returned and the root keeps its preset of 1.
    QTest::newRow("contextual, nothing chosen") << "Cut|Paste" << true << 1 << "none" << ctx << "nil" << 0 << 1;
    QTest::newRow("preset pop-up item passed one higher, kept")
        << "A|B|C|D" << false << 2 << "none" << QStringLiteral("PopUpMenuSelect h1 300 500 3") << "nil" << 0 << 2;
    QTest::newRow("disabled item") << "Cut!|Paste" << false << 0 << "1000:1" << popAt1 << "nil" << 0 << 0;
    QTest::newRow("disabled item in a submenu") << "A{x!|y}" << false << 0 << "1001:1" << popAt1 << "nil" << 0 << 0;
    QTest::newRow("menu ID outside the tree") << "A|B" << false << 1 << "1500:1" << popAt2 << "nil" << 0 << 1;
    QTest::newRow("hidden submenu is not part of the tree") << "A~{x}|B" << false << 1 << "1001:1" << popAt2 << "nil" << 0 << 1;
    QTest::newRow("item number past the menu") << "A|B" << false << 1 << "1000:3" << popAt2 << "nil" << 0 << 1;
    QTest::newRow("item number 0") << "A|B" << false << 1 << "1000:0" << popAt2 << "nil" << 0 << 1;
  }

  // Each row scripts one answer, opens the tree at (500, 300), then checks the platform select
  // call, the decoded menu and index, and that every menu was torn down.
  void openDecodesTheChoice() {
    QFETCH(QString, tree);
    QFETCH(bool, useHelp);
    QFETCH(int, preset);
    QFETCH(QString, answer);
    QFETCH(QString, selectCall);
    QFETCH(QString, resultMenu);
    QFETCH(int, resultSelected);
    QFETCH(int, rootSelected);

    auto root = menutree::Make(tree);
    root->UseHelp = useHelp;
    root->SelectedItem = preset;
    Script(answer);

    HCMenu* result = root->Open(500, 300);

    // A pop-up passes the vertical coordinate first (300 500) and SelectedItem + 1; a contextual
    // menu passes horizontal first and ends with the quoted help string.
    QCOMPARE(mm->CallsStartingWith(useHelp ? QStringLiteral("ContextualMenuSelect") : QStringLiteral("PopUpMenuSelect")),
             QStringList{selectCall});
    if (resultMenu == QLatin1String("nil")) {
      QCOMPARE(result, nullptr);
    } else {
      QCOMPARE(result, menutree::At(*root, resultMenu));
      QCOMPARE(result->SelectedItem, resultSelected);
    }
    QCOMPARE(root->SelectedItem, rootSelected);
    // Whatever was chosen, every platform menu is gone afterwards.
    QCOMPARE(mm->LiveMenus(), 0);
    // NotIdle is expected to report nothing once Open has returned.
    QCOMPARE(menutree::NotIdle(*root), QString());
  }

  void placement_data() {
    QTest::addColumn<int>("placement");
    QTest::addColumn<bool>("useHelp");
    QTest::addColumn<QString>("selectCall");
    QTest::newRow("0 at the point") << 0 << false << "PopUpMenuSelect h1 300 500 1";
    // With width 120 and height 80, placement 1 moves left by the width (500 - 120 = 380), 2 moves
    // up by the height (300 - 80 = 220) and 3 does both. Other values, such as 4 and -1, keep the
    // point.
    QTest::newRow("1 left by the width") << 1 << false << "PopUpMenuSelect h1 300 380 1";
    QTest::newRow("2 above by the height") << 2 << false << "PopUpMenuSelect h1 220 500 1";
    QTest::newRow("3 both") << 3 << false << "PopUpMenuSelect h1 220 380 1";
    QTest::newRow("4 at the point") << 4 << false << "PopUpMenuSelect h1 300 500 1";
    QTest::newRow("-1 at the point") << -1 << false << "PopUpMenuSelect h1 300 500 1";
    QTest::newRow("3 both, contextual") << 3 << true << "ContextualMenuSelect h1 380 220 2 \"Help\"";
  }

  void placement() {
    QFETCH(int, placement);
    QFETCH(bool, useHelp);
    QFETCH(QString, selectCall);
    auto root = menutree::Make(QStringLiteral("A|B"));
    root->MousePlacement = placement;
    root->UseHelp = useHelp;
    mm->width = 120;
    mm->height = 80;
    root->Open(500, 300);
    const QStringList calls = mm->calls;
    // The size must be measured just before the select call: the three calls before it must be
    // CalcMenuSize, GetMenuWidth and GetMenuHeight, and `at >= 3` makes sure there are three.
    const int at = int(calls.indexOf(selectCall));
    QVERIFY2(at >= 3, qPrintable(calls.join(u'\n')));
    QCOMPARE(calls.mid(at - 3, 3),
             (QStringList{"CalcMenuSize h1", "GetMenuWidth h1", "GetMenuHeight h1"}));
  }

  void helpText() {
    auto root = menutree::Make(QStringLiteral("A"));
    root->UseHelp = true;
    root->HelpString = QStringLiteral("About this menu");
    root->Open(1, 2);
    // HelpString is passed quoted as the last argument of the contextual call.
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("ContextualMenuSelect")),
             QStringList{"ContextualMenuSelect h1 1 2 2 \"About this menu\""});
  }

  void numbering_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("rootID");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("no submenu") << "A|B" << 1000 << QStringList{"1000"} << QStringList{};
    // Counting from LastMenu, the first submenu gets the next ID, and each sibling after a
    // finished subtree skips one: 1001, then 1003, then 1005. A link reads "handle item ID".
    QTest::newRow("three plain submenus")
        << "A{x}|B{y}|C{z}" << 1000 << QStringList{"1000", "1001", "1003", "1005"}
        << QStringList{"h1 1 1001", "h1 2 1003", "h1 3 1005"};
    // Links are set innermost first: B's submenu is linked from h2 before A's is linked from h1.
    // After the nested subtree ends at 1002, C's submenu gets 1004.
    QTest::newRow("nested submenu, then a second")
        << "A{B{x}}|C{y}" << 1000 << QStringList{"1000", "1001", "1002", "1004"}
        << QStringList{"h2 1 1002", "h1 1 1001", "h1 2 1004"};
    QTest::newRow("chain of three, then a second")
        << "A{B{C{x}}}|D{y}" << 1000 << QStringList{"1000", "1001", "1002", "1003", "1005"}
        << QStringList{"h3 1 1003", "h2 1 1002", "h1 1 1001", "h1 2 1005"};
    QTest::newRow("root numbered 2000") << "A{x}" << 2000 << QStringList{"2000", "2001"} << QStringList{"h1 1 2001"};
    // The hidden A is not built, so B is visible item 1 and its submenu takes 1001.
    QTest::newRow("hidden submenu item is not built")
        << "A~{x}|B{y}" << 1000 << QStringList{"1000", "1001"} << QStringList{"h1 1 1001"};
  }

  void numbering() {
    QFETCH(QString, tree);
    QFETCH(int, rootID);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, links);
    auto root = menutree::Make(tree);
    root->LastMenu = rootID;
    // The platform sees the whole tree while it is shown.
    QStringList registeredWhileShown;
    // Runs while the menu is shown and records which of the expected IDs are registered with the
    // platform at that moment.
    mm->onSelect = [&](RecordingMenuManager& m) {
      for (const QString& id : ids)
        if (m.MenuWithID(int16_t(id.toInt()))) registeredWhileShown.append(id);
    };

    // No pick is scripted, so Open returns nullptr.
    QCOMPARE(root->Open(0, 0), nullptr);

    QCOMPARE(NewMenuIDs(), ids);
    QCOMPARE(registeredWhileShown, ids);
    QStringList linkCalls;
    for (const QString& c : mm->CallsStartingWith(QStringLiteral("SetMenuItemHierarchicalID ")))
      linkCalls.append(c.section(u' ', 1));
    QCOMPARE(linkCalls, links);
    // Clean-up deletes every ID and disposes every handle, root first.
    QStringList deleted, disposed, handles;
    for (const QString& c : mm->CallsStartingWith(QStringLiteral("DeleteMenu "))) deleted.append(c.section(u' ', 1));
    for (const QString& c : mm->CallsStartingWith(QStringLiteral("DisposeMenu "))) disposed.append(c.section(u' ', 1));
    for (int h = 1; h <= ids.size(); ++h) handles.append(QStringLiteral("h%1").arg(h));
    QCOMPARE(deleted, ids);
    QCOMPARE(disposed, handles);
    QCOMPARE(mm->LiveMenus(), 0);
    QCOMPARE(menutree::NotIdle(*root), QString());
  }

  void stepsByHandAndCleanup() {
    auto root = menutree::Make(QStringLiteral("A{x}|B{y|z}"));
    // MakeMe builds the platform menus without showing them. HArray holds the root first and then
    // each submenu in build order, and each submenu's LastMenu is its own ID.
    root->MakeMe();
    QCOMPARE(root->HArray.size(), std::size_t(3));
    HCMenu* a = menutree::At(*root, QStringLiteral("0"));
    HCMenu* b = menutree::At(*root, QStringLiteral("1"));
    QCOMPARE(root->HArray[1].get(), a);
    QCOMPARE(root->HArray[2].get(), b);
    QCOMPARE(a->LastMenu, 1001);
    QCOMPARE(b->LastMenu, 1003);
    QVERIFY(root->MenuNum != 0 && a->MenuNum != 0 && b->MenuNum != 0);
    QCOMPARE(mm->ItemTexts(1000), (QStringList{"A", "B"}));
    QCOMPARE(mm->ItemTexts(1003), (QStringList{"y", "z"}));
    QCOMPARE(mm->MenuWithID(1000)->items[1].subMenuID, int16_t(1003));

    // Items may change between the steps: the menus built stay alive and
    // are still disposed.
    root->Items.clear();
    root->Cleanup(int(root->HArray.size()) - 1);
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("DeleteMenu")),
             (QStringList{"DeleteMenu 1000", "DeleteMenu 1001", "DeleteMenu 1003"}));
    QCOMPARE(mm->LiveMenus(), 0);
    QVERIFY(root->HArray.empty());
    QCOMPARE(root->MenuNum, 0);
    // Cleanup resets MenuNum to 0 and LastMenu back to the root's starting ID.
    QCOMPARE(root->LastMenu, 1000);
  }

  void menuLevelCalls_data() {
    QTest::addColumn<bool>("spaceForMark");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("defaults") << true << 0
                              << QStringList{"NewMenu 1000 \"M\" -> h1", "InsertMenu h1 -1", "SetMenuFont h1 0 0"};
    QTest::newRow("no mark column, size 10")
        << false << 10
        << QStringList{"NewMenu 1000 \"M\" -> h1", "InsertMenu h1 -1", "SetMenuExcludesMarkColumn h1 1",
                       "SetMenuFont h1 0 10"};
  }

  // The exact call sequence for a bare menu: SetMenuExcludesMarkColumn appears only when
  // SpaceForMark is false, and SetMenuFont always appears. The title sent is "M", not the string
  // given to the constructor.
  void menuLevelCalls() {
    QFETCH(bool, spaceForMark);
    QFETCH(int, fontSize);
    QFETCH(QStringList, calls);
    HCMenu menu(QStringLiteral("Not passed"));
    menu.SpaceForMark = spaceForMark;
    menu.FontSize = fontSize;
    menu.MakeMe();
    QCOMPARE(mm->calls, calls);
    menu.Cleanup(0);
  }

  // Destroying a menu that is still built disposes its platform menus: two are live inside the
  // block and none are left after it.
  void destroyedWhileBuilt() {
    {
      auto root = menutree::Make(QStringLiteral("A{x}"));
      root->MakeMe();
      QCOMPARE(mm->LiveMenus(), 2);
    }
    QCOMPARE(mm->LiveMenus(), 0);
  }

  // With itself as the argument, the texts are rewritten in place by visible position, so C2 is
  // item 2 because B is hidden. Nothing is appended, disabling shows up on the platform item, and
  // each item's InhibitNewItem ends up false.
  void assertMenuItemPropertiesRewritesInPlace() {
    auto root = menutree::Make(QStringLiteral("A|B~|C"));
    root->MakeMe();
    root->Items[0]->Text = QStringLiteral("A2");
    root->Items[2]->Text = QStringLiteral("C2");
    root->Items[2]->Enabled = false;
    mm->calls.clear();

    root->AssertMenuItemProperties(root.get());

    QCOMPARE(mm->CallsStartingWith(QStringLiteral("AppendMenuItemText")), QStringList{});
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("SetMenuItemText")),
             (QStringList{"SetMenuItemText h1 1 \"A2\"", "SetMenuItemText h1 2 \"C2\""}));
    QCOMPARE(mm->ItemTexts(1000), (QStringList{"A2", "C2"}));
    QCOMPARE(mm->MenuWithID(1000)->items[1].enabled, false);
    for (const auto& item : root->Items) QCOMPARE(item->InhibitNewItem, false);
    root->Cleanup(int(root->HArray.size()) - 1);
    QCOMPARE(mm->LiveMenus(), 0);
  }

  void assertMenuItemPropertiesWithAnotherMenu() {
    auto root = menutree::Make(QStringLiteral("A|B|C"));
    root->MakeMe();
    auto shorter = menutree::Make(QStringLiteral("x"));
    mm->calls.clear();

    // The flags go to the argument's items, where it has them, while this
    // menu's items are set up: they are appended again, and nothing runs
    // out of range.
    root->AssertMenuItemProperties(shorter.get());
    QCOMPARE(mm->ItemTexts(1000), (QStringList{"A", "B", "C", "A", "B", "C"}));
    // The shorter menu's only item gets InhibitNewItem set.
    QCOMPARE(shorter->Items[0]->InhibitNewItem, true);

    auto empty = menutree::Make(QString());
    mm->calls.clear();
    root->AssertMenuItemProperties(empty.get());
    root->AssertMenuItemProperties(nullptr);
    // An empty menu or a null argument makes no platform call.
    QCOMPARE(mm->calls, QStringList{});
    root->Cleanup(int(root->HArray.size()) - 1);
    QCOMPARE(mm->LiveMenus(), 0);
  }

  void assertMenuItemPropertiesDisposesEveryBuild() {
    // Four menus are built: the root, A's submenu, x's submenu and B's submenu. Hiding B drops its
    // submenu, which leaves three.
    auto root = menutree::Make(QStringLiteral("A{x{p}}|B{y}"));
    root->MakeMe();
    QCOMPARE(mm->LiveMenus(), 4);
    // Submenus are built again; one that is now hidden drops out of the tree.
    root->Items[1]->Visible = false;
    root->AssertMenuItemProperties(root.get());
    QCOMPARE(mm->LiveMenus(), 3);
    QCOMPARE(root->HArray.size(), std::size_t(3));
    QCOMPARE(mm->ItemTexts(1001), QStringList{"x"});
    root->Cleanup(int(root->HArray.size()) - 1);
    QCOMPARE(mm->LiveMenus(), 0);
    // Across all the rebuilds, every NewMenu is matched by a DisposeMenu.
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("NewMenu")).size(),
             mm->CallsStartingWith(QStringLiteral("DisposeMenu")).size());
    QCOMPARE(menutree::NotIdle(*root), QString());
  }

  void menuInsideItself() {
    // A menu that contains itself, directly or further down, is built once;
    // the item that leads back is a plain item.
    auto root = menutree::Make(QStringLiteral("A|B{x|y}"));
    auto sub = root->Items[1]->HierMenu;
    auto back = std::make_shared<ConItem>(QStringLiteral("back"));
    back->Hierarchical = true;
    back->HierMenu = sub;
    sub->Items.push_back(back);
    // Item 3 of menu 1001 is "back", at index 2, so Open returns `sub` itself.
    mm->Pick(1001, 3);

    QCOMPARE(root->Open(0, 0), sub.get());
    QCOMPARE(sub->SelectedItem, 2);
    QCOMPARE(NewMenuIDs(), (QStringList{"1000", "1001"}));
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("SetMenuItemHierarchicalID")),
             QStringList{"SetMenuItemHierarchicalID h1 2 1001"});
    QCOMPARE(mm->LiveMenus(), 0);
    // `sub` and `back` hold shared pointers to each other, so the link is broken here.
    back->HierMenu.reset();  // the test's own cycle
  }

  void submenuSharedByTwoItems() {
    auto root = menutree::Make(QStringLiteral("A{x|y}|B"));
    root->Items[1]->Hierarchical = true;
    // Both items now point to one HCMenu. B's link still gets its own ID 1003, and a pick there
    // decodes to the shared menu.
    root->Items[1]->HierMenu = root->Items[0]->HierMenu;
    mm->Pick(1003, 2);
    HCMenu* result = root->Open(0, 0);
    QCOMPARE(result, root->Items[0]->HierMenu.get());
    QCOMPARE(result->SelectedItem, 1);
    QCOMPARE(mm->LiveMenus(), 0);
    QCOMPARE(menutree::NotIdle(*root), QString());
  }

  // A null item makes Open throw RuntimeError only after the built menus are disposed;
  // SetAllEnabled also throws on it.
  void nilItemRaisesAfterDisposing() {
    auto root = menutree::Make(QStringLiteral("A{x}|B"));
    root->Items.push_back(nullptr);
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, root->Open(0, 0));
    QCOMPARE(mm->LiveMenus(), 0);
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, root->SetAllEnabled(false));
  }

  void makeFontMenu_data() {
    QTest::addColumn<bool>("useFonts");
    QTest::addColumn<QStringList>("itemFonts");
    QTest::newRow("names only") << false << QStringList{"", "", ""};
    QTest::newRow("each in its own font") << true << QStringList{"Courier", "Geneva", "Times"};
  }

  void makeFontMenu() {
    QFETCH(bool, useFonts);
    QFETCH(QStringList, itemFonts);
    auto menu = menutree::Make(QStringLiteral("1|2|3|4|5"));
    // The five items are replaced by three font names. With `useFonts`, each item's Font is set to
    // its own name; without it, Font stays empty. No item is checked.
    menu->MakeFontMenu(useFonts);
    QStringList texts, fonts;
    for (const auto& item : menu->Items) {
      texts.append(item->Text);
      fonts.append(item->Font);
      QCOMPARE(item->Checked, false);
    }
    QCOMPARE(texts, (QStringList{"Courier", "Geneva", "Times"}));
    QCOMPARE(fonts, itemFonts);
  }

  void builders() {
    // The defaults checked below are title "M", help string "Help", LastMenu 1000, no default item
    // (-1) and space for the mark column.
    HCMenu menu;
    QCOMPARE(menu.Title, QStringLiteral("M"));
    QCOMPARE(menu.HelpString, QStringLiteral("Help"));
    QCOMPARE(menu.LastMenu, 1000);
    QCOMPARE(menu.DefaultItem, -1);
    QVERIFY(menu.SpaceForMark);

    menu.AddItem(QStringLiteral("B"));
    menu.InsertItem(QStringLiteral("A"), 0);
    menu.AddItem(QStringLiteral("-"));
    menu.InsertItem(std::make_shared<ConItem>(QStringLiteral("C")), 3);
    // InsertItem accepts positions 0 through the item count; with four items, 5 and -1 both throw.
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, menu.InsertItem(QStringLiteral("X"), 5));
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, menu.InsertItem(QStringLiteral("X"), -1));

    menu.Items[1]->Visible = false;
    // SetAllEnabled also covers the hidden B.
    menu.SetAllEnabled(false);
    for (const auto& item : menu.Items) QCOMPARE(item->Enabled, false);
    menu.SetAllEnabled(true);
    for (const auto& item : menu.Items) QCOMPARE(item->Enabled, true);

    // "-" is no metacharacter: the platform gets the text unchanged.
    menu.Open(0, 0);
    // Only visible items are appended, so A, "-" and C are built, while the hidden B is not.
    QCOMPARE(mm->CallsStartingWith(QStringLiteral("AppendMenuItemText")),
             (QStringList{"AppendMenuItemText h1 \"A\"", "AppendMenuItemText h1 \"-\"", "AppendMenuItemText h1 \"C\""}));
  }

  // Real QMenus: the hidden item is absent, the submenu opens with the
  // Right key, and the pick comes back as the submenu and its index.
  void realMenuPickedByKeyboard() {
    // Overriding with nullptr lets real QMenus show, which the keyboard script below drives.
    platform::Override<platform::MenuManager> qtMenus(nullptr);
    auto root = menutree::Make(QStringLiteral("Cut|Copy~|Paste!|More{Alpha|Beta}"));
    QStringList shown, shownSub;
    bool pasteEnabled = true;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      for (QAction* a : menu->actions()) shown.append(a->text());
      // With Copy hidden, the action at index 1 is Paste, which was disabled by '!'.
      pasteEnabled = menu->actions().value(1)->isEnabled();
      QTest::keyClick(menu, Qt::Key_Up);  // from no item to the last, "More"
      QTest::keyClick(menu, Qt::Key_Right);
      auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(sub && sub != menu);
      for (QAction* a : sub->actions()) shownSub.append(a->text());
      // At most three Down presses, so the loop cannot run forever if Beta is never reached.
      for (int i = 0; i < 3 && !(sub->activeAction() && sub->activeAction()->text() == QLatin1String("Beta")); ++i)
        QTest::keyClick(sub, Qt::Key_Down);
      QTest::keyClick(sub, Qt::Key_Return);
    });
    ClosePopupsAfter(5000);
    HCMenu* result = root->Open(100, 100);
    QCOMPARE(shown, (QStringList{"Cut", "Paste", "More"}));
    QCOMPARE(pasteEnabled, false);
    QCOMPARE(shownSub, (QStringList{"Alpha", "Beta"}));
    QCOMPARE(result, menutree::At(*root, QStringLiteral("3")));
    QCOMPARE(result->SelectedItem, 1);
    QCOMPARE(menutree::NotIdle(*root), QString());
    // Once Open returns, no QMenu may be left among the top-level widgets.
    int menusLeft = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) menusLeft += qobject_cast<QMenu*>(w) ? 1 : 0;
    QCOMPARE(menusLeft, 0);
  }

  // A submenu's parent item that may itself be chosen ends the selection.
  void realChoosableSubmenuParent() {
    platform::Override<platform::MenuManager> qtMenus(nullptr);
    auto root = menutree::Make(QStringLiteral("Cut|More{Alpha}"));
    // With HierSelectable set, Return on "More" ends the selection at the root with index 1
    // instead of opening the submenu.
    root->Items[1]->HierSelectable = true;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      QTest::keyClick(menu, Qt::Key_Up);  // "More"
      QTest::keyClick(menu, Qt::Key_Return);
    });
    ClosePopupsAfter(5000);
    HCMenu* result = root->Open(100, 100);
    QCOMPARE(result, root.get());
    QCOMPARE(result->SelectedItem, 1);
  }

  // The help item is shown last with HelpString as its text; choosing it returns the root with
  // SelectedItem -1.
  void realContextualMenuHelpItem() {
    platform::Override<platform::MenuManager> qtMenus(nullptr);
    auto root = menutree::Make(QStringLiteral("Cut|Paste"));
    root->UseHelp = true;
    root->HelpString = QStringLiteral("Menu help");
    QString last;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      last = menu->actions().last()->text();
      QTest::keyClick(menu, Qt::Key_Up);  // from no item to the last, the help item
      QTest::keyClick(menu, Qt::Key_Return);
    });
    ClosePopupsAfter(5000);
    HCMenu* result = root->Open(50, 50);
    QCOMPARE(last, QStringLiteral("Menu help"));
    QCOMPARE(result, root.get());
    QCOMPARE(result->SelectedItem, -1);
  }
};

QTEST_MAIN(TestHCMenu)
#include "tst_hcmenu.moc"
