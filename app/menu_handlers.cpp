// The menu item names that the application object serves.
#include "platform/errors.h"
#include "app/app.h"

// Each row pairs a menu item name with the App member that serves it. Every handler is called on
// the object that Instance returns when this runs, so StartUp calls this only after creating the
// App.
void _ApplicationAddMenuHandlers() {
  struct Row {
    const char* name;
    bool (App::*handler)();
  };
  // Rows are registered in table order, and each name appears once.
  static const Row rows[] = {
      {"AppleAbout", &App::_AppleAbout_Action},
      {"BrenvikHome", &App::_BrenvikHome_Action},
      {"BrenvikSupport", &App::_BrenvikSupport_Action},
      {"BrenvikDownloads", &App::_BrenvikDownloads_Action},
      {"HelpCheckforupdates", &App::_HelpCheckforupdates_Action},
      {"HelpBuiltinHelp", &App::_HelpBuiltinHelp_Action},
      {"HelpSetupAssistant", &App::_HelpSetupAssistant_Action},
      {"HelpRequestNewFeature", &App::_HelpRequestNewFeature_Action},
      {"HelpSendComment", &App::_HelpSendComment_Action},
      {"HelpSendbugreport", &App::_HelpSendbugreport_Action},
      {"HelpSubmitaBug", &App::_HelpSubmitaBug_Action},
      {"BrenvikDesignOnlineTutorial", &App::_BrenvikDesignOnlineTutorial_Action},
      {"FileLoadWidget", &App::_FileLoadWidget_Action},
      {"FileSaveWidget", &App::_FileSaveWidget_Action},
      {"FileSaveWidgetAs", &App::_FileSaveWidgetAs_Action},
      {"FilePreview", &App::_FilePreview_Action},
      {"FileWidgetManager", &App::_FileWidgetManager_Action},
      {"FileBuildandPreview", &App::_FileBuildandPreview_Action},
      {"FileWidgetWizard", &App::_FileWidgetWizard_Action},
  };
  for (const Row& row : rows) {
    // With no application object, the first row throws before anything is registered.
    App* app = App::Instance();
    if (!app) throw platform::RuntimeError("no application object");
    // The lambda holds the object and the member pointer, so choosing the menu item calls that
    // member on that object and returns its bool; names are converted from Latin-1.
    app->_AddMenuHandler(QString::fromLatin1(row.name), [app, handler = row.handler] { return (app->*handler)(); });
  }
}
