#pragma once
// The application's one menu bar: File, Edit, the maker menu and Help, built
// item by item in code. A command reaches its handler through the item's
// name: the focused control's binding first, then the front window's, then
// the application object's.
#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QMenuBar;

// A menu, a menu item or a separator (the caption "-").
class MenuItem : public QObject {
  Q_OBJECT
 public:
  explicit MenuItem(QObject* parent = nullptr);
  ~MenuItem() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name);
  bool AutoEnable = false;
  QString Text() const { return text_; }
  void SetText(const QString& text);
  // As given ("Cmd+O"); the Command key is shown and typed as Ctrl.
  QString KeyboardShortcut() const { return shortcut_; }
  void SetKeyboardShortcut(const QString& shortcut);
  // "MenuItem", "QuitMenuItem" or "AppleMenuItem".
  virtual QString Kind() const { return QStringLiteral("MenuItem"); }
  bool IsSeparator() const { return text_ == QLatin1String("-"); }
  bool IsMenu() const { return submenu_ != nullptr; }

  bool Enabled() const { return action_->isEnabled(); }
  void SetEnabled(bool enabled) { action_->setEnabled(enabled); }

  // The items of a menu, in order.
  void Append(MenuItem* item);
  int Count() const { return int(children_.size()); }
  MenuItem* Item(int index) const { return children_.value(index); }
  MenuItem* Child(const QString& name) const;
  // The item of that name anywhere below this one, or nullptr.
  MenuItem* FindItem(const QString& name) const;

  // What the user sees: the item's action (for a menu, its menu's action).
  QAction* Action() const { return action_; }
  QMenu* Submenu() const { return submenu_.get(); }

 private:
  friend class Menu;
  void MakeMenu();

  QString text_, shortcut_;
  QAction* action_ = nullptr;
  std::unique_ptr<QMenu> submenu_;
  QList<MenuItem*> children_;
};

// Quits the application when chosen.
class QuitMenuItem : public MenuItem {
  Q_OBJECT
 public:
  using MenuItem::MenuItem;
  QString Kind() const override { return QStringLiteral("QuitMenuItem"); }
};

// The About item; with no application menu on Linux it stays where it is built.
class AppleMenuItem : public MenuItem {
  Q_OBJECT
 public:
  using MenuItem::MenuItem;
  QString Kind() const override { return QStringLiteral("AppleMenuItem"); }
};

class Menu : public QObject {
  Q_OBJECT
 public:
  // Builds the four menus.
  Menu();
  ~Menu() override;

  void Append(MenuItem* menu);
  int Count() const { return int(menus_.size()); }
  MenuItem* Item(int index) const { return menus_.value(index); }
  // A menu of the bar by its name.
  MenuItem* Child(const QString& name) const;
  // The item of that name anywhere in the bar's tree of menus, or nullptr.
  MenuItem* FindItem(const QString& name) const;
  // Every item (not the menus), in menu order.
  QList<MenuItem*> AllItems() const;

  // Shows the menus in a window's menu bar (several bars may show them).
  void ShowIn(QMenuBar* bar);

  // Brings every item's enabled state up to date: AutoEnable items, the
  // application object's, the front window's and the focused control's
  // bindings, and the edit commands of the focused edit field.
  void UpdateEnabledStates();

  // Runs the command of an item as choosing it does.
  void Run(MenuItem* item);

 private:
  void Track(QWidget* focus);
  void Enable(const QString& name);

  QList<MenuItem*> menus_;
  QPointer<QWidget> trackedFocus_;
  QList<QMetaObject::Connection> focusConnections_;
};

// The one menu bar, created on the first call.
Menu* MenuInstance();

// The Edit menu's "Find..." and "Replace..." items, found by name in the
// application object's menu bar; nullptr when there is none.
MenuItem* EditFind();
MenuItem* EditReplace();

// Binds a menu item name to a handler on a window or a control. The handler
// runs while its owner is the front window or the focused control; it returns
// false ("not handled"), and the search then goes on outward.
void AddMenuHandler(QObject* owner, const QString& name, std::function<bool()> handler);
// The EnableMenuItems event of a window or control, raised whenever enabled
// states are brought up to date while it is in front or has the focus.
void SetEnableMenuItems(QObject* owner, std::function<void()> event);
// True when the owner binds that name (ignoring letter case).
bool HasMenuHandler(QObject* owner, const QString& name);

// The product's web site: the setting "WebSite" of organisation
// "Brenvik Design", application "Pellora", without a trailing "/"; the
// default site when the setting is not an http or https address with a host.
QString ProductWebSite();
inline constexpr const char* kWebSiteKey = "WebSite";
inline constexpr const char* kDefaultWebSite = "http://www.pellora.example";
