#include "support/commands.h"

#include "editor/main_window.h"
#include "platform/errors.h"

void CommandRecorder::Install(Main& main) {
  auto step = [this](const QString& name, const QString& detail = QString()) {
    calls << name + detail;
    if (failing == name) throw platform::RuntimeError("failure for the test");
  };
  main.commands.ShowLoadWidgetChooser = [this, step, &main] {
    step(QStringLiteral("chooser"));
    main.NewWidgetItem = chooserAnswer;
  };
  main.commands.LoadWidget = [step](const platform::FolderItem& item) {
    step(QStringLiteral("LoadWidget"),
         item.IsNil() ? QStringLiteral("(nil)") : QStringLiteral("(%1)").arg(item.Name()));
  };
  main.commands.SaveWidget = [step] { step(QStringLiteral("SaveWidget")); };
  main.commands.SaveWidgetAs = [step] { step(QStringLiteral("SaveWidgetAs")); };
  main.commands.PreviewWidget = [step] { step(QStringLiteral("PreviewWidget")); };
  main.commands.BuildAndPreview = [step] { step(QStringLiteral("BuildAndPreview")); };
}
