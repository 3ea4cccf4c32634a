/*
 * Builds the program's one menu bar from fixed tables, wraps each item's QAction, and sends
 * triggered items to the bar. A command goes outward: to the focused control's bindings, then to
 * the front window's, then to the application object's handler. When none of these is bound, the
 * focused edit field runs its own undo, cut, copy, paste or clear. Windows and controls register
 * handlers and enable events in two file-level lists keyed by owner pointer and class. Enabled
 * states are worked out again on focus, window and clipboard changes, when a menu opens and after
 * every command.
 */
#include "shell/menu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include "platform/clipboard.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "kit/windows.h"
#include "shell/appstate.h"

// ---------------------------------------------------------------------------
// Items

MenuItem::MenuItem(QObject* parent) : QObject(parent), action_(new QAction(this)) {
  // NoRole keeps Qt on macOS from moving items into the application menu because of their text;
  // only Quit and About items get roles, in Append.
  action_->setMenuRole(QAction::NoRole);
  // One menu bar for the whole program: its shortcuts work from every window.
  action_->setShortcutContext(Qt::ApplicationShortcut);
}

MenuItem::~MenuItem() = default;

void MenuItem::SetName(const QString& name) {
  setObjectName(name);
  action_->setObjectName(name);
}

void MenuItem::SetText(const QString& text) {
  text_ = text;
  action_->setSeparator(IsSeparator());
  // Some styles draw a separator's text beside its line.
  action_->setText(IsSeparator() ? QString() : text);
  // A submenu's title follows the text, so a caption set after MakeMenu still shows.
  if (submenu_) submenu_->setTitle(text);
}

void MenuItem::SetKeyboardShortcut(const QString& shortcut) {
  shortcut_ = shortcut;
  QString keys = shortcut;
  // Qt's portable text uses Ctrl, which Qt maps to the Command key on macOS, so "Cmd+S" becomes
  // "Ctrl+S". An empty string gives an empty sequence and clears any shortcut.
  if (keys.startsWith(QLatin1String("Cmd+"), Qt::CaseInsensitive)) keys = QStringLiteral("Ctrl+") + keys.mid(4);
  action_->setShortcut(QKeySequence::fromString(keys, QKeySequence::PortableText));
}

// Turning an item into a menu swaps its own action for the submenu's menu action and keeps the
// enabled state. A second call does nothing.
void MenuItem::MakeMenu() {
  if (submenu_) return;
  submenu_ = std::make_unique<QMenu>(text_);
  submenu_->setObjectName(Name());
  const bool enabled = action_->isEnabled();
  // The old action is deleted so it can no longer be triggered; the new one belongs to the
  // submenu.
  delete action_;
  action_ = submenu_->menuAction();
  action_->setObjectName(Name());
  action_->setEnabled(enabled);
}

void MenuItem::Append(MenuItem* item) {
  // Appending to a plain item first turns that item into a submenu.
  MakeMenu();
  // Reparenting puts the item under this one, so the triggered handler below can walk up the
  // parents to the bar.
  item->setParent(this);
  children_.append(item);
  if (item->Kind() == QLatin1String("QuitMenuItem")) item->action_->setMenuRole(QAction::QuitRole);
  else if (item->Kind() == QLatin1String("AppleMenuItem")) item->action_->setMenuRole(QAction::AboutRole);
  // This is only the starting state; UpdateEnabledStates sets the real one.
  item->action_->setEnabled(item->AutoEnable);
  submenu_->addAction(item->action_);
  // The bar is looked up when the item is triggered, not when it is appended, so items added
  // before their menu joins a bar still reach it. The connection's context is the item, so it ends
  // when the item is destroyed.
  connect(item->action_, &QAction::triggered, item, [item] {
    for (QObject* p = item->parent(); p; p = p->parent())
      if (auto* bar = qobject_cast<Menu*>(p)) {
        bar->Run(item);
        return;
      }
  });
}

// Only direct children are searched, and the first name that matches ignoring case wins.
MenuItem* MenuItem::Child(const QString& name) const {
  for (MenuItem* item : children_)
    if (platform::TextEquals(item->Name(), name)) return item;
  return nullptr;
}

