// The main window's menu bindings and menu enabling.
#include <QMenuBar>

#include "editor/main_window.h"
#include "shell/commands.h"
#include "shell/menu.h"

void Main::ShowMenuBar() {
  MenuInstance()->ShowIn(menuBar());
  SetEnableMenuItems(this, [this] { EnableMenuItems(); });
  AddMenuHandlers();
}

void Main::AddMenuHandlers() {
  AddMenuHandler(this, QStringLiteral("EditFind"), [this] { return _EditFind_Action(); });
  AddMenuHandler(this, QStringLiteral("EditReplace"), [this] { return _EditReplace_Action(); });
  AddMenuHandler(this, QStringLiteral("ToolbarHelp"), [this] { return _ToolbarHelp_Action(); });
}

bool Main::_ToolbarHelp_Action() {
  Run(::Commands().ShowHelp);
  return false;
}

void Main::EnableMenuItems() {
  // Find and Replace do not enable themselves: they serve this window only.
  if (MenuItem* find = EditFind()) find->SetEnabled(true);
  if (MenuItem* replace = EditReplace()) replace->SetEnabled(true);
}
