// The menu handlers of the application object. Every one returns false.
#include "editor/main_window.h"
#include "platform/opener.h"
#include "platform/windows.h"
#include "shell/app.h"
#include "shell/menu.h"

namespace {

void ShowPage(const QString& page) { platform::ShowURL(ProductWebSite() + page); }

}  // namespace

// The windows of the widget tools, the help and the online services are not
// part of the program yet; their items are in place and open nothing.

bool App::_AppleAbout_Action() {
  // Will show the About window.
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
  // Will show the update window and push its "PushButton1" to start a check.
  return false;
}

bool App::_HelpBuiltinHelp_Action() {
  // Will show the help window.
  return false;
}

bool App::_HelpRequestNewFeature_Action() {
  // Will show the feedback form, as the two items below it do.
  return false;
}

bool App::_HelpSendComment_Action() { return _HelpRequestNewFeature_Action(); }

bool App::_HelpSendbugreport_Action() { return _HelpRequestNewFeature_Action(); }

bool App::_BrenvikDesignOnlineTutorial_Action() {
  ShowPage(QStringLiteral("/howto.html"));
  return false;
}

bool App::_FileLoadWidget_Action() {
  platform::Guard(QStringLiteral("error in TCNewButton.action"), [] {
    Main& main = Main::Get();
    main.commands.ShowLoadWidgetChooser();
    // Also after a cancel: the chooser then leaves nil, which loads nothing.
    main.commands.LoadWidget(main.NewWidgetItem);
  });
  return false;
}

bool App::_FileSaveWidget_Action() {
  platform::Guard(QStringLiteral("error in TCOptionsButton.action"), [] { Main::Get().commands.SaveWidget(); });
  return false;
}

bool App::_FileSaveWidgetAs_Action() {
  platform::Guard(QStringLiteral("error in TCOptionsButton.action"), [] { Main::Get().commands.SaveWidgetAs(); });
  return false;
}

bool App::_FilePreview_Action() {
  // The preview reports its own failures.
  Main::Get().commands.PreviewWidget();
  return false;
}

bool App::_FileWidgetManager_Action() {
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [] {
    // Will show the widget manager.
  });
  return false;
}

bool App::_FileBuildandPreview_Action() {
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Main::Get().commands.BuildAndPreview(); });
  return false;
}

bool App::_FileWidgetWizard_Action() {
  platform::Guard(QStringLiteral("error in TCConfigButton.Action"), [] {
    // Will show the widget wizard.
  });
  return false;
}