// The search goes depth first and checks each child before searching below it, so the first match
// in that order wins.
MenuItem* MenuItem::FindItem(const QString& name) const {
  for (MenuItem* item : children_) {
    if (platform::TextEquals(item->Name(), name)) return item;
    if (MenuItem* below = item->FindItem(name)) return below;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Bindings of windows and controls

namespace {

// The owner's class is kept so that an owner part-way through its
// destruction (its own class already gone) is no longer called.
struct Binding {
  // A QPointer reads as null once the owner has been destroyed.
  QPointer<QObject> owner;
  // The class is taken when the binding is made. A binding made while the owner is still in a
  // base-class constructor therefore records that base class and does not match once construction
  // has finished.
  const QMetaObject* ownerClass;
  QString name;
  std::function<bool()> handler;
};

struct EnableEvent {
  QPointer<QObject> owner;
  const QMetaObject* ownerClass;
  std::function<void()> event;
};

template <class Entry>
bool Live(const Entry& entry, QObject* owner) {
  // An entry is live only when its owner still exists, is this very object, and still reports the
  // class recorded when the entry was made.
  return entry.owner && entry.owner == owner && owner->metaObject() == entry.ownerClass;
}

QList<Binding>& Bindings() {
  static QList<Binding> list;
  return list;
}

QList<EnableEvent>& EnableEvents() {
  static QList<EnableEvent> list;
  return list;
}

template <class L>
void Prune(L& list) {
  // Dead entries are removed only when something is added; until then Live filters them out.
  list.removeIf([](const auto& entry) { return entry.owner.isNull(); });
}

}  // namespace

// The owner must not be null, since its metaObject is read. Bindings are appended without
// replacing earlier ones, so an owner may bind one name several times, and RunBound tries each in
// turn.
void AddMenuHandler(QObject* owner, const QString& name, std::function<bool()> handler) {
  Prune(Bindings());
  Bindings().append({owner, owner->metaObject(), name, std::move(handler)});
}

// Each owner has at most one enable event: a new one replaces the earlier one.
void SetEnableMenuItems(QObject* owner, std::function<void()> event) {
  Prune(EnableEvents());
  EnableEvents().removeIf([owner](const EnableEvent& e) { return e.owner == owner; });
  EnableEvents().append({owner, owner->metaObject(), std::move(event)});
}

bool HasMenuHandler(QObject* owner, const QString& name) {
  for (const Binding& b : Bindings())
    if (Live(b, owner) && platform::TextEquals(b.name, name)) return true;
  return false;
}

namespace {

void RaiseEnableMenuItems(QObject* owner) {
  // Copied first: the event may bind or enable, which must not disturb the walk.
  const QList<EnableEvent> events = EnableEvents();
  for (const EnableEvent& e : events)
    if (Live(e, owner)) e.event();
}

// Runs the owner's handler for the name; true when one was bound. The
// handler's result (always false here) says the command was not taken, so
// the caller goes on looking outward; each name is bound in one place only.
bool RunBound(QObject* owner, const QString& name) {
  // The list is copied so that a handler which binds or enables cannot change the list while it is
  // walked.
  const QList<Binding> bindings = Bindings();
  bool bound = false;
  for (const Binding& b : bindings) {
    if (!Live(b, owner) || !platform::TextEquals(b.name, name)) continue;
    bound = true;
    // A true result stops this owner's remaining handlers; bound is already set either way.
    if (b.handler()) break;
  }
  return bound;
}

// The commands that the focused edit field serves itself.
enum class EditCommand { None, Undo, Cut, Copy, Paste, Clear };

// Names are matched ignoring case. Any other name, such as EditFind or EditSelectAll, gives None,
// so only bindings can serve it.
EditCommand EditCommandOf(const QString& name) {
  if (platform::TextEquals(name, QStringLiteral("EditUndo"))) return EditCommand::Undo;
  if (platform::TextEquals(name, QStringLiteral("EditCut"))) return EditCommand::Cut;
  if (platform::TextEquals(name, QStringLiteral("EditCopy"))) return EditCommand::Copy;
  if (platform::TextEquals(name, QStringLiteral("EditPaste"))) return EditCommand::Paste;
  if (platform::TextEquals(name, QStringLiteral("EditClear"))) return EditCommand::Clear;
  return EditCommand::None;
}

bool ClipboardHasText() { return !platform::ClipboardText().isEmpty(); }

bool CanRun(QWidget* w, EditCommand command) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // Password, no-echo and echo-on-edit fields refuse Cut and Copy but still allow Undo, Paste
    // and Clear. For example, a password field with a selection shows Copy disabled and Clear
    // enabled.
    const bool visibleText = line->echoMode() == QLineEdit::Normal;
    switch (command) {
      case EditCommand::Undo: return !line->isReadOnly() && line->isUndoAvailable();
      case EditCommand::Cut: return !line->isReadOnly() && visibleText && line->hasSelectedText();
      case EditCommand::Copy: return visibleText && line->hasSelectedText();
      // A line edit checks only for non-empty clipboard text; the text editors ask canPaste.
      case EditCommand::Paste: return !line->isReadOnly() && ClipboardHasText();
      case EditCommand::Clear: return !line->isReadOnly() && line->hasSelectedText();
      case EditCommand::None: return false;
    }
  }
  auto plainOrRich = [&](bool readOnly, bool undo, bool selection, bool canPaste) {
    switch (command) {
      case EditCommand::Undo: return !readOnly && undo;
      case EditCommand::Cut: return !readOnly && selection;
      case EditCommand::Copy: return selection;
      case EditCommand::Paste: return !readOnly && canPaste;
      case EditCommand::Clear: return !readOnly && selection;
      case EditCommand::None: return false;
    }
    return false;
  };
  // QPlainTextEdit and QTextEdit do not inherit from each other, so each needs its own cast.
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
    return plainOrRich(plain->isReadOnly(), plain->document()->isUndoAvailable(),
                       plain->textCursor().hasSelection(), plain->canPaste());
  if (auto* rich = qobject_cast<QTextEdit*>(w))
    return plainOrRich(rich->isReadOnly(), rich->document()->isUndoAvailable(),
                       rich->textCursor().hasSelection(), rich->canPaste());
  return false;
}

void RunEditCommand(QWidget* w, EditCommand command) {
  // This check is made when the command runs, so the field's state at that moment decides, not its
  // state when the menu was last updated.
  if (!CanRun(w, command)) return;
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    switch (command) {
      case EditCommand::Undo: line->undo(); break;
      case EditCommand::Cut: line->cut(); break;
      case EditCommand::Copy: line->copy(); break;
      case EditCommand::Paste: line->paste(); break;
      case EditCommand::Clear: line->del(); break;  // with a selection, removes just that
      case EditCommand::None: break;
    }
    return;
  }
  auto run = [command](auto* edit) {
    switch (command) {
      case EditCommand::Undo: edit->undo(); break;
      case EditCommand::Cut: edit->cut(); break;
      case EditCommand::Copy: edit->copy(); break;
      case EditCommand::Paste: edit->paste(); break;
      case EditCommand::Clear: {
        // The cursor is a copy; setting it back makes the editor show the cursor after the
        // removal.
        QTextCursor cursor = edit->textCursor();
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
        break;
      }
      case EditCommand::None: break;
    }
  };
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) run(plain);
  else if (auto* rich = qobject_cast<QTextEdit*>(w)) run(rich);
}

