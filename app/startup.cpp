#include "app/startup.h"
#include "app/wiring.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "platform/override.h"
#include "platform/style.h"
#include "app/app.h"
#include "shell/filetypes.h"
#include "shell/menu.h"

namespace {

// Holds the message boxes that App.Open raises until the main window's Open
// has laid the window out and filled it in, so that each is shown over the
// finished window. Main.Open's own messages are not held: it may quit the
// program, after which no message box would come up. A question needs its
// answer at once: the messages held before it go first.
class HeldMessages : public platform::MessageSink {
 public:
  explicit HeldMessages(platform::MessageSink& shown) : shown_(shown) {}
  void MsgBox(const QString& text) override { held_.append(text); }
  platform::DialogButton ShowMessageDialog(const platform::MessageDialogOptions& options) override {
    ShowHeld();
    return shown_.ShowMessageDialog(options);
  }
  void Beep() override { shown_.Beep(); }
  void ShowHeld() {
    while (!held_.isEmpty()) shown_.MsgBox(held_.takeFirst());
  }

 private:
  platform::MessageSink& shown_;
  QStringList held_;
};

// The event loop delivers the application's Open before the window's.
void RunOpenEvents(App* app) {
  HeldMessages held(platform::CurrentMessageSink());
  {
    const platform::Override<platform::MessageSink> holding(&held);
    app->Open();
  }
  if (Main* m = Main::Existing()) m->Open();
  held.ShowHeld();
}

}  // namespace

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

  if (queueOpenEvents) QTimer::singleShot(0, app, [app] { RunOpenEvents(app); });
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
