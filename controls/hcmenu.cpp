/*
 * Builds a tree of platform menus from HCMenu items, shows it, and maps the platform's answer back
 * to a menu and an item index. MakeMe creates this menu's platform menu under LastMenu, then
 * SetUpItems has each ConItem fill one item. A submenu item calls BuildHierOrder on its submenu,
 * which repeats this under the next ID and passes its menus up into the top menu's HArray.
 * ShowMenu finds the chosen menu in HArray by its built ID, and Cleanup disposes every listed
 * platform menu.
 */
#include "controls/hcmenu.h"

#include <QByteArray>
#include <algorithm>
#include <string>

#include "controls/conitem.h"
#include "controls/menuresource.h"
#include "platform/errors.h"
#include "kit/menumanager.h"
#include "kit/windows.h"

namespace {

constexpr int32_t kFirstMenuID = 1000;

// IDs are added in 64 bits and truncated back to 32, so incrementing the largest int32_t wraps.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(value); }

// Adds a resource's items (and, through the submenu items, whole submenus)
// to menu.
void AppendRecordItems(HCMenu& menu, const menuresource::MenuRecord& record) {
  for (const menuresource::ItemRecord& r : record.items) {
    auto item = std::make_shared<ConItem>(QString::fromUtf8(r.text.data(), qsizetype(r.text.size())));
    // Resource icon numbers are shifted up by 256, the offset SetupCarbon removes and DrawInto
    // tests for.
    item->IconID = r.iconNumber + 256;
    if (r.IsSubmenu()) {
      item->Hierarchical = true;
      item->HierMenu = std::make_shared<HCMenu>();
      if (r.submenu && r.submenu->found) {
        item->HierMenu->Title = QString::fromUtf8(r.submenu->title.data(), qsizetype(r.submenu->title.size()));
        AppendRecordItems(*item->HierMenu, *r.submenu);
      }
    }
    menu.Items.push_back(std::move(item));
  }
}

}  // namespace

HCMenu::HCMenu() : HCMenu(QStringLiteral("M")) {}

HCMenu::HCMenu(const QString& title) : HelpString(QStringLiteral("Help")), Title(title) {}

HCMenu::~HCMenu() {
  // A menu built and never cleaned up still gives its platform menu back.
  if (MenuNum != 0) {
    try {
      DisposePlatformMenu();
    } catch (...) {
      // A destructor must not throw; the failure is only reported.
      platform::ReportCaughtException(QStringLiteral("HCMenu: disposing of the platform menu"));
    }
  }
}

std::shared_ptr<HCMenu> HCMenu::SelfEntry() {
  // Points at this menu without owning it, so HArray makes no cycle.
  return std::shared_ptr<HCMenu>(std::shared_ptr<HCMenu>(), this);
}

ConItem& HCMenu::ItemAt(std::size_t index) const {
  if (index >= Items.size()) throw platform::RuntimeError("HCMenu: item index out of range");
  if (!Items[index]) throw platform::RuntimeError("HCMenu: nil item");
  return *Items[index];
}

HCMenu* HCMenu::Open(int x, int y, QWidget* window) {
  HCMenu* result = nullptr;
  try {
    MakeMe();
    result = ShowMenu(x, y, window);
  } catch (...) {
    Cleanup(int(HArray.size()) - 1);
    throw;
  }
  Cleanup(int(HArray.size()) - 1);
  if (!result) return nullptr;
  // -1 is returned as it is. Any other index must name an existing, enabled item of that menu.
  if (result->SelectedItem == -1) return result;
  if (result->SelectedItem < 0 || std::size_t(result->SelectedItem) >= result->Items.size()) return nullptr;
  return result->ItemAt(std::size_t(result->SelectedItem)).Enabled ? result : nullptr;
}

HCMenu* HCMenu::Open(int x, int y) { return Open(x, y, nullptr); }

void HCMenu::BuildHierOrder(int32_t& nextID) {
  // The submenu takes the next ID. After it and its own submenus are built, nextID moves one past
  // the last ID used. Example: nextID 1000 gives this submenu 1001; if one of its items holds a
  // submenu built as 1002, HArray ends with that one and nextID becomes 1003.
  nextID = Wrapped(int64_t(nextID) + 1);
  LastMenu = nextID;
  MakeMe();
  if (!HArray.empty()) nextID = Wrapped(int64_t(HArray.back()->LastMenu) + 1);
}