// The front window and, inside it, the control with the focus.
QWidget* FrontWindow() {
  QWidget* front = QApplication::activeWindow();
  // While the bar is in use, an open popup menu can be the active window, so it is not treated as
  // the front window. With no front window, only AutoEnable and the application object's handlers
  // apply.
  if (front && front->inherits("QMenu")) front = nullptr;
  return front;
}

QWidget* FocusedControl(QWidget* front) {
  QWidget* focus = QApplication::focusWidget();
  // Focus held in a window other than the front one is not used.
  if (!focus || !front || focus->window() != front) return nullptr;
  return focus;
}

}  // namespace

// ---------------------------------------------------------------------------
// The bar

namespace {

enum class Kind { Item, Quit, Apple };

struct ItemSpec {
  const char* name;
  const char* caption;
  const char* shortcut;  // nullptr for a separator
  bool autoEnable;
  Kind kind;
};

struct MenuSpec {
  const char* name;
  const char* caption;
  QList<ItemSpec> items;
};

// Menus appear on the bar in table order. File, the web-page menu and Help items have AutoEnable
// set, so they stay enabled. Most Edit items do not, so they are enabled only when a handler or
// the focused field can serve them. The Apple kind gives the About item its role.
const QList<MenuSpec>& MenuTables() {
  static const QList<MenuSpec> tables = {
      {"UntitledMenu7",
       "File",
       {
           {"FileLoadWidget", "Open Widget", "Cmd+O", true, Kind::Item},
           {"UntitledMenu10", "-", nullptr, true, Kind::Item},
           {"FileSaveWidget", "Save Widget", "Cmd+S", true, Kind::Item},
           {"FileSaveWidgetAs", "Save Widget As", "", true, Kind::Item},
           {"FilePreview", "Preview", "Cmd+P", true, Kind::Item},
           {"FileBuildandPreview", "Build and Preview", "Cmd+B", true, Kind::Item},
           {"UntitledMenu9", "-", nullptr, true, Kind::Item},
           {"FileWidgetWizard", "Widget Wizard", "", true, Kind::Item},
           {"FileWidgetManager", "Widget Manager", "Cmd+M", true, Kind::Item},
           {"UntitledMenu8", "-", nullptr, true, Kind::Item},
           {"FileQuit", "Quit", "Cmd+Q", true, Kind::Quit},
       }},
      {"UntitledMenu3",
       "Edit",
       {
           {"EditUndo", "Undo", "Cmd+Z", false, Kind::Item},
           {"UntitledMenu6", "-", nullptr, false, Kind::Item},
           {"EditCut", "Cut", "Cmd+X", false, Kind::Item},
           {"EditCopy", "&Copy", "Cmd+C", false, Kind::Item},
           {"EditPaste", "Paste", "Cmd+V", false, Kind::Item},
           {"EditClear", "Clear", "", false, Kind::Item},
           {"UntitledMenu5", "-", nullptr, true, Kind::Item},
           {"EditFind", "Find...", "Cmd+F", false, Kind::Item},
           {"EditReplace", "Replace...", "Cmd+H", false, Kind::Item},
           {"UntitledMenu4", "-", nullptr, true, Kind::Item},
           {"EditSelectAll", "Select All", "Cmd+A", false, Kind::Item},
       }},
      {"Brenvik",
       "Brenvik Design",
       {
           {"BrenvikHome", "&Visit us Online", "", true, Kind::Item},
           {"BrenvikSupport", "&Online Support", "", true, Kind::Item},
           {"BrenvikDownloads", "&Updates and Downloads", "", true, Kind::Item},
           {"BrenvikDesignOnlineTutorial", "Online Tutorial", "", true, Kind::Item},
       }},
      {"UntitledMenu0",
       "Help",
       {
           {"HelpBuiltinHelp", "Help", "Cmd+?", true, Kind::Item},
           {"UntitledMenu2", "-", nullptr, true, Kind::Item},
           {"HelpRequestnewfeature", "Request new feature", "", true, Kind::Item},
           {"HelpSendComment", "Send Comment", "", true, Kind::Item},
           {"HelpSendbugreport", "Send bug report", "", true, Kind::Item},
           {"UntitledMenu1", "-", nullptr, true, Kind::Item},
           {"HelpCheckforupdates", "Check for updates", "", true, Kind::Item},
           {"AppleAbout", "&About Pellora...", "", true, Kind::Apple},
       }},
  };
  return tables;
}

}  // namespace

