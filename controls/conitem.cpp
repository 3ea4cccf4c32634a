/*
 * Turns one menu item's fields into calls on the current platform menu manager, and draws the same
 * item with a QPainter for callers that draw their own rows. HCMenu's item loop calls Setup, which
 * hands over to SetupCarbon. SetupCarbon fills one platform item and, for a submenu item, builds
 * the whole submenu and adds its menus to the building menu's HArray. DrawInto reads the same
 * fields but touches no platform menu.
 */
#include "controls/conitem.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "controls/hcmenu.h"
#include "kit/controls.h"
#include "platform/errors.h"
#include "kit/menumanager.h"
#include "platform/text.h"

namespace {

constexpr int kCheckMarkCode = 18;
// An item's text colour before anyone changes it.
const QColor kTextColor(0, 0, 0);

// Character 18 is the check mark of a menu item's mark; it is drawn as the
// Unicode check mark.
QString DisplayedMark(QString mark) { return mark.replace(QChar(kCheckMarkCode), QChar(0x2713)); }

// Moves a channel toward white for a disabled item, capped at 255: 100 becomes 220, and 200
// becomes 255.
int Lightened(int channel) { return std::min(255, channel + 120); }

// An empty name or any spelling of "system" gives the system font. Any other name gets the pixel
// size, or the platform default when textSize is zero or negative.
QFont TextFont(const QString& name, int textSize) {
  if (name.isEmpty() || platform::TextEquals(name, QStringLiteral("system"))) return platform::SystemFont(textSize);
  QFont f(name);
  f.setPixelSize(textSize > 0 ? textSize : platform::kSystemDefaultPixelSize);
  return f;
}

}  // namespace

ConItem::ConItem() : Mark(QChar(kCheckMarkCode)), FontColor(kTextColor) {}

ConItem::ConItem(const QString& text) : ConItem() { Text = text; }

void ConItem::Setup(int32_t menuHandle, int32_t itemNumber, int32_t& nextID,
                    std::vector<std::shared_ptr<HCMenu>>& menus, bool useHelp, int32_t) {
  // nextID goes through a local and back, so the caller sees it advanced past any submenus that
  // SetupCarbon numbered.
  int32_t id = nextID;
  SetupCarbon(menuHandle, itemNumber, id, menus, useHelp);
  nextID = id;
}

void ConItem::SetupMacOS(int32_t, int32_t, int32_t&, std::vector<std::shared_ptr<HCMenu>>&, bool) {}

void ConItem::SetupWin32(int32_t, int32_t, int32_t&, std::vector<std::shared_ptr<HCMenu>>&, bool, int32_t) {}

int32_t ConItem::StyleBits() const {
  using namespace platform;
  int32_t bits = 0;
  // Each word found in Style adds its own bit, so "bold underline" gives 1 + 4 = 5.
  if (InStr(Style, QStringLiteral("bold")) > 0) bits += kStyleBold;
  if (InStr(Style, QStringLiteral("italic")) > 0) bits += kStyleItalic;
  if (InStr(Style, QStringLiteral("underline")) > 0) bits += kStyleUnderline;
  if (InStr(Style, QStringLiteral("outline")) > 0) bits += kStyleOutline;
  if (InStr(Style, QStringLiteral("shadow")) > 0) bits += kStyleShadow;
  return bits;
}

