#pragma once
// One item of an HCMenu: its text and look, its state, an optional submenu
// and free data for the caller. Setup puts the item into a platform menu;
// DrawInto draws it for callers that draw menus or lists themselves.
#include <QColor>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class HCMenu;
class QPainter;

class ConItem {
 public:
  ConItem();
  explicit ConItem(const QString& text);

  QString Text;
  bool Checked = false;
  QString Mark;  // the platform's check mark, character 18
  bool Enabled = true;
  bool Hierarchical = false;
  std::shared_ptr<HCMenu> HierMenu;
  int32_t IconID = 0;
  QString Font;
  bool Visible = true;
  QString Style;
  QColor FontColor;
  QVariant UserData;
  bool IconEnabled = true;
  int32_t IndentLevel = 0;
  int32_t IconType = 0;  // 0 icon resource number, 1 icon reference
  bool HierSelectable = false;
  bool InhibitNewItem = false;

  // menus is the building menu's HArray; lastMenu is not used.
  void Setup(int32_t menuHandle, int32_t itemNumber, int32_t& nextID, std::vector<std::shared_ptr<HCMenu>>& menus,
             bool useHelp, int32_t lastMenu);
  // Draws into g, which is expected to be one item row high.
  void DrawInto(QPainter* g, int x, int y, int textSize, bool markColumn, bool enabled);
  void SetupMacOS(int32_t menuHandle, int32_t itemNumber, int32_t& nextID,
                  std::vector<std::shared_ptr<HCMenu>>& menus, bool useHelp);
  void SetupWin32(int32_t menuHandle, int32_t itemNumber, int32_t& nextID,
                  std::vector<std::shared_ptr<HCMenu>>& menus, bool useHelp, int32_t lastMenu);
  void SetupCarbon(int32_t menuHandle, int32_t itemNumber, int32_t& nextID,
                   std::vector<std::shared_ptr<HCMenu>>& menus, bool useHelp);

  // The style bits that Style asks for (bold 1, italic 2, underline 4,
  // outline 8, shadow 16).
  int32_t StyleBits() const;
};