Menu::Menu() {
  for (const MenuSpec& menuRow : MenuTables()) {
    // Each top-level menu joins the bar before its items, so Child can find it when the items are
    // added.
    auto* menu = new MenuItem();
    menu->SetName(QString::fromLatin1(menuRow.name));
    menu->AutoEnable = false;
    menu->SetText(QString::fromLatin1(menuRow.caption));
    menu->SetKeyboardShortcut(QStringLiteral(""));
    Append(menu);
    for (const ItemSpec& is : menuRow.items) {
      MenuItem* item = is.kind == Kind::Quit    ? new QuitMenuItem()
                       : is.kind == Kind::Apple ? new AppleMenuItem()
                                                : new MenuItem();
      item->SetName(QString::fromLatin1(is.name));
      item->AutoEnable = is.autoEnable;
      item->SetText(QString::fromLatin1(is.caption));
      // Separators get no shortcut at all.
      if (is.shortcut) item->SetKeyboardShortcut(QString::fromLatin1(is.shortcut));
      // Items are placed by looking up the menu's name, so menu names must differ from one
      // another.
      Child(QString::fromLatin1(menuRow.name))->Append(item);
    }
  }

  // Enabled states follow focus, the front window, the clipboard and the
  // focused field's selection, so shortcuts are right without a menu opened.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      // Track comes before the update, so the new field's selection and undo signals are already
      // watched.
      Track(now);
      UpdateEnabledStates();
    });
    connect(app, &QGuiApplication::focusWindowChanged, this, [this] { UpdateEnabledStates(); });
    platform::WatchClipboard(this, [this] { UpdateEnabledStates(); });
  }
  UpdateEnabledStates();
}

