#include "app/startup.h"
#include "app/wiring.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "platform/style.h"
#include "app/app.h"
#include "shell/filetypes.h"
#include "shell/menu.h"

App* StartUp(bool queueOpenEvents) {
  FileTypes::Init();
  TraceStartup(QStringLiteral("FileTypes"));

  auto* app = new App();
  app->MenuBar = MenuInstance();
  TraceStartup(QStringLiteral("App"));

  _ApplicationAddMenuHandlers();
  TraceStartup(QStringLiteral("Handlers"));

  Main& main = Main::Get();
  WireCommands(main);
  main.show();

  // The event loop delivers the application's Open before the window's.
  if (queueOpenEvents) QTimer::singleShot(0, app, [app] {
    app->Open();
    if (Main* m = Main::Existing()) m->Open();
  });
  return app;
}

int RunPellora(int argc, char** argv) {
  platform::EnsureHomeVariable();
  QApplication qt(argc, argv);
  platform::UseApplicationStyle();
  QApplication::setOrganizationName(QStringLiteral("Brenvik Design"));
  QApplication::setApplicationName(QStringLiteral("Pellora"));
  // The application quits on its last window only once App.Open says so.
  QApplication::setQuitOnLastWindowClosed(false);
  std::unique_ptr<App> app(StartUp());
  const int rc = QApplication::exec();
  platform::WindowSlot<Main>::Destroy();
  return rc;
}
