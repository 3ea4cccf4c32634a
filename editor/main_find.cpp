// Keyword sets and find and replace in the main window's editor.
#include "editor/main_window.h"

void Main::SetSyntaxWords(int) {}
void Main::Find(const QString&, const QString&, int) {}
bool Main::_EditFind_Action() { return false; }
bool Main::_EditReplace_Action() { return false; }
