// The menu handlers of the application object. Every one returns false.
#include "editor/main_window.h"
#include "platform/opener.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/commands.h"
#include "shell/menu.h"

namespace {

// The page is appended to the site root. Example: "/support.html" opens ProductWebSite() +
// "/support.html".
void ShowPage(const QString& page) { platform::ShowURL(ProductWebSite() + page); }

}  // namespace

bool App::_AppleAbout_Action() {
  // Commands() holds the callbacks that WireCommands fills in at start-up; this one shows the
  // About window.
  Run(Commands().ShowAbout);
  return false;
}

bool App::_BrenvikHome_Action() {
  ShowPage(QStringLiteral("/"));
  return false;
}

bool App::_BrenvikSupport_Action() {
  ShowPage(QStringLiteral("/support.html"));
  return false;
}

bool App::_BrenvikDownloads_Action() {
  ShowPage(QStringLiteral("/new.html"));
  return false;
}

bool App::_HelpCheckforupdates_Action() {
  // The update-check command also starts the check at once, not only the window.
  Run(Commands().ShowUpdateCheck);
  return false;
}

bool App::_HelpBuiltinHelp_Action() {
  Run(Commands().ShowHelp);
  return false;
}

bool App::_HelpSetupAssistant_Action() {
  Run(Commands().ShowSetupAssistant);
  return false;
}

bool App::_HelpRequestNewFeature_Action() {
  Run(Commands().ShowFeedback);
  return false;
}

// This and the next two handlers all open the same feedback window through the feature-request
// handler, so they return what it returns.
bool App::_HelpSendComment_Action() { return _HelpRequestNewFeature_Action(); }

bool App::_HelpSendbugreport_Action() { return _HelpRequestNewFeature_Action(); }

bool App::_HelpSubmitaBug_Action() { return _HelpRequestNewFeature_Action(); }

bool App::_BrenvikDesignOnlineTutorial_Action() {
  ShowPage(QStringLiteral("/howto.html"));
  return false;
}

bool App::_FileLoadWidget_Action() {
  // The chooser and the load run inside Guard with this text; the handler returns false whether
  // they succeed or throw.
  platform::Guard(QStringLiteral("error in TCNewButton.action"), [] {
    // The main window is fetched inside the lambda, so each call works on the current one.
    Main& main = Main::Get();
    main.operations.ShowLoadWidgetChooser();
    // Also after a cancel: the chooser then leaves nil, which loads nothing.
    main.operations.LoadWidget(main.NewWidgetItem);
  });
  return false;
}

bool App::_FileSaveWidget_Action() {
  // Save and Save As pass the same text to Guard.
  platform::Guard(QStringLiteral("error in TCOptionsButton.action"), [] { Main::Get().operations.SaveWidget(); });
  return false;
}

bool App::_FileSaveWidgetAs_Action() {
  platform::Guard(QStringLiteral("error in TCOptionsButton.action"), [] { Main::Get().operations.SaveWidgetAs(); });
  return false;
}

// This one alone runs without Guard.
bool App::_FilePreview_Action() {
  // The preview reports its own failures.
  Main::Get().operations.PreviewWidget();
  return false;
}

bool App::_FileWidgetManager_Action() {
  // The manager, the build-and-preview and the wizard handlers share one Guard text.
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Run(Commands().ShowWidgetManager); });
  return false;
}

bool App::_FileBuildandPreview_Action() {
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Main::Get().operations.BuildAndPreview(); });
  return false;
}

bool App::_FileWidgetWizard_Action() {
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Run(Commands().ShowWidgetWizard); });
  return false;
}
