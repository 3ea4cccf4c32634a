#pragma once
// The test world of support/doubles/environment.h, and the whole program
// brought up in it.
#include <memory>

#include "support/doubles/environment.h"

class App;
class Main;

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
