// Binds the menu item names that the application object serves.
#include "shell/app.h"

void _ApplicationAddMenuHandlers() {}
