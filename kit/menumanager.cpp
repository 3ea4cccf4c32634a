/*
 * Implements the program's menu manager on Qt's QMenu. Each menu is known by an integer handle
 * that maps to its QMenu, its menu ID and its base font. Each item is a QAction whose dynamic
 * properties hold the menu ID, its one-based item number, and the raw text, indent, font ID, style
 * and icon from which its shown text, font and icon are rebuilt. InsertMenu records which handle
 * answers a menu ID, which submenu linking relies on. Both selection calls run the menu modally
 * through Exec, where an event filter lets a marked submenu parent be chosen. CurrentMenuManager
 * returns an installed override or one lazily made Qt manager.
 */
#include "kit/menumanager.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <map>

#include "kit/controls.h"
#include "platform/errors.h"
#include "platform/override.h"
#include "platform/text.h"

namespace platform {

namespace {

// Out-of-range sizes saturate instead of wrapping, e.g. 40000 becomes 32767.
int16_t ClampTo16(int value) { return int16_t(std::clamp(value, -32768, 32767)); }

// Names of the dynamic properties set on each item's QAction; every write and read goes through
// these constants.
const char* const kMenuIDProperty = "pelloraMenuID";
const char* const kItemNumberProperty = "pelloraItemNumber";
const char* const kTextProperty = "pelloraText";
const char* const kIndentProperty = "pelloraIndent";
const char* const kFontIDProperty = "pelloraFontID";
const char* const kStyleProperty = "pelloraStyle";
const char* const kIconProperty = "pelloraIcon";
const char* const kIconDisabledProperty = "pelloraIconDisabled";
const char* const kChoosableProperty = "pelloraChoosableParent";
const char* const kHelpProperty = "pelloraHelp";

// Menus on QMenu: each item is a QAction that carries its menu's ID and its
// item number, so a chosen action names the menu and item it came from.
class QtMenuManager : public QObject, public MenuManager {
 public:
  int32_t NewMenu(int16_t menuID, const QString& title) override {
    // The menu has no Qt parent, so it lives until DisposeMenu deletes it; the event filter lets
    // choosable submenu parents end a selection.
    auto* menu = new QMenu();
    menu->setTitle(title);
    menu->setObjectName(QStringLiteral("menu%1").arg(menuID));
    menu->installEventFilter(this);
    // Handles start at 1 and only grow, so 0 is never a handle and serves as "no menu" in lookups.
    const int32_t handle = next_++;
    menus_[handle] = Entry{menu, menuID, SystemFont()};
    menu->setFont(menus_[handle].font);
    return handle;
  }

  void InsertMenu(int32_t menu, int16_t) override {
    // The second argument is ignored; registering an ID again points it at the newer handle.
    if (Entry* e = Find(menu)) registered_[e->id] = menu;
  }

  // Qt's menus make room for check marks only where an item is checkable, so
  // the column needs no switching off.
  void SetMenuExcludesMarkColumn(int32_t, bool) override {}

  void SetMenuFont(int32_t menu, int16_t fontID, int16_t size) override {
    Entry* e = Find(menu);
    if (!e) return;
    // A size of 0 or below gives the default size; a font ID of 0 or one not installed keeps the
    // system family.
    QFont f = SystemFont(size > 0 ? size : 0);
    const QString family = FontName(fontID);
    if (!family.isEmpty()) f.setFamily(family);
    e->font = f;
    e->menu->setFont(f);
    // Every existing item is refreshed because each item carries its own font built from the
    // menu's.
    for (QAction* a : e->menu->actions()) ApplyFont(*e, a);
  }

  void CalcMenuSize(int32_t menu) override {
    if (Entry* e = Find(menu)) {
      e->menu->ensurePolished();
      e->menu->adjustSize();
    }
  }
  int16_t GetMenuWidth(int32_t menu) override {
    Entry* e = Find(menu);
    // An unknown handle gives 0.
    return e ? ClampTo16(e->menu->sizeHint().width()) : 0;
  }
  int16_t GetMenuHeight(int32_t menu) override {
    Entry* e = Find(menu);
    return e ? ClampTo16(e->menu->sizeHint().height()) : 0;
  }

