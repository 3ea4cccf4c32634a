/*
 * Implements the menu manager as a recorder, for tests. Each platform call first goes through
 * Record, which appends a text line to calls and can throw for the name in failOn; only then does
 * the call update a model of menus and their items. Menu handles are 1-based positions in menus.
 * Disposed menus stay in the list, so a handle is never reused. Menu IDs map to handles through
 * registered_, which InsertMenu fills and DeleteMenu empties. The select calls run onSelect and
 * then answer from the scripted selectionType, pickMenuID and pickItem.
 */
#include "support/doubles/kit/menumanager.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace platform {
namespace {

QString Handle(int32_t h) { return QStringLiteral("h%1").arg(h); }
QString Quoted(const QString& s) { return u'"' + s + u'"'; }

}  // namespace

void RecordingMenuManager::Record(const QString& name, const QString& args) {
  // Throws before appending, so a failing call is absent from calls and leaves the model
  // unchanged. NewMenu then also adds no menu.
  if (!failOn.isEmpty() && failOn == name) throw RuntimeError(("menu manager: " + name).toStdString());
  calls.append(args.isEmpty() ? name : name + u' ' + args);
}

RecordingMenuManager::Menu* RecordingMenuManager::Live(int32_t handle) {
  // Returns null for handle 0, for handles past the end and for disposed menus. The calls that
  // take a handle are still recorded, but with such a handle they change nothing.
  if (handle < 1 || handle > menus.size() || menus[handle - 1].disposed) return nullptr;
  return &menus[handle - 1];
}

RecordingMenuManager::Item* RecordingMenuManager::ItemAt(int32_t handle, int16_t item) {
  Menu* m = Live(handle);
  // Item numbers are 1-based, as in the platform API: item 1 is items[0]. Item 0, or a number past
  // the last item, gives null.
  if (!m || item < 1 || item > m->items.size()) return nullptr;
  return &m->items[item - 1];
}

const RecordingMenuManager::Menu* RecordingMenuManager::MenuWithID(int16_t id) const {
  // A missing ID yields 0, which fails the range check. A menu that was disposed without
  // DeleteMenu keeps its entry in registered_ but is filtered out here.
  const int32_t h = registered_.value(id, 0);
  if (h < 1 || h > menus.size() || menus[h - 1].disposed) return nullptr;
  return &menus[h - 1];
}

QStringList RecordingMenuManager::ItemTexts(int16_t id) const {
  QStringList texts;
  if (const Menu* m = MenuWithID(id))
    for (const Item& i : m->items) texts.append(i.text);
  return texts;
}

int RecordingMenuManager::LiveMenus() const {
  return int(std::count_if(menus.begin(), menus.end(), [](const Menu& m) { return !m.disposed; }));
}

QStringList RecordingMenuManager::CallsStartingWith(const QString& prefix) const {
  QStringList found;
  for (const QString& c : calls)
    if (c.startsWith(prefix)) found.append(c);
  return found;
}

int RecordingMenuManager::SelectCount() const {
  // Only the two select calls show a menu to the user, so summing their recorded lines counts how
  // many times a menu was shown.
  return int(CallsStartingWith(QStringLiteral("PopUpMenuSelect")).size() +
             CallsStartingWith(QStringLiteral("ContextualMenuSelect")).size());
}

int32_t RecordingMenuManager::NewMenu(int16_t menuID, const QString& title) {
  // The handle is taken from the count before the append. The first menu is h1, recorded as e.g.
  // NewMenu 128 "File" -> h1.
  const int32_t handle = int32_t(menus.size()) + 1;
  Record(QStringLiteral("NewMenu"), QStringLiteral("%1 %2 -> %3").arg(menuID).arg(Quoted(title), Handle(handle)));
  Menu m;
  m.handle = handle;
  m.id = menuID;
  m.title = title;
  menus.append(m);
  return handle;
}

void RecordingMenuManager::InsertMenu(int32_t menu, int16_t beforeID) {
  Record(QStringLiteral("InsertMenu"), QStringLiteral("%1 %2").arg(Handle(menu)).arg(beforeID));
  if (Menu* m = Live(menu)) {
    m->registered = true;
    // A second InsertMenu with the same ID replaces the mapping, so MenuWithID finds the menu
    // inserted last.
    registered_[m->id] = menu;
  }
}

