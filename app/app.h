#pragma once
// The application object: version text, shared values, the menu handlers,
// and the one place where dropped files arrive. The menu bar and the windows
// see it as its AppState (shell/appstate.h).
#include <QString>

#include "platform/folderitem.h"
#include "shell/appstate.h"

class App : public AppState {
  Q_OBJECT
 public:
  App();
  ~App() override;

  // The one application object (nullptr before start-up creates it).
  static App* Instance();

  // Version fields, set when the application is built.
  int MajorVersion;
  int MinorVersion;
  int BugVersion;
  int StageCode;
  int NonReleaseVersion;

  // Events.
  bool HandleAppleEvent();
  void OpenDocument(const platform::FolderItem& item);
  void EnableMenuItems() override;
  void Open();

  // Menu handlers; each returns false.
  bool _AppleAbout_Action();
  bool _BrenvikHome_Action();
  bool _BrenvikSupport_Action();
  bool _BrenvikDownloads_Action();
  bool _HelpCheckforupdates_Action();
  bool _HelpBuiltinHelp_Action();
  bool _HelpSetupAssistant_Action();
  bool _HelpRequestNewFeature_Action();
  bool _HelpSendComment_Action();
  bool _HelpSendbugreport_Action();
  bool _HelpSubmitaBug_Action();
  bool _BrenvikDesignOnlineTutorial_Action();
  bool _FileLoadWidget_Action();
  bool _FileSaveWidget_Action();
  bool _FileSaveWidgetAs_Action();
  bool _FilePreview_Action();
  bool _FileWidgetManager_Action();
  bool _FileBuildandPreview_Action();
  bool _FileWidgetWizard_Action();

  void CheckX();
  void PrefsLoadAllXML1(const platform::FolderItem& file);
  void ProcessDrop(const platform::FolderItem& item) override;
  void PREFprefsLoadAllXML1();
};

// Binds the menu item names that the application object serves (the table
// is in app/menu_handlers.cpp).
void _ApplicationAddMenuHandlers();

// The version text: "major.minor.bug " then " Alpha n" or " Beta n" for a
// pre-release (stage 1 or 2), nothing for any other stage.
QString BuildVersionText(int major, int minor, int bug, int stage, int nonRelease);

// The side-file reader's walk over elements.
// The elements have no effect on the program.
void WalkElements(const QString& text);
