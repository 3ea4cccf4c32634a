/*
 * Swaps the editor operations on a Main and the global command table for lambdas that append a
 * name to calls and throw platform::RuntimeError when that name equals failing. The constructor
 * copies the command table before Install changes it, and the destructor writes that copy back, so
 * the program's commands return even when a test fails. The operations set on Main are not
 * restored and refer to the recorder.
 */
#include "support/commands.h"

#include <utility>

#include "editor/main_window.h"
#include "platform/errors.h"
#include "shell/commands.h"

// Holds the saved AppCommands behind a pointer, so the header does not need that type.
struct CommandRecorder::Saved {
  AppCommands commands;
};

CommandRecorder::CommandRecorder() : saved_(new Saved{Commands()}) {}

CommandRecorder::~CommandRecorder() {
  // Restores the table before freeing the copy that holds it.
  Commands() = saved_->commands;
  delete saved_;
}

void CommandRecorder::Install(Main& main) {
  // The call is recorded before the failing check, so a call that raises still shows in calls.
  // Matching uses the name alone, so failing "LoadWidget" hits every LoadWidget whatever its
  // detail.
  auto step = [this](const QString& name, const QString& detail = QString()) {
    calls << name + detail;
    if (failing == name) throw platform::RuntimeError("failure for the test");
  };
  main.operations.ShowLoadWidgetChooser = [this, step, &main] {
    step(QStringLiteral("chooser"));
    // Runs only when step did not throw, so a failing chooser leaves NewWidgetItem as it was.
    main.NewWidgetItem = chooserAnswer;
  };
  main.operations.LoadWidget = [step](const platform::FolderItem& item) {
    // A nil item records "LoadWidget(nil)", and a named one records "LoadWidget(<name>)".
    step(QStringLiteral("LoadWidget"),
         item.IsNil() ? QStringLiteral("(nil)") : QStringLiteral("(%1)").arg(item.Name()));
  };
  main.operations.SaveWidget = [step] { step(QStringLiteral("SaveWidget")); };
  main.operations.SaveWidgetAs = [step] { step(QStringLiteral("SaveWidgetAs")); };
  main.operations.PreviewWidget = [step] { step(QStringLiteral("PreviewWidget")); };
  main.operations.BuildAndPreview = [step] { step(QStringLiteral("BuildAndPreview")); };
  AppCommands& c = Commands();
  // Each command member gets its own lambda, which captures its name converted to a QString.
  for (auto [command, name] : {std::pair{&AppCommands::ShowWidgetWizard, "ShowWidgetWizard"},
                               std::pair{&AppCommands::ShowWidgetManager, "ShowWidgetManager"},
                               std::pair{&AppCommands::ShowBackgroundMaker, "ShowBackgroundMaker"},
                               std::pair{&AppCommands::ShowHelp, "ShowHelp"},
                               std::pair{&AppCommands::ShowAbout, "ShowAbout"},
                               std::pair{&AppCommands::ShowSetupAssistant, "ShowSetupAssistant"},
                               std::pair{&AppCommands::ShowUpdateCheck, "ShowUpdateCheck"},
                               std::pair{&AppCommands::ShowFeedback, "ShowFeedback"}})
    c.*command = [step, name = QString::fromLatin1(name)] { step(name); };
}
