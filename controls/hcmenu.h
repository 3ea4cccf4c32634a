#pragma once
// The program's pop-up and contextual menu: an ordered list of ConItem items,
// where an item can carry a submenu, so a menu is a tree. The platform menus
// exist only during one selection: Open builds a numbered platform menu for
// the menu and each submenu, shows it, turns the choice into the menu whose
// item was chosen and that item's index, and disposes every platform menu
// before it returns.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class ConItem;
class QWidget;

class HCMenu {
 public:
  HCMenu();
  explicit HCMenu(const QString& title);
  ~HCMenu();
  HCMenu(const HCMenu&) = delete;
  HCMenu& operator=(const HCMenu&) = delete;

  std::vector<std::shared_ptr<ConItem>> Items;  // display order, hidden ones included
  int32_t LastMenu = 1000;   // menu ID on the platform
  int32_t MenuNum = 0;       // platform menu handle while built, else 0
  // Before Open (pop-up mode): position among the visible items of the item
  // placed at the point. After Open, on the menu returned: index into Items
  // of the chosen item, or -1 for the help item.
  int32_t SelectedItem = 0;
  // While a tree is built: every menu of it, this one first, then the
  // submenus in order of creation. This menu's own entry does not own it.
  std::vector<std::shared_ptr<HCMenu>> HArray;
  bool UseHelp = false;  // true: contextual menu with a help item; false: pop-up
  QString HelpString;
  int32_t FontSize = 0;
  QVariant UserData;
  bool SpaceForMark = true;
  int32_t DefaultItem = -1;
  QString Title;
  // 1 opens left of the point by the menu's width, 2 above by its height,
  // 3 both; other values at the point.
  int32_t MousePlacement = 0;

  // Builds, shows, decodes and disposes. The menu whose item was chosen, or
  // nullptr when nothing (or a disabled item) was chosen. window is not used.
  HCMenu* Open(int x, int y, QWidget* window);
  // Numbers and builds this menu as a submenu of a tree being built.
  void BuildHierOrder(int32_t& nextID);
  void MakeMe();
  // Deletes and disposes the platform menus HArray(0) to HArray(last) and
  // empties HArray.
  void Cleanup(int last);
  void OffsetToVisible(HCMenu* menu);
  HCMenu* ShowMenu(int x, int y, QWidget* window);
  HCMenu* Open(int x, int y);
  void MakeFontMenu(bool useFonts);
  void SetAllEnabled(bool value);
  void AssertMenuItemProperties(HCMenu* menu);
  void AddItem(const QString& text);
  void InsertItem(const QString& text, int index);
  // Appends the items of "MENU" resource id and reads its submenus.
  void MakeMenuFromResource(int id);
  void AddItem(std::shared_ptr<ConItem> item);
  void InsertItem(std::shared_ptr<ConItem> item, int index);

  // True while this menu's items are being set up.
  bool IsBuilding() const { return building_; }

 private:
  std::shared_ptr<HCMenu> SelfEntry();
  ConItem& ItemAt(std::size_t index) const;
  void SetUpItems(HCMenu* inhibitFrom);
  void DisposePlatformMenu();
  void DisposeDropped(const std::vector<std::shared_ptr<HCMenu>>& before);

  int16_t builtID_ = 0;  // the ID the platform menu was made under
  bool building_ = false;
};
