// Loading, saving and previewing the widget being edited.
#include "editor/main_window.h"

void Main::reloadFilePop() {}
void Main::LoadWidget(const platform::FolderItem&) {}
void Main::SaveWidget() {}
void Main::SaveWidgetAs() {}
void Main::LoadWidgetFolders(const platform::FolderItem&) {}
void Main::PreviewWidget() {}
void Main::BuildAndPreview() {}
void Main::FolderPop_Change() {}
QPixmap Main::addIconToFile(const platform::FolderItem&) { return QPixmap(); }
