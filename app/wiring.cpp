#include "app/wiring.h"

#include <QPushButton>

#include "editor/main_window.h"
#include "online/feedbackwin.h"
#include "online/updateprojectwin.h"
#include "platform/errors.h"
#include "platform/windows.h"
#include "shell/commands.h"

void WireCommands(Main&) {
  AppCommands& c = Commands();
  // Through Main's accessor, so a command never reaches a window that has gone.
  c.LoadWidget = [](const platform::FolderItem& item) { Main::Get().commands.LoadWidget(item); };
  c.ThirdPartyWidgets = [] { return Main::Get().ThirdPartyWidgets; };
  c.SandBoxFolder = [] { return Main::Get().SandBoxFolder; };
  // Windows of the widget tools, the help and the online services: one line each.
  c.ShowUpdateCheck = [] {
    UpdateProjectWin& w = platform::Instance<UpdateProjectWin>();
    w.Show();
    // The check starts at once, through the window's hidden button.
    auto* check = platform::FindControlAs<QPushButton>(&w, QStringLiteral("PushButton1"));
    if (!check) throw platform::RuntimeError("no PushButton1");
    check->click();
  };
  c.ShowFeedback = [] { platform::Instance<FeedbackWin>().Show(); };
}