void HCMenu::MakeMe() {
  // The old list is kept aside so that DisposeDropped can dispose any submenu it built that this
  // build no longer reaches.
  std::vector<std::shared_ptr<HCMenu>> before = std::move(HArray);
  HArray.clear();
  // Built again before a clean-up: the earlier platform menu goes first.
  if (MenuNum != 0) DisposePlatformMenu();
  HArray.push_back(SelfEntry());

  platform::MenuManager& mm = platform::CurrentMenuManager();
  builtID_ = static_cast<int16_t>(LastMenu);
  MenuNum = mm.NewMenu(builtID_, QStringLiteral("M"));
  mm.InsertMenu(MenuNum, -1);
  if (!SpaceForMark) mm.SetMenuExcludesMarkColumn(MenuNum, true);
  mm.SetMenuFont(MenuNum, 0, static_cast<int16_t>(FontSize));
  SetUpItems(nullptr);
  DisposeDropped(before);
}

void HCMenu::SetUpItems(HCMenu* inhibitFrom) {
  // Sets building_ for the whole loop and clears it on return or on an exception. SetupCarbon
  // reads it through IsBuilding and refuses to link a menu that is still being filled.
  struct BuildingFlag {
    bool& flag;
    explicit BuildingFlag(bool& f) : flag(f) { flag = true; }
    ~BuildingFlag() { flag = false; }
  } building(building_);

  int32_t counter = LastMenu;
  int32_t hidden = 0;
  const std::size_t count = Items.size();
  for (std::size_t i = 0; i < count; ++i) {
    ItemAt(i);  // a nil item raises here
    const std::shared_ptr<ConItem> item = Items[i];
    if (!item->Visible) {
      ++hidden;
      continue;
    }
    // The argument's item at the same index is set up in place, if it has one.
    if (inhibitFrom && i < inhibitFrom->Items.size()) inhibitFrom->ItemAt(i).InhibitNewItem = true;
    // The platform position counts only visible items: with items A, hidden B and C, item C is set
    // up as item 2.
    item->Setup(MenuNum, int32_t(i) + 1 - hidden, counter, HArray, UseHelp, LastMenu);
  }
}

void HCMenu::Cleanup(int last) {
  // last is clamped to the list, so Open's size minus one covers the whole tree. The list is
  // emptied even when last is smaller.
  const int upper = std::min(last, int(HArray.size()) - 1);
  for (int i = 0; i <= upper; ++i) {
    const std::shared_ptr<HCMenu> m = HArray[std::size_t(i)];
    if (!m) continue;
    if (m->MenuNum != 0) m->DisposePlatformMenu();
    m->LastMenu = kFirstMenuID;
    HArray[std::size_t(i)] = nullptr;
  }
  HArray.clear();
}

void HCMenu::OffsetToVisible(HCMenu* menu) {
  if (!menu) throw platform::RuntimeError("OffsetToVisible: nil menu");
  for (std::size_t i = 0; i < menu->Items.size(); ++i) {
    // Turns a position among visible items into an Items index: each hidden item met before the
    // index is reached pushes it one further. With A, hidden B and C, SelectedItem 1 is raised to
    // 2 at B, and the walk stops at C.
    if (!menu->ItemAt(i).Visible) menu->SelectedItem = Wrapped(int64_t(menu->SelectedItem) + 1);
    if (menu->SelectedItem == int32_t(i)) break;
  }
}

