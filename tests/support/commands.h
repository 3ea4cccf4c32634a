#pragma once
// Stands in for the editor operations that the menu bar and the toolbar
// reach: records each call in order and fails the one named in `failing`, as
// a real operation that raises would.
#include <QString>
#include <QStringList>

#include "platform/folderitem.h"

class Main;

struct CommandRecorder {
  QStringList calls;  // "chooser", "LoadWidget(nil)", "LoadWidget(<name>)", "SaveWidget", ...
  QString failing;    // the call that raises; for LoadWidget, "LoadWidget"
  platform::FolderItem chooserAnswer;  // what the chooser leaves in Main.NewWidgetItem

  void Install(Main& main);
};
