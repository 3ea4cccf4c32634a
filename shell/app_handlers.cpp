// The menu handlers of the application object.
#include "shell/app.h"

bool App::_AppleAbout_Action() { return false; }
bool App::_BrenvikHome_Action() { return false; }
bool App::_BrenvikSupport_Action() { return false; }
bool App::_BrenvikDownloads_Action() { return false; }
bool App::_HelpCheckforupdates_Action() { return false; }
bool App::_HelpBuiltinHelp_Action() { return false; }
bool App::_HelpRequestNewFeature_Action() { return false; }
bool App::_HelpSendComment_Action() { return false; }
bool App::_HelpSendbugreport_Action() { return false; }
bool App::_BrenvikDesignOnlineTutorial_Action() { return false; }
bool App::_FileLoadWidget_Action() { return false; }
bool App::_FileSaveWidget_Action() { return false; }
bool App::_FileSaveWidgetAs_Action() { return false; }
bool App::_FilePreview_Action() { return false; }
bool App::_FileWidgetManager_Action() { return false; }
bool App::_FileBuildandPreview_Action() { return false; }
bool App::_FileWidgetWizard_Action() { return false; }