  ContextualSelection ContextualMenuSelect(int32_t menu, QPoint globalPoint, int,
                                           const QString& helpString) override {
    ContextualSelection result;
    // The third argument is ignored; result keeps its default fields when the handle is unknown or
    // nothing is chosen.
    Entry* e = Find(menu);
    if (!e) return result;
    // The help item lives only while the menu is shown; it carries no item
    // number, so it never counts as one of the menu's items.
    QPointer<QAction> separator = e->menu->addSeparator();
    QPointer<QAction> help = new QAction(Escaped(helpString), e->menu);
    help->setProperty(kHelpProperty, true);
    e->menu->addAction(help);
    // The QPointers go null if the menu and its children are destroyed while shown, and the
    // deletes below then do nothing.
    QAction* chosen = Exec(e->menu, globalPoint, nullptr);
    if (chosen && chosen == help.data()) {
      result.selectionType = 3;
    } else if (chosen && chosen->property(kMenuIDProperty).isValid()) {
      result.selectionType = 1;
      result.menuID = int16_t(chosen->property(kMenuIDProperty).toInt());
      result.itemNumber = int16_t(chosen->property(kItemNumberProperty).toInt());
    }
    delete separator.data();
    delete help.data();
    return result;
  }

  int32_t PopUpMenuSelect(int32_t menu, int16_t top, int16_t left, int16_t popUpItem) override {
    Entry* e = Find(menu);
    if (!e) return 0;
    // popUpItem's action is placed at the given point; 0 or an out-of-range item gives no such
    // placement.
    QAction* chosen = Exec(e->menu, QPoint(left, top), ItemAction(menu, popUpItem));
    if (!chosen || !chosen->property(kMenuIDProperty).isValid()) return 0;
    const uint32_t id = uint16_t(chosen->property(kMenuIDProperty).toInt());
    const uint32_t item = uint16_t(chosen->property(kItemNumberProperty).toInt());
    // Menu ID in the high 16 bits and item number in the low 16: ID 130 with item 2 gives 130 *
    // 65536 + 2 = 8519682; no choice gives 0.
    return int32_t((id << 16) | item);
  }

  // Only the ID's registration goes; the QMenu stays until DisposeMenu.
  void DeleteMenu(int16_t menuID) override { registered_.remove(menuID); }

  void DisposeMenu(int32_t menu) override {
    auto it = menus_.find(menu);
    if (it == menus_.end()) return;
    QPointer<QMenu> m = it->second.menu;
    menus_.erase(it);
    // Every registration that pointed at this handle is removed, so no later submenu link can
    // reach the freed menu.
    for (auto r = registered_.begin(); r != registered_.end();) {
      if (r.value() == menu) r = registered_.erase(r);
      else ++r;
    }
    if (!m) return;
    // Items of other menus that open this one lose their submenu first.
    for (auto& [handle, entry] : menus_) {
      if (!entry.menu) continue;
      for (QAction* a : entry.menu->actions())
        if (a->menu() == m.data()) a->setMenu(static_cast<QMenu*>(nullptr));
    }
    // A menu that is still shown is hidden and deleted later from the event loop rather than
    // destroyed while it may be in use.
    if (m->isVisible()) {
      m->hide();
      m->deleteLater();
    } else {
      delete m.data();
    }
  }

  void AppendMenuItemText(int32_t menu, const QString& text) override {
    Entry* e = Find(menu);
    if (!e) return;
    auto* a = new QAction(e->menu);
    e->menu->addAction(a);
    a->setProperty(kMenuIDProperty, int(e->id));
    // Counted after the add, the number equals the item's one-based position, which is how
    // ItemAction finds it.
    a->setProperty(kItemNumberProperty, int(e->menu->actions().size()));
    // The raw text is stored so later indent changes can rebuild the shown text from it.
    a->setProperty(kTextProperty, text);
    // The Menu Manager draws an item "-" as a separator line.
    a->setSeparator(text == QStringLiteral("-"));
    ApplyText(a);
    ApplyFont(*e, a);
  }