Menu::~Menu() {
  for (const auto& c : focusConnections_) disconnect(c);
  // Deleting a child QObject removes it from this object's children, so they are not deleted a
  // second time later.
  qDeleteAll(menus_);
}

void Menu::Append(MenuItem* menu) {
  menu->setParent(this);
  menu->MakeMenu();
  menus_.append(menu);
  // States are refreshed just before a menu opens, so it shows current states.
  connect(menu->Submenu(), &QMenu::aboutToShow, this, [this] { UpdateEnabledStates(); });
}

MenuItem* Menu::Child(const QString& name) const {
  for (MenuItem* menu : menus_)
    if (platform::TextEquals(menu->Name(), name)) return menu;
  return nullptr;
}

MenuItem* Menu::FindItem(const QString& name) const {
  for (MenuItem* menu : menus_) {
    if (platform::TextEquals(menu->Name(), name)) return menu;
    if (MenuItem* item = menu->FindItem(name)) return item;
  }
  return nullptr;
}

// Only items one level below each top-level menu are collected; items in deeper submenus are not,
// so Enable and UpdateEnabledStates leave them alone.
QList<MenuItem*> Menu::AllItems() const {
  QList<MenuItem*> all;
  for (MenuItem* menu : menus_)
    for (int i = 0; i < menu->Count(); ++i) all.append(menu->Item(i));
  return all;
}

// The bar shows the submenus but does not own them; they stay owned by their items.
void Menu::ShowIn(QMenuBar* bar) {
  for (MenuItem* menu : menus_) bar->addMenu(menu->Submenu());
}

// The state set here lasts only until the next UpdateEnabledStates.
void Menu::Enable(const QString& name) {
  for (MenuItem* item : AllItems())
    if (platform::TextEquals(item->Name(), name)) item->SetEnabled(true);
}

// Connections are rebuilt on each focus change, so only the current field is watched.
void Menu::Track(QWidget* focus) {
  for (const auto& c : focusConnections_) disconnect(c);
  focusConnections_.clear();
  trackedFocus_ = focus;
  auto update = [this] { UpdateEnabledStates(); };
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    focusConnections_ << connect(line, &QLineEdit::selectionChanged, this, update)
                      << connect(line, &QLineEdit::textChanged, this, update);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
    focusConnections_ << connect(plain, &QPlainTextEdit::selectionChanged, this, update)
                      << connect(plain, &QPlainTextEdit::undoAvailable, this, update);
  } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
    focusConnections_ << connect(rich, &QTextEdit::selectionChanged, this, update)
                      << connect(rich, &QTextEdit::undoAvailable, this, update);
  }
}

