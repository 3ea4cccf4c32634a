#pragma once
// A menu manager that records every call and answers selections from a
// script; resources given by the test.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "kit/menumanager.h"

namespace platform {

// Records every call as a line of text ("AppendMenuItemText h1 \"Cut\"", menus
// written as h<handle>), keeps a model of the menus as the platform would show
// them, and answers selections from a script. Never blocks.
class RecordingMenuManager : public MenuManager {
 public:
  struct Item {
    QString text;
    int32_t indent = 0;
    bool checked = false;
    int32_t mark = 0;
    int32_t iconNumber = 0;
    int32_t iconHandle = 0;
    int32_t style = 0;
    bool enabled = true;
    bool iconEnabled = true;
    int16_t fontID = 0;
    int16_t subMenuID = 0;
    uint32_t attributes = 0;
  };
  struct Menu {
    int32_t handle = 0;
    int16_t id = 0;
    QString title;
    bool registered = false;
    bool disposed = false;
    bool excludesMarkColumn = false;
    int16_t fontID = 0;
    int16_t fontSize = 0;
    QList<Item> items;
  };

  QStringList calls;
  QList<Menu> menus;  // every menu made, handle h at index h - 1
  QStringList fonts{QStringLiteral("Courier"), QStringLiteral("Geneva"), QStringLiteral("Times")};
  int16_t width = 120;
  int16_t height = 80;

  // The answer of the next selections: nothing chosen until told otherwise.
  int32_t selectionType = 0;
  int16_t pickMenuID = 0;
  int16_t pickItem = 0;
  void Pick(int16_t menuID, int16_t item) { selectionType = 1; pickMenuID = menuID; pickItem = item; }
  void PickHelp() { selectionType = 3; }
  void PickNothing() { selectionType = 0; }
  // Runs when a menu is shown, before the answer is given: tests look at the
  // menus as the user sees them, or choose there.
  std::function<void(RecordingMenuManager&)> onSelect;
  // A call of this name raises the platform's run-time error.
  QString failOn;

  // The registered menu with this ID, nullptr when none.
  const Menu* MenuWithID(int16_t id) const;
  QStringList ItemTexts(int16_t id) const;
  // Menus made and not yet disposed.
  int LiveMenus() const;
  // Calls whose line starts with prefix.
  QStringList CallsStartingWith(const QString& prefix) const;
  int SelectCount() const;

  int32_t NewMenu(int16_t menuID, const QString& title) override;
  void InsertMenu(int32_t menu, int16_t beforeID) override;
  void SetMenuExcludesMarkColumn(int32_t menu, bool excludes) override;
  void SetMenuFont(int32_t menu, int16_t fontID, int16_t size) override;
  void CalcMenuSize(int32_t menu) override;
  int16_t GetMenuWidth(int32_t menu) override;
  int16_t GetMenuHeight(int32_t menu) override;
  ContextualSelection ContextualMenuSelect(int32_t menu, QPoint globalPoint, int helpType,
                                           const QString& helpString) override;
  int32_t PopUpMenuSelect(int32_t menu, int16_t top, int16_t left, int16_t popUpItem) override;
  void DeleteMenu(int16_t menuID) override;
  void DisposeMenu(int32_t menu) override;
  void AppendMenuItemText(int32_t menu, const QString& text) override;
  void SetMenuItemText(int32_t menu, int16_t item, const QString& text) override;
  void SetMenuItemIndent(int32_t menu, int16_t item, int32_t indent) override;
  void CheckMenuItem(int32_t menu, int16_t item, bool checked) override;
  void SetItemMark(int32_t menu, int16_t item, int32_t markChar) override;
  void SetItemIcon(int32_t menu, int16_t item, int32_t iconNumber) override;
  void SetMenuItemIconHandle(int32_t menu, int16_t item, int32_t iconType, int32_t iconHandle) override;
  void SetItemStyle(int32_t menu, int16_t item, int32_t styleBits) override;
  void DisableMenuItem(int32_t menu, int16_t item) override;
  void DisableMenuItemIcon(int32_t menu, int16_t item) override;
  void EnableMenuItemIcon(int32_t menu, int16_t item) override;
  int16_t GetFNum(const QString& fontName) override;
  void SetMenuItemFontID(int32_t menu, int16_t item, int16_t fontID) override;
  void SetMenuItemHierarchicalID(int32_t menu, int16_t item, int16_t subMenuID) override;
  void ChangeMenuItemAttributes(int32_t menu, int16_t item, uint32_t setAttributes,
                                uint32_t clearAttributes) override;
  QStringList InstalledFonts() override { return fonts; }

 private:
  void Record(const QString& name, const QString& args);
  Menu* Live(int32_t handle);
  Item* ItemAt(int32_t handle, int16_t item);
  QMap<int16_t, int32_t> registered_;
};

// Resources put in place by a test, by type and number; any other number
// gives the application's own.
class ResourceTable : public ResourceSource {
 public:
  QByteArray Resource(const QString& type, int id) override {
    const auto key = qMakePair(type, id);
    return entries.contains(key) ? entries.value(key) : BuiltInResource(type, id);
  }
  void Set(const QString& type, int id, const QByteArray& data) { entries.insert(qMakePair(type, id), data); }
  QMap<QPair<QString, int>, QByteArray> entries;
};

}  // namespace platform