void RecordingMenuManager::SetMenuExcludesMarkColumn(int32_t menu, bool excludes) {
  Record(QStringLiteral("SetMenuExcludesMarkColumn"), QStringLiteral("%1 %2").arg(Handle(menu)).arg(int(excludes)));
  if (Menu* m = Live(menu)) m->excludesMarkColumn = excludes;
}

void RecordingMenuManager::SetMenuFont(int32_t menu, int16_t fontID, int16_t size) {
  Record(QStringLiteral("SetMenuFont"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(fontID).arg(size));
  if (Menu* m = Live(menu)) {
    m->fontID = fontID;
    m->fontSize = size;
  }
}

// Only records the call; GetMenuWidth and GetMenuHeight answer from the width and height fields
// whatever the menu holds.
void RecordingMenuManager::CalcMenuSize(int32_t menu) { Record(QStringLiteral("CalcMenuSize"), Handle(menu)); }

int16_t RecordingMenuManager::GetMenuWidth(int32_t menu) {
  Record(QStringLiteral("GetMenuWidth"), Handle(menu));
  return width;
}

int16_t RecordingMenuManager::GetMenuHeight(int32_t menu) {
  Record(QStringLiteral("GetMenuHeight"), Handle(menu));
  return height;
}

ContextualSelection RecordingMenuManager::ContextualMenuSelect(int32_t menu, QPoint globalPoint, int helpType,
                                                               const QString& helpString) {
  Record(QStringLiteral("ContextualMenuSelect"), QStringLiteral("%1 %2 %3 %4 %5")
                                                     .arg(Handle(menu))
                                                     .arg(globalPoint.x())
                                                     .arg(globalPoint.y())
                                                     .arg(helpType)
                                                     .arg(Quoted(helpString)));
  // onSelect runs after the call is recorded and before the answer is read, so a callback may call
  // Pick and change the answer to this same call.
  if (onSelect) onSelect(*this);
  ContextualSelection s;
  s.selectionType = selectionType;
  // Only selection type 1 (a pick) carries a menu and item. For help (3) or nothing (0), those
  // fields keep the struct's defaults.
  if (selectionType == 1) {
    s.menuID = pickMenuID;
    s.itemNumber = pickItem;
  }
  return s;
}

int32_t RecordingMenuManager::PopUpMenuSelect(int32_t menu, int16_t top, int16_t left, int16_t popUpItem) {
  Record(QStringLiteral("PopUpMenuSelect"),
         QStringLiteral("%1 %2 %3 %4").arg(Handle(menu)).arg(top).arg(left).arg(popUpItem));
  if (onSelect) onSelect(*this);
  // Help and nothing both come back as 0 here, because a pop-up result cannot tell them apart.
  if (selectionType != 1) return 0;
  // The menu ID goes in the high 16 bits and the item in the low 16: Pick(200, 3) gives
  // 0x00C80003. Casting through uint16_t keeps a negative item from spreading sign bits into the
  // ID half.
  return int32_t((uint32_t(uint16_t(pickMenuID)) << 16) | uint16_t(pickItem));
}

void RecordingMenuManager::DeleteMenu(int16_t menuID) {
  Record(QStringLiteral("DeleteMenu"), QString::number(menuID));
  // take removes the ID and yields 0 when the ID was never registered, which the range check then
  // ignores. Unlike Live, this does not skip disposed menus.
  const int32_t h = registered_.take(menuID);
  if (h >= 1 && h <= menus.size()) menus[h - 1].registered = false;
}

void RecordingMenuManager::DisposeMenu(int32_t menu) {
  Record(QStringLiteral("DisposeMenu"), Handle(menu));
  if (Menu* m = Live(menu)) m->disposed = true;
}

void RecordingMenuManager::AppendMenuItemText(int32_t menu, const QString& text) {
  Record(QStringLiteral("AppendMenuItemText"), Handle(menu) + u' ' + Quoted(text));
  // Items are appended only to live menus, so item numbers in later calls count from 1 in append
  // order.
  if (Menu* m = Live(menu)) {
    Item i;
    i.text = text;
    m->items.append(i);
  }
}

void RecordingMenuManager::SetMenuItemText(int32_t menu, int16_t item, const QString& text) {
  Record(QStringLiteral("SetMenuItemText"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(Quoted(text)));
  if (Item* i = ItemAt(menu, item)) i->text = text;
}

void RecordingMenuManager::SetMenuItemIndent(int32_t menu, int16_t item, int32_t indent) {
  Record(QStringLiteral("SetMenuItemIndent"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(indent));
  if (Item* i = ItemAt(menu, item)) i->indent = indent;
}

void RecordingMenuManager::CheckMenuItem(int32_t menu, int16_t item, bool checked) {
  Record(QStringLiteral("CheckMenuItem"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(int(checked)));
  if (Item* i = ItemAt(menu, item)) i->checked = checked;
}

void RecordingMenuManager::SetItemMark(int32_t menu, int16_t item, int32_t markChar) {
  Record(QStringLiteral("SetItemMark"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(markChar));
  if (Item* i = ItemAt(menu, item)) i->mark = markChar;
}

void RecordingMenuManager::SetItemIcon(int32_t menu, int16_t item, int32_t iconNumber) {
  Record(QStringLiteral("SetItemIcon"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(iconNumber));
  if (Item* i = ItemAt(menu, item)) i->iconNumber = iconNumber;
}

void RecordingMenuManager::SetMenuItemIconHandle(int32_t menu, int16_t item, int32_t iconType, int32_t iconHandle) {
  Record(QStringLiteral("SetMenuItemIconHandle"),
         QStringLiteral("%1 %2 %3 %4").arg(Handle(menu)).arg(item).arg(iconType).arg(iconHandle));
  if (Item* i = ItemAt(menu, item)) i->iconHandle = iconHandle;
}

void RecordingMenuManager::SetItemStyle(int32_t menu, int16_t item, int32_t styleBits) {
  Record(QStringLiteral("SetItemStyle"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(styleBits));
  if (Item* i = ItemAt(menu, item)) i->style = styleBits;
}

void RecordingMenuManager::DisableMenuItem(int32_t menu, int16_t item) {
  Record(QStringLiteral("DisableMenuItem"), QStringLiteral("%1 %2").arg(Handle(menu)).arg(item));
  if (Item* i = ItemAt(menu, item)) i->enabled = false;
}

void RecordingMenuManager::DisableMenuItemIcon(int32_t menu, int16_t item) {
  Record(QStringLiteral("DisableMenuItemIcon"), QStringLiteral("%1 %2").arg(Handle(menu)).arg(item));
  if (Item* i = ItemAt(menu, item)) i->iconEnabled = false;
}

void RecordingMenuManager::EnableMenuItemIcon(int32_t menu, int16_t item) {
  Record(QStringLiteral("EnableMenuItemIcon"), QStringLiteral("%1 %2").arg(Handle(menu)).arg(item));
  if (Item* i = ItemAt(menu, item)) i->iconEnabled = true;
}

int16_t RecordingMenuManager::GetFNum(const QString& fontName) {
  Record(QStringLiteral("GetFNum"), Quoted(fontName));
  // Font numbers are 1-based positions in fonts: with the default list, "Geneva" is 2 and a name
  // not listed gives 0.
  for (int i = 0; i < fonts.size(); ++i)
    if (TextEquals(fonts[i], fontName)) return int16_t(i + 1);
  return 0;
}

void RecordingMenuManager::SetMenuItemFontID(int32_t menu, int16_t item, int16_t fontID) {
  Record(QStringLiteral("SetMenuItemFontID"), QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(fontID));
  if (Item* i = ItemAt(menu, item)) i->fontID = fontID;
}

void RecordingMenuManager::SetMenuItemHierarchicalID(int32_t menu, int16_t item, int16_t subMenuID) {
  Record(QStringLiteral("SetMenuItemHierarchicalID"),
         QStringLiteral("%1 %2 %3").arg(Handle(menu)).arg(item).arg(subMenuID));
  if (Item* i = ItemAt(menu, item)) i->subMenuID = subMenuID;
}

void RecordingMenuManager::ChangeMenuItemAttributes(int32_t menu, int16_t item, uint32_t setAttributes,
                                                    uint32_t clearAttributes) {
  Record(QStringLiteral("ChangeMenuItemAttributes"),
         QStringLiteral("%1 %2 %3 %4").arg(Handle(menu)).arg(item).arg(setAttributes).arg(clearAttributes));
  // Set bits are applied before clear bits, so a bit named in both ends up clear. For example,
  // attributes 0b0101 with set 0b0010 and clear 0b0100 become 0b0011.
  if (Item* i = ItemAt(menu, item)) i->attributes = (i->attributes | setAttributes) & ~clearAttributes;
}

// ---- selection of the manager and the desktop services ----

}  // namespace platform