void ConItem::SetupCarbon(int32_t menuHandle, int32_t itemNumber, int32_t& nextID,
                          std::vector<std::shared_ptr<HCMenu>>& menus, bool) {
  if (!Visible) return;
  platform::MenuManager& mm = platform::CurrentMenuManager();
  const auto item = static_cast<int16_t>(itemNumber);

  const QString text = Text.isEmpty() ? QStringLiteral(" ") : Text;
  // Set through AssertMenuItemProperties for an item that already exists on the platform: its text
  // is replaced in place, and the flag is cleared so the next build appends again.
  if (InhibitNewItem) {
    InhibitNewItem = false;
    mm.SetMenuItemText(menuHandle, item, text);
  } else {
    mm.AppendMenuItemText(menuHandle, text);
  }
  mm.SetMenuItemIndent(menuHandle, item, IndentLevel);

  if (Checked) {
    mm.CheckMenuItem(menuHandle, item, true);
    mm.SetItemMark(menuHandle, item, platform::Asc(Mark));
  }

  if (IconID != 0) {
    // Undoes the 256 that AppendRecordItems adds to a resource's icon number: resource icon 5
    // (IconID 261) is set as 5.
    if (IconType == 0) mm.SetItemIcon(menuHandle, item, IconID - 256);
    else if (IconType == 1) mm.SetMenuItemIconHandle(menuHandle, item, platform::kIconRefType, IconID);
  }

  const int32_t bits = StyleBits();
  if (bits > 0) mm.SetItemStyle(menuHandle, item, bits);

  if (!Enabled) mm.DisableMenuItem(menuHandle, item);

  if (!IconEnabled && IconID != 0) mm.DisableMenuItemIcon(menuHandle, item);
  else mm.EnableMenuItemIcon(menuHandle, item);

  if (!Font.isEmpty() && !platform::TextEquals(Font, QStringLiteral("system"))) {
    const int16_t number = mm.GetFNum(Font);
    mm.SetMenuItemFontID(menuHandle, item, number);
  }

  // A submenu that is being built already contains this item: linking it
  // again would build the tree without end, so the item stays plain.
  const std::shared_ptr<HCMenu> sub = HierMenu;
  if (Hierarchical && sub && !sub->IsBuilding()) {
    sub->BuildHierOrder(nextID);
    // The submenu's first entry is its non-owning self entry, so it is swapped for sub, which owns
    // it. The building menu's HArray then keeps every submenu alive for ShowMenu and Cleanup.
    for (const std::shared_ptr<HCMenu>& m : sub->HArray) menus.push_back(m.get() == sub.get() ? sub : m);
    sub->HArray.clear();
    mm.SetMenuItemHierarchicalID(menuHandle, item, static_cast<int16_t>(sub->LastMenu));
    if (HierSelectable) mm.ChangeMenuItemAttributes(menuHandle, item, platform::kSubmenuParentChoosable, 0);
  }
}

void ConItem::DrawInto(QPainter* g, int x, int y, int textSize, bool markColumn, bool enabled) {
  if (!g || !g->isActive() || !g->device()) throw platform::RuntimeError("DrawInto: no graphics to draw into");
  const int height = g->device()->height();

  const QFont markFont = platform::SystemFont(textSize);
  g->setFont(markFont);
  g->setPen(kTextColor);
  const QString mark = DisplayedMark(Mark);
  // The mark's width plus a 5-pixel gap sets the text column. The column is used whether or not
  // this item is checked, so rows line up.
  const int markWidth = QFontMetrics(markFont, g->device()).horizontalAdvance(mark) + 5;

  const QColor colour = enabled ? FontColor
                                : QColor(Lightened(FontColor.red()), Lightened(FontColor.green()),
                                         Lightened(FontColor.blue()));
  // Puts the baseline about 71% down the row: a height of 18 at y 0 gives floor(12.86) = 12.
  const int baseline = int(std::floor(height / 1.4 + y));

  if (markColumn && Checked) g->drawText(x, baseline, mark);
  int left = markColumn ? x + markWidth : x;

  if (IconID > 256) {
    const QPixmap picture = platform::Getcicn(IconID);
    if (picture.isNull()) throw platform::RuntimeError("DrawInto: no colour icon " + std::to_string(IconID));
    // Centres the picture vertically: a row of 18 and a picture of 16 at y 0 give top 1. The text
    // then starts 5 pixels past the picture.
    const int top = int(std::floor(height / 2.0 - picture.height() / 2.0 + y));
    g->drawPixmap(left, top, picture);
    left += picture.width() + 5;
  }

  QFont font = TextFont(Font, textSize);
  font.setBold(platform::InStr(Style, QStringLiteral("bold")) > 0);
  font.setItalic(platform::InStr(Style, QStringLiteral("italic")) > 0);
  font.setUnderline(platform::InStr(Style, QStringLiteral("underline")) > 0);
  g->setPen(colour);
  g->setFont(font);
  g->drawText(left, baseline, Text);
}