  void SetMenuItemText(int32_t menu, int16_t item, const QString& text) override {
    if (QAction* a = ItemAction(menu, item)) {
      a->setProperty(kTextProperty, text);
      a->setSeparator(text == QStringLiteral("-"));
      ApplyText(a);
    }
  }

  void SetMenuItemIndent(int32_t menu, int16_t item, int32_t indent) override {
    if (QAction* a = ItemAction(menu, item)) {
      // Indent is kept between 0 and 15 levels of three spaces each; indent 2 prefixes six spaces.
      a->setProperty(kIndentProperty, std::clamp(indent, 0, 15));
      ApplyText(a);
    }
  }

  void CheckMenuItem(int32_t menu, int16_t item, bool checked) override {
    if (QAction* a = ItemAction(menu, item)) {
      // Items become checkable only when first marked, so Qt reserves a check column only for
      // them.
      a->setCheckable(true);
      a->setChecked(checked);
    }
  }

  // Qt draws one kind of check mark: any mark character shows it, 0 clears it.
  void SetItemMark(int32_t menu, int16_t item, int32_t markChar) override {
    if (QAction* a = ItemAction(menu, item)) {
      a->setCheckable(true);
      a->setChecked(markChar != 0);
    }
  }

  void SetItemIcon(int32_t menu, int16_t item, int32_t iconNumber) override {
    QAction* a = ItemAction(menu, item);
    if (!a) return;
    QPixmap picture;
    // Icon number n reads colour icon resource 256 + n, e.g. 1 reads 257; 0 or a missing resource
    // leaves a null picture, which clears the icon.
    if (iconNumber != 0) picture = Getcicn(256 + iconNumber);
    a->setProperty(kIconProperty, picture);
    ApplyIcon(a);
  }

  // No icon here is reached by an icon reference: the item keeps its icon.
  void SetMenuItemIconHandle(int32_t, int16_t, int32_t, int32_t) override {}

  void SetItemStyle(int32_t menu, int16_t item, int32_t styleBits) override {
    Entry* e = Find(menu);
    QAction* a = ItemAction(menu, item);
    if (!e || !a) return;
    // The full bit set is stored and the font rebuilt from the menu's base, so clearing a bit
    // removes that style.
    a->setProperty(kStyleProperty, styleBits);
    ApplyFont(*e, a);
  }

  void DisableMenuItem(int32_t menu, int16_t item) override {
    if (QAction* a = ItemAction(menu, item)) a->setEnabled(false);
  }
  void DisableMenuItemIcon(int32_t menu, int16_t item) override {
    if (QAction* a = ItemAction(menu, item)) {
      a->setProperty(kIconDisabledProperty, true);
      ApplyIcon(a);
    }
  }
  void EnableMenuItemIcon(int32_t menu, int16_t item) override {
    if (QAction* a = ItemAction(menu, item)) {
      a->setProperty(kIconDisabledProperty, false);
      ApplyIcon(a);
    }
  }

  int16_t GetFNum(const QString& fontName) override {
    // An empty name or "system" gives 0, the system font.
    if (fontName.isEmpty() || TextEquals(fontName, QStringLiteral("system"))) return 0;
    const QStringList fonts = InstalledFonts();
    auto indexOf = [&fonts](const QString& name) {
      // The search stops below 32767 entries so i + 1 always fits int16; a match gives its
      // one-based position in the cached family list.
      for (int i = 0; i < fonts.size() && i < 32766; ++i)
        if (TextEquals(fonts[i], name)) return i + 1;
      return 0;
    };
    if (int n = indexOf(fontName)) return int16_t(n);
    static const std::pair<const char*, const char*> aliases[] = {
        {"Geneva", "DejaVu Sans"}, {"Monaco", "DejaVu Sans Mono"}, {"Arial", "Liberation Sans"}};
    // Aliases are tried only when the name itself is not installed, and give 0 if the target
    // family is absent too.
    for (const auto& [from, to] : aliases)
      if (TextEquals(fontName, QLatin1String(from))) return int16_t(indexOf(QLatin1String(to)));
    return 0;
  }

