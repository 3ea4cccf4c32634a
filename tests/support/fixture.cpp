#include "support/fixture.h"
#include "support/mainwindow.h"

#include <QApplication>
#include <cstring>

#include "app/startup.h"
#include "editor/main_window.h"
#include "app/app.h"

RunningApp::RunningApp(bool runOpenEvents) {
  app_.reset(StartUp(false));
  if (runOpenEvents) {
    app_->Open();
    Main::Get().Open();
  }
}

RunningApp::~RunningApp() {
  if (Main* m = Main::Existing()) QuitTimer1(*m)->stop();
  // Also a main window that has closed and waits to be deleted.
  platform::WindowSlot<Main>::Destroy();
}

Main& RunningApp::main() { return Main::Get(); }

namespace {
StartupTrace* g_trace = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Lets the start-up steps through on top of whatever rules are in effect.
// Runs under the category registry's lock: it may not ask for a category.
void EnableStartupSteps(QLoggingCategory* category) {
  if (g_previousFilter) g_previousFilter(category);
  if (std::strcmp(category->categoryName(), kStartupCategory) == 0) category->setEnabled(QtDebugMsg, true);
}
}  // namespace

StartupTrace::StartupTrace() {
  g_trace = this;
  previous_ = qInstallMessageHandler(&StartupTrace::Handle);
  g_previousFilter = QLoggingCategory::installFilter(&EnableStartupSteps);
}

StartupTrace::~StartupTrace() {
  // Putting the previous filter back applies the rules to every category again.
  QLoggingCategory::installFilter(g_previousFilter);
  g_previousFilter = nullptr;
  qInstallMessageHandler(previous_);
  g_trace = nullptr;
}

void StartupTrace::Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_trace && type == QtDebugMsg && context.category &&
      std::strcmp(context.category, kStartupCategory) == 0) {
    g_trace->steps_.append(message);
    return;
  }
  if (g_trace && g_trace->previous_) g_trace->previous_(type, context, message);
}

void CloseAllWindowsExcept(QWidget* keep) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != keep && w->isWindow() && w->isVisible()) w->close();
}