HCMenu* HCMenu::ShowMenu(int x, int y, QWidget*) {
  platform::MenuManager& mm = platform::CurrentMenuManager();
  int h = x;
  int v = y;
  mm.CalcMenuSize(MenuNum);
  const int width = mm.GetMenuWidth(MenuNum);
  const int height = mm.GetMenuHeight(MenuNum);
  if (MousePlacement == 1 || MousePlacement == 3) h -= width;
  if (MousePlacement == 2 || MousePlacement == 3) v -= height;

  int32_t selectionType = 0;
  int16_t menuID = 0;
  int16_t itemNumber = 0;
  if (UseHelp) {
    const platform::ContextualSelection s =
        mm.ContextualMenuSelect(MenuNum, QPoint(h, v), platform::kHelpItemWithTitle, HelpString);
    selectionType = s.selectionType;
    menuID = s.menuID;
    itemNumber = s.itemNumber;
  } else {
    // The platform counts items from 1; SelectedItem itself stays as it was.
    const auto popUpItem = static_cast<int16_t>(int64_t(SelectedItem) + 1);
    const int32_t r = mm.PopUpMenuSelect(MenuNum, static_cast<int16_t>(v), static_cast<int16_t>(h), popUpItem);
    // The result carries the chosen menu's ID in its high 16 bits and the item number in its low
    // 16. A zero ID means nothing was chosen.
    menuID = static_cast<int16_t>(uint32_t(r) >> 16);
    itemNumber = static_cast<int16_t>(uint32_t(r) & 0xFFFF);
    selectionType = menuID != 0 ? 1 : 0;
  }

  if (selectionType == 1) {
    // A menu or item that is not part of this tree gives no choice.
    if (itemNumber < 1) return nullptr;
    for (const std::shared_ptr<HCMenu>& m : HArray) {
      if (!m || m->MenuNum == 0 || m->builtID_ != menuID) continue;
      const int32_t previous = m->SelectedItem;
      m->SelectedItem = itemNumber - 1;
      OffsetToVisible(m.get());
      if (std::size_t(m->SelectedItem) >= m->Items.size()) {
        m->SelectedItem = previous;
        return nullptr;
      }
      return m.get();
    }
    return nullptr;
  }
  // Type 3 is answered with SelectedItem -1 on this menu, which Open passes back without checking
  // any item.
  if (selectionType == 3) {
    SelectedItem = -1;
    return this;
  }
  return nullptr;
}

void HCMenu::MakeFontMenu(bool useFonts) {
  const QStringList fonts = platform::CurrentMenuManager().InstalledFonts();
  Items.clear();
  Items.reserve(std::size_t(fonts.size()));
  for (const QString& font : fonts) {
    auto item = std::make_shared<ConItem>(font);
    if (useFonts) item->Font = font;
    Items.push_back(std::move(item));
  }
}

void HCMenu::SetAllEnabled(bool value) {
  for (std::size_t i = 0; i < Items.size(); ++i) ItemAt(i).Enabled = value;
}

void HCMenu::AssertMenuItemProperties(HCMenu* menu) {
  if (!menu || menu->Items.empty()) return;
  // Re-runs item setup against the platform menu that is already built. MakeMe is not called, so
  // MenuNum stays, and inhibitFrom marks items so their text is set in place instead of appended.
  std::vector<std::shared_ptr<HCMenu>> before = std::move(HArray);
  HArray.clear();
  HArray.push_back(SelfEntry());
  SetUpItems(menu);
  DisposeDropped(before);
}

void HCMenu::AddItem(const QString& text) { Items.push_back(std::make_shared<ConItem>(text)); }

void HCMenu::InsertItem(const QString& text, int index) { InsertItem(std::make_shared<ConItem>(text), index); }

void HCMenu::AddItem(std::shared_ptr<ConItem> item) { Items.push_back(std::move(item)); }

void HCMenu::InsertItem(std::shared_ptr<ConItem> item, int index) {
  if (index < 0 || std::size_t(index) > Items.size()) throw platform::RuntimeError("InsertItem: index out of range");
  Items.insert(Items.begin() + index, std::move(item));
}

void HCMenu::MakeMenuFromResource(int id) {
  const auto fetch = [](int resourceID) {
    const QByteArray data = platform::GetResource(QStringLiteral("MENU"), resourceID);
    return std::string(data.constData(), std::size_t(data.size()));
  };
  const std::optional<menuresource::MenuRecord> tree = menuresource::ReadMenuTree(id, fetch);
  // No such resource, or data that cannot be read whole: no menu.
  if (!tree || !tree->found) {
    Items.clear();
    return;
  }
  Title = QString::fromUtf8(tree->title.data(), qsizetype(tree->title.size()));
  AppendRecordItems(*this, *tree);
}

void HCMenu::DisposePlatformMenu() {
  platform::MenuManager& mm = platform::CurrentMenuManager();
  const int32_t handle = MenuNum;
  // MenuNum is zeroed before the platform calls, so if they throw, the destructor does not try the
  // same menu again.
  MenuNum = 0;
  mm.DeleteMenu(builtID_);
  mm.DisposeMenu(handle);
}

void HCMenu::DisposeDropped(const std::vector<std::shared_ptr<HCMenu>>& before) {
  for (const std::shared_ptr<HCMenu>& m : before) {
    if (!m || m.get() == this || m->MenuNum == 0) continue;
    const bool kept = std::any_of(HArray.begin(), HArray.end(), [&m](const auto& e) { return e.get() == m.get(); });
    if (kept) continue;
    m->DisposePlatformMenu();
    m->LastMenu = kFirstMenuID;
  }
}
