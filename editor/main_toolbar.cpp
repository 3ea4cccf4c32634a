// The main window's toolbar: item set-up and actions.
#include "editor/main_window.h"

void Main::ToolbarControl_Open() {
  ToolbarControl->move(0, ToolbarControl->y());
  ToolbarControl->resize(Content()->width(), ToolbarControl->height());
  ToolbarControl->showCM = false;
}
void Main::TCLoadAppleButton_Open() { TCLoadAppleButton->itemIndex = 1; }
void Main::TCLoadAppleButton_Action() {}
void Main::TCSaveButton_Open() { TCSaveButton->itemIndex = 2; }
void Main::TCSaveButton_Action() {}
void Main::TCSaveAsButton_Open() { TCSaveAsButton->itemIndex = 3; }
void Main::TCSaveAsButton_Action() {}
void Main::TCWinWizButton_Open() { TCWinWizButton->itemIndex = 4; }
void Main::TCWinWizButton_Action() {}
void Main::TCWinMgrButton_Open() { TCWinMgrButton->itemIndex = 5; }
void Main::TCWinMgrButton_Action() {}
void Main::TCBackgroundMGR_Open() { TCBackgroundMGR->itemIndex = 6; }
void Main::TCBackgroundMGR_Action() {}
void Main::TCPreviewButton_Open() { TCPreviewButton->itemIndex = 7; }
void Main::TCPreviewButton_Action() {}
void Main::TCcreateButton_Open() { TCcreateButton->itemIndex = 8; }
void Main::TCcreateButton_Action() {}
void Main::TCHelpButton_Open() { TCHelpButton->itemIndex = 10; }
void Main::TCHelpButton_Action() {}
int Main::ESToolbarButton1_GetSubWidth() { return 0; }
void Main::ESToolbarButton1_Open() { ESToolbarButton1->itemIndex = 9; }
