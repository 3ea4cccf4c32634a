#include "support/fixture.h"

#include "app/startup.h"
#include "editor/main_window.h"
#include "shell/app.h"

RunningApp::RunningApp(bool runOpenEvents) {
  app_.reset(StartUp(false));
  if (runOpenEvents) {
    app_->Open();
    Main::Get().Open();
  }
}

RunningApp::~RunningApp() {
  if (Main* m = Main::Existing()) m->QuitTimer1->stop();
  // Also a main window that has closed and waits to be deleted.
  platform::WindowSlot<Main>::Destroy();
}

Main& RunningApp::main() { return Main::Get(); }
