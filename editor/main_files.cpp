// The file tree and the file operations of the main window.
#include "editor/main_window.h"

bool Main::FileBox_CellClick(int, int, int, int) { return false; }
void Main::UpBevel_Action() {}
void Main::BevelButton1_Action() {}
void Main::BevelButton2_Action() {}
void Main::BevelButton3_Action() {}
void Main::SaveFileButton_Action() {}
void Main::DeleteButton_Action() {}
bool Main::Editfield1_KeyDown(const QString&) { return false; }
