// The main window's menu bindings and menu enabling.
#include "editor/main_window.h"

void Main::AddMenuHandlers() {}
void Main::EnableMenuItems() {}
