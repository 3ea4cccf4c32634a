#pragma once
// The one wiring point between windows of different folders. The menu
// handlers, the editor's toolbar and the second-half windows call these;
// app/ fills them at start-up (tests may put recorders in their place), so
// no subsystem folder includes another.
#include <functional>

#include "platform/folderitem.h"

struct AppCommands {
  // Editor services that other windows use.
  std::function<void(const platform::FolderItem&)> LoadWidget;  // Main.LoadWidget
  std::function<platform::FolderItem()> ThirdPartyWidgets;       // Main.ThirdPartyWidgets
  std::function<platform::FolderItem()> SandBoxFolder;           // Main.SandBoxFolder
  // Before a bundle folder goes away: when the editor holds unsaved changes
  // to a file inside it, asks Save / Don't Save / Cancel as on quitting.
  // False when the user cancelled (or the save failed): leave the folder be.
  std::function<bool(const platform::FolderItem&)> SettleUnsavedChanges;
  // After a folder has moved from its first place to its second: the editor
  // follows the widget it edits, when that was in it, or closes it.
  std::function<void(const platform::FolderItem&, const platform::FolderItem&)> FolderMoved;

  // Windows of the second half, each shown modeless (made on first use).
  std::function<void()> ShowWidgetWizard;
  std::function<void()> ShowWidgetManager;
  std::function<void()> ShowBackgroundMaker;
  std::function<void()> ShowHelp;
  std::function<void()> ShowAbout;
  std::function<void()> ShowSetupAssistant;
  std::function<void()> ShowUpdateCheck;  // also starts the check
  std::function<void()> ShowFeedback;

  // The background maker shown modal for the wizard, its export button
  // captioned "Return"; returns when the maker has closed.
  std::function<void()> ShowBackgroundMakerForWizard;
};

// The program's one set of commands. An empty entry means the window is not
// part of this build; callers treat calling it as an error of their handler.
AppCommands& Commands();

// Runs a window command; one that is not wired (its window is not part of
// this build) does nothing.
inline void Run(const std::function<void()>& command) {
  if (command) command();
}
