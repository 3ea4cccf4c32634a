#include "app/wiring.h"

#include "background/backgroundwin.h"
#include "editor/main_window.h"
#include "help/about.h"
#include "help/assistant.h"
#include "help/helpwin.h"
#include "manager/managerwin.h"
#include "online/feedbackwin.h"
#include "online/updateprojectwin.h"
#include "kit/windows.h"
#include "shell/commands.h"
#include "shell/libraries.h"
#include "wizard/widgetwizardwin.h"

void WireCommands(Main&) {
  AppCommands& c = Commands();
  // Through Main's accessor, so a command never reaches a window that has gone.
  c.LoadWidget = [](const platform::FolderItem& item) { Main::Get().operations.LoadWidget(item); };
  // The library folders as the editor settled them when it opened.
  c.ThirdPartyWidgets = [] { return CurrentWidgetLibraries().personal; };
  c.SandBoxFolder = [] { return CurrentWidgetLibraries().sandbox; };
  c.SettleUnsavedChanges = [](const platform::FolderItem& bundle) {
    Main* main = Main::Existing();
    return !main || main->AskToSaveChangesInside(bundle);
  };
  c.FolderMoved = [](const platform::FolderItem& from, const platform::FolderItem& to) {
    if (Main* main = Main::Existing()) main->FollowMovedFolder(from, to);
  };
  // Windows of the widget tools, the help and the online services: one line each.
  c.ShowWidgetManager = [] { platform::Instance<ManagerWin>().Show(); };
  c.ShowWidgetWizard = [] { platform::Instance<WidgetWizardWin>().Show(); };
  c.ShowHelp = [] { platform::Instance<HelpWin>().Show(); };
  c.ShowAbout = [] { platform::Instance<About>().Show(); };
  c.ShowSetupAssistant = [] { platform::Instance<Assistant>().Show(); };
  c.ShowBackgroundMaker = [] { platform::Instance<BackGroundWin>().Show(); };
  // Modal for the wizard: an instance already open keeps its settings. The
  // window may be gone when ShowModal returns ("Return" closes it), so it is
  // not touched afterwards.
  c.ShowBackgroundMakerForWizard = [] {
    BackGroundWin& maker = platform::Instance<BackGroundWin>();
    maker.ExportPNGButton->setText(QStringLiteral("Return"));
    maker.ShowModal();
  };
  c.ShowUpdateCheck = [] {
    UpdateProjectWin& w = platform::Instance<UpdateProjectWin>();
    w.Show();
    // The check starts at once: what the window's hidden button does.
    w.PushButton1_Action();
  };
  c.ShowFeedback = [] { platform::Instance<FeedbackWin>().Show(); };
}