  void SetMenuItemFontID(int32_t menu, int16_t item, int16_t fontID) override {
    Entry* e = Find(menu);
    QAction* a = ItemAction(menu, item);
    if (!e || !a) return;
    a->setProperty(kFontIDProperty, int(fontID));
    ApplyFont(*e, a);
  }

  void SetMenuItemHierarchicalID(int32_t menu, int16_t item, int16_t subMenuID) override {
    QAction* a = ItemAction(menu, item);
    // The submenu is found through its registered menu ID; an unregistered ID yields handle 0,
    // which Find rejects.
    Entry* sub = Find(registered_.value(subMenuID, 0));
    // An item is never given its own menu as submenu.
    if (!a || !sub || sub->menu.data() == a->parent()) return;
    a->setMenu(sub->menu.data());
  }

  void ChangeMenuItemAttributes(int32_t menu, int16_t item, uint32_t setAttributes,
                                uint32_t clearAttributes) override {
    QAction* a = ItemAction(menu, item);
    if (!a) return;
    // Only the choosable-parent bit is honoured; when both masks hold it, the clear runs last and
    // wins.
    if (setAttributes & kSubmenuParentChoosable) a->setProperty(kChoosableProperty, true);
    if (clearAttributes & kSubmenuParentChoosable) a->setProperty(kChoosableProperty, false);
  }

  QStringList InstalledFonts() override {
    // The family list is read once and cached, so font numbers keep pointing at the same families
    // for the manager's life.
    if (!fontsRead_) {
      fonts_ = QFontDatabase::families();
      fontsRead_ = true;
    }
    return fonts_;
  }

 protected:
  // A submenu's parent item that may be chosen ends the selection when it is
  // clicked or confirmed, instead of only opening its submenu.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    QAction* target = nullptr;
    if (event->type() == QEvent::MouseButtonRelease) {
      target = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Return or Enter acts on the highlighted item, a mouse release on the item under the
      // pointer.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) target = menu->activeAction();
    }
    if (!target || !target->menu() || !target->isEnabled() || !target->property(kChoosableProperty).toBool())
      return false;
    // Every open popup is closed so the menu's exec returns with no action; Exec then substitutes
    // this parent, and the loop stops if a popup refuses to close.
    chosenParent_ = target;
    while (QWidget* popup = QApplication::activePopupWidget()) {
      if (!popup->close()) break;
    }
    return true;
  }

 private:
  // The QPointer goes null if the QMenu is destroyed elsewhere, and Find then treats the handle as
  // unknown.
  struct Entry {
    QPointer<QMenu> menu;
    int16_t id = 0;
    QFont font;
  };

  Entry* Find(int32_t handle) {
    auto it = menus_.find(handle);
    return it == menus_.end() || !it->second.menu ? nullptr : &it->second;
  }

  QAction* ItemAction(int32_t menu, int item) {
    Entry* e = Find(menu);
    // Item numbers are one-based positions among all actions, separators included: item 1 is
    // actions[0]; 0 or below gives null.
    if (!e || item < 1) return nullptr;
    const QList<QAction*> actions = e->menu->actions();
    return item <= actions.size() ? actions[item - 1] : nullptr;
  }

  QString FontName(int fontID) {
    const QStringList fonts = InstalledFonts();
    // Font IDs are one-based positions in the cached family list; 0 or out of range gives an empty
    // name, meaning the base family is kept.
    return fontID >= 1 && fontID <= fonts.size() ? fonts[fontID - 1] : QString();
  }

