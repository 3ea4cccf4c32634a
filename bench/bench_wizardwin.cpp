// The wizard window's costs: first Show to painted, leaving the front page
// with a 1 MB main HTML, and the whole user path from opening the wizard to
// the new bundle loaded in the editor. Medians of N runs (argument 1, default 7).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "editor/main_window.h"
#include "platform/messages.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/commands.h"
#include "wizard/sections.h"
#include "wizard/widgetwizardwin.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "support/mainwindow.h"
#include "bench/benchkit.h"

namespace {

using benchkit::Median;

class PaintProbe : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void CloseWizard() {
  if (auto* w = platform::ExistingInstance<WidgetWizardWin>()) delete w;
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("PELLORA_VOLUMES", QFile::encodeName(home.path()));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  platform::RecordingMessageSink messages;
  platform::Override<platform::MessageSink> messagesInEffect(&messages);
  std::unique_ptr<App> app(StartUp(false));
  app->Open();
  Main::Get().Open();
  QuitTimer1(Main::Get())->stop();

  std::vector<double> show, leave, path;
  for (int i = 0; i < runs; ++i) {
    // First Show to painted.
    QElapsedTimer t;
    t.start();
    Run(Commands().ShowWidgetWizard);
    WidgetWizardWin* w = platform::ExistingInstance<WidgetWizardWin>();
    PaintProbe probe;
    w->installEventFilter(&probe);
    w->repaint();
    QApplication::processEvents();
    show.push_back(double(t.nsecsElapsed()) / 1e6);
    w->removeEventFilter(&probe);

    // Leaving page 5 forwards with a 1 MB main HTML (1 MB front side).
    while (w->TabPanel1->Value() < 4) w->nextbutton_Action();
    QString front;
    while (front.size() < 1000000) front += QStringLiteral("\t\t<div class=\"row\">Some text of the front side</div>\r");
    w->FrontHTMLField->setPlainText(front);
    t.restart();
    w->nextbutton_Action();
    QApplication::processEvents();
    leave.push_back(double(t.nsecsElapsed()) / 1e6);
    CloseWizard();

    // Open the wizard, Create Basic on page 4, bundle loaded in the editor.
    QDir(home.path() + "/Library/Widgets").removeRecursively();
    QDir(home.path() + "/Library/Widgets_Sandbox").removeRecursively();
    QDir().mkpath(home.path() + "/Library/Widgets_Sandbox");
    t.restart();
    Run(Commands().ShowWidgetWizard);
    w = platform::ExistingInstance<WidgetWizardWin>();
    while (w->TabPanel1->Value() < 3) w->nextbutton_Action();
    w->PushButton4_Action();
    QApplication::processEvents();
    path.push_back(double(t.nsecsElapsed()) / 1e6);
    CloseWizard();
  }
  std::printf("wizard_first_show_ms %.1f (goal <= 200)\n", Median(show));
  std::printf("leave_page5_1MB_ms %.1f (goal <= 100)\n", Median(leave));
  std::printf("open_to_loaded_ms %.1f (goal <= 500)\n", Median(path));
  std::printf("messages %lld %s\n", static_cast<long long>(messages.messages.size()), qPrintable(messages.messages.join(" / ").left(300)));
  delete Main::Existing();
  return 0;
}
