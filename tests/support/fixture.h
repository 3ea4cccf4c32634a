#pragma once
// The test world of support/doubles/environment.h, and the whole program
// brought up in it.
#include <QStringList>
#include <QtMessageHandler>
#include <memory>

#include "support/doubles/environment.h"

class App;
class Main;
class QWidget;

// Brings the program up as start-up does (file types, App, menu bar,
// handlers, Main) and runs App.Open and Main.Open at once.
class RunningApp {
 public:
  explicit RunningApp(bool runOpenEvents = true);
  ~RunningApp();
  App& app() { return *app_; }
  Main& main();

 private:
  std::unique_ptr<App> app_;
};

// The start-up steps the program logs ("FileTypes", "App", "Handlers", "Main
// created", "App.Open", "Main.Open"), gathered in order while this lives;
// every other message goes on to the handler before it.
class StartupTrace {
 public:
  StartupTrace();
  ~StartupTrace();
  StartupTrace(const StartupTrace&) = delete;
  StartupTrace& operator=(const StartupTrace&) = delete;
  const QStringList& steps() const { return steps_; }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
  QStringList steps_;
  QtMessageHandler previous_ = nullptr;
};

// Closes every visible top-level window except keep (tests use it between
// cases).
void CloseAllWindowsExcept(QWidget* keep);
