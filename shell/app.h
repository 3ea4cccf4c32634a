#pragma once
// The application object: version text, shared values, the menu handlers,
// and the one place where dropped files arrive.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/folderitem.h"

class Menu;

class App : public QObject {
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

  QString CurrentVersionBrenvik;
  bool XAvailable = false;
  QString KCr;
  bool AutoQuit = false;
  Menu* MenuBar = nullptr;

  // Events.
  bool HandleAppleEvent();
  void OpenDocument(const platform::FolderItem& item);
  void EnableMenuItems();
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
  void ProcessDrop(const platform::FolderItem& item);
  void PREFprefsLoadAllXML1();

  // Binds a menu item name to a handler of this object.
  void _AddMenuHandler(const QString& name, std::function<bool()> handler);
  // The handler bound to a name (matched ignoring case), or an empty function.
  std::function<bool()> MenuHandler(const QString& name) const;

  // A trace of start-up steps, kept only when tests ask for it.
  static QStringList* startupTrace;
  static void Trace(const QString& step);

 private:
  QList<QPair<QString, std::function<bool()>>> handlers_;
};

// The version text: "major.minor.bug " then " Alpha n" or " Beta n" for a
// pre-release (stage 1 or 2), nothing for any other stage.
QString BuildVersionText(int major, int minor, int bug, int stage, int nonRelease);

// The side-file reader's walk over elements.
// The elements have no effect on the program.
void WalkElements(const QString& text);
