#pragma once
// The menu manager: the narrow set of calls through which the contextual and
// pop-up menu component builds numbered platform menus, shows them and
// disposes of them, with the few desktop services around a contextual menu
// (the pointer's position, the clipboard's text, the application's numbered
// resources, the installed fonts).
//
// The application uses QMenu and QAction; tests replace it with a recorder
// (tests/support/doubles).
#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/clipboard.h"

namespace platform {

// Help item type of a contextual menu: an application help item with a title.
constexpr int kHelpItemWithTitle = 2;
// Icon type of SetMenuItemIconHandle: an icon reference.
constexpr int kIconRefType = 6;
// Item attribute: a submenu's parent item can itself be chosen.
constexpr uint32_t kSubmenuParentChoosable = 4;
// Style bits of an item's text.
enum MenuStyleBits { kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleOutline = 8, kStyleShadow = 16 };

struct ContextualSelection {
  int32_t selectionType = 0;  // 0 nothing chosen, 1 an item chosen, 3 the help item
  int16_t menuID = 0;
  int16_t itemNumber = 0;
};

// Menus are reached by a handle (never 0) and, once inserted, by their 16-bit
// ID; items are numbered from 1. Calls with an unknown handle or item do
// nothing. No call reports a status.
class MenuManager {
 public:
  virtual ~MenuManager() = default;

  virtual int32_t NewMenu(int16_t menuID, const QString& title) = 0;
  // Registers the menu under its ID, outside any menu bar, so that items can
  // name it as their submenu and selections can report it.
  virtual void InsertMenu(int32_t menu, int16_t beforeID) = 0;
  virtual void SetMenuExcludesMarkColumn(int32_t menu, bool excludes) = 0;
  virtual void SetMenuFont(int32_t menu, int16_t fontID, int16_t size) = 0;
  virtual void CalcMenuSize(int32_t menu) = 0;
  virtual int16_t GetMenuWidth(int32_t menu) = 0;
  virtual int16_t GetMenuHeight(int32_t menu) = 0;
  // Shows the menu modally at a global point with a help item at its end.
  virtual ContextualSelection ContextualMenuSelect(int32_t menu, QPoint globalPoint, int helpType,
                                                   const QString& helpString) = 0;
  // Shows the menu modally with item popUpItem at (left, top). High 16 bits of
  // the result: the ID of the menu in which an item was chosen (0: nothing
  // chosen); low 16 bits: the item number.
  virtual int32_t PopUpMenuSelect(int32_t menu, int16_t top, int16_t left, int16_t popUpItem) = 0;
  virtual void DeleteMenu(int16_t menuID) = 0;
  virtual void DisposeMenu(int32_t menu) = 0;

  virtual void AppendMenuItemText(int32_t menu, const QString& text) = 0;
  virtual void SetMenuItemText(int32_t menu, int16_t item, const QString& text) = 0;
  virtual void SetMenuItemIndent(int32_t menu, int16_t item, int32_t indent) = 0;
  virtual void CheckMenuItem(int32_t menu, int16_t item, bool checked) = 0;
  virtual void SetItemMark(int32_t menu, int16_t item, int32_t markChar) = 0;
  // Icon number n is the colour icon resource 256 + n; 0 removes the icon.
  virtual void SetItemIcon(int32_t menu, int16_t item, int32_t iconNumber) = 0;
  virtual void SetMenuItemIconHandle(int32_t menu, int16_t item, int32_t iconType, int32_t iconHandle) = 0;
  virtual void SetItemStyle(int32_t menu, int16_t item, int32_t styleBits) = 0;
  virtual void DisableMenuItem(int32_t menu, int16_t item) = 0;
  virtual void DisableMenuItemIcon(int32_t menu, int16_t item) = 0;
  virtual void EnableMenuItemIcon(int32_t menu, int16_t item) = 0;
  // Font number of a font name; 0 (the system font) when there is none.
  virtual int16_t GetFNum(const QString& fontName) = 0;
  virtual void SetMenuItemFontID(int32_t menu, int16_t item, int16_t fontID) = 0;
  virtual void SetMenuItemHierarchicalID(int32_t menu, int16_t item, int16_t subMenuID) = 0;
  virtual void ChangeMenuItemAttributes(int32_t menu, int16_t item, uint32_t setAttributes,
                                        uint32_t clearAttributes) = 0;

  // The installed font families, in the platform's order.
  virtual QStringList InstalledFonts() = 0;
};

// The menu manager in effect: an Override<MenuManager> (platform/override.h),
// else the QMenu one.
MenuManager& CurrentMenuManager();

// The pointer's position in global screen coordinates.
QPoint MousePosition();

// The application's numbered resources: "MENU" data and "cicn" colour icons
// (PNG bytes), read from the Qt resource ":/resources/<type>/<id>", or from
// an Override<ResourceSource> when one is in effect. Empty when absent.
class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  virtual QByteArray Resource(const QString& type, int id) = 0;
};
QByteArray GetResource(const QString& type, int id);
// The resource as built into the application, whatever is in effect.
QByteArray BuiltInResource(const QString& type, int id);
// The colour icon resource id as a picture; a null picture when absent.
QPixmap Getcicn(int id);

}  // namespace platform
