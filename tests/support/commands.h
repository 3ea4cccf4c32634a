#pragma once
// Stands in for the editor operations that the menu bar and the toolbar
// reach: records each call in order and fails the one named in `failing`, as
// a real operation that raises would.
#include <QString>
#include <QStringList>

#include "platform/folderitem.h"

class Main;

// The windows of the widget tools, the help and the online services are
// recorded too ("ShowWidgetWizard", "ShowHelp", ...) and open nothing; the
// program's own commands come back when the recorder goes.
struct CommandRecorder {
  CommandRecorder();
  ~CommandRecorder();
  CommandRecorder(const CommandRecorder&) = delete;
  CommandRecorder& operator=(const CommandRecorder&) = delete;

  QStringList calls;  // "chooser", "LoadWidget(nil)", "LoadWidget(<name>)", "SaveWidget", ...
  QString failing;    // the call that raises; for LoadWidget, "LoadWidget"
  platform::FolderItem chooserAnswer;  // what the chooser leaves in Main.NewWidgetItem

  void Install(Main& main);

 private:
  struct Saved;
  Saved* saved_;
};