// The states are built in layers: the AutoEnable base, then the application object, then the front
// window, then the focused control. After the reset a layer can only enable, so no later layer
// disables what an earlier one enabled. For example, EditCopy starts disabled and becomes enabled
// in a normal line edit that has a selection.
void Menu::UpdateEnabledStates() {
  const QList<MenuItem*> items = AllItems();
  for (MenuItem* item : items) item->SetEnabled(item->AutoEnable);

  if (AppState* app = AppState::Instance()) {
    // The enable event runs before the handler checks, so it can bind handlers or call Enable
    // first.
    app->EnableMenuItems();
    for (MenuItem* item : items)
      if (app->MenuHandler(item->Name())) item->SetEnabled(true);
  }
  QWidget* front = FrontWindow();
  if (front) {
    RaiseEnableMenuItems(front);
    for (MenuItem* item : items)
      if (HasMenuHandler(front, item->Name())) item->SetEnabled(true);
  }
  if (QWidget* focus = FocusedControl(front)) {
    RaiseEnableMenuItems(focus);
    for (MenuItem* item : items) {
      const EditCommand command = EditCommandOf(item->Name());
      if (HasMenuHandler(focus, item->Name()) || (command != EditCommand::None && CanRun(focus, command)))
        item->SetEnabled(true);
    }
  }
}

void Menu::Run(MenuItem* item) {
  // Menus, separators and disabled items do nothing.
  if (!item || item->IsMenu() || item->IsSeparator() || !item->Enabled()) return;
  // Quit ends the event loop before any handler is asked.
  if (qobject_cast<QuitMenuItem*>(item)) {
    QCoreApplication::quit();
    return;
  }
  const QString name = item->Name();
  QWidget* front = FrontWindow();
  QWidget* focus = FocusedControl(front);
  // Handlers report their own failures; whatever else escapes stops here,
  // outside the event loop's reach.
  try {
    bool bound = (focus && RunBound(focus, name));
    // A window that holds the focus itself has been asked already.
    bound = (front && front != focus && RunBound(front, name)) || bound;
    if (AppState* app = AppState::Instance()) {
      // The application object's handler is asked even when a window handled the name, because
      // handlers report false.
      if (const auto handler = app->MenuHandler(name)) {
        bound = true;
        handler();
      }
    }
    // An item that no handler serves falls back to the focused field; a None command does nothing
    // there, because CanRun refuses it.
    if (!bound && focus) RunEditCommand(focus, EditCommandOf(name));
  } catch (...) {
    // The handlers show their own texts; a failure past them is only reported.
    platform::ReportCaughtException(QStringLiteral("menu item ") + name);
  }
  // A command may change the selection, the clipboard or the windows, so the states are worked out
  // again afterwards.
  UpdateEnabledStates();
}

// ---------------------------------------------------------------------------

Menu* MenuInstance() {
  // The bar is created on first call and never deleted.
  static Menu* bar = new Menu();
  return bar;
}

namespace {
MenuItem* FindInAppBar(const QString& name) {
  AppState* app = AppState::Instance();
  // The search uses the bar the application object holds, which is null before start-up sets it.
  if (!app || !app->MenuBar) return nullptr;
  return app->MenuBar->FindItem(name);
}
}  // namespace

MenuItem* EditFind() { return FindInAppBar(QStringLiteral("EditFind")); }
MenuItem* EditReplace() { return FindInAppBar(QStringLiteral("EditReplace")); }

QString ProductWebSite() {
  QString site = platform::Setting(QLatin1String(kWebSiteKey)).toString().trimmed();
  while (site.endsWith(u'/')) site.chop(1);
  // The pages are opened with whatever handles the address: a setting that
  // is not a plain web address (a local file, another scheme, no host, or a
  // query or fragment that would swallow the page) is not used.
  const QUrl url(site, QUrl::StrictMode);
  const bool web = url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
                   (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
  // An empty or unreadable setting also fails this test and gives the default.
  if (!web) site = QLatin1String(kDefaultWebSite);
  return site;
}