  static QString Escaped(QString text) {
    // '&' marks a mnemonic and a tab starts the shortcut column in a QMenu.
    return text.replace(u'&', QStringLiteral("&&")).replace(u'\t', u' ');
  }

  static void ApplyText(QAction* a) {
    const int indent = a->property(kIndentProperty).toInt();
    a->setText(QString(indent * 3, u' ') + Escaped(a->property(kTextProperty).toString()));
  }

  void ApplyFont(const Entry& e, QAction* a) {
    // Starting from the menu's base font each time means a removed style or font ID does not
    // linger.
    QFont f = e.font;
    const QString family = FontName(a->property(kFontIDProperty).toInt());
    if (!family.isEmpty()) f.setFamily(family);
    const int style = a->property(kStyleProperty).toInt();
    if (style & kStyleBold) f.setBold(true);
    if (style & kStyleItalic) f.setItalic(true);
    if (style & kStyleUnderline) f.setUnderline(true);
    a->setFont(f);
  }

  static void ApplyIcon(QAction* a) {
    const QPixmap picture = a->property(kIconProperty).value<QPixmap>();
    if (picture.isNull()) {
      a->setIcon(QIcon());
    } else if (a->property(kIconDisabledProperty).toBool()) {
      // The greyed form comes from Qt's disabled-mode rendering and is set as the normal icon, so
      // the icon looks disabled while the item stays enabled.
      a->setIcon(QIcon(QIcon(picture).pixmap(picture.size(), QIcon::Disabled)));
    } else {
      a->setIcon(QIcon(picture));
    }
  }

  QAction* Exec(QMenu* menu, QPoint at, QAction* atAction) {
    // Cleared before and after so a parent chosen in an earlier menu is never returned for this
    // one.
    chosenParent_ = nullptr;
    QAction* chosen = menu->exec(at, atAction);
    // exec returns null when the event filter closed the menus, so the recorded parent becomes the
    // choice.
    if (!chosen && chosenParent_) chosen = chosenParent_.data();
    chosenParent_ = nullptr;
    return chosen;
  }

  // Handle to menu entry; a std::map keeps entries at fixed addresses, so the Entry pointers
  // returned by Find stay valid across inserts.
  std::map<int32_t, Entry> menus_;
  // Menu ID to handle, filled by InsertMenu; used only to resolve submenu IDs.
  QMap<int16_t, int32_t> registered_;
  int32_t next_ = 1;
  QPointer<QAction> chosenParent_;
  QStringList fonts_;
  bool fontsRead_ = false;
};

}  // namespace

MenuManager& CurrentMenuManager() {
  if (MenuManager* replacement = Override<MenuManager>::Current()) return *replacement;
  // Never destroyed: menus left at exit must not outlive the application
  // object inside a static destructor.
  static QtMenuManager* qtManager = new QtMenuManager();
  return *qtManager;
}

QPoint MousePosition() { return QCursor::pos(); }

QByteArray BuiltInResource(const QString& type, int id) {
  // Reads the Qt resource at path ":/resources/<type>/<id>"; a missing entry gives an empty array.
  QFile file(QStringLiteral(":/resources/%1/%2").arg(type).arg(id));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

QByteArray GetResource(const QString& type, int id) {
  // An installed override source answers every request alone, with no fallback to the built-in
  // resources.
  if (ResourceSource* replacement = Override<ResourceSource>::Current()) return replacement->Resource(type, id);
  return BuiltInResource(type, id);
}

QPixmap Getcicn(int id) {
  QPixmap picture;
  const QByteArray data = GetResource(QStringLiteral("cicn"), id);
  // Empty data or data Qt cannot decode leaves a null pixmap.
  if (!data.isEmpty()) picture.loadFromData(data);
  return picture;
}

}  // namespace platform
