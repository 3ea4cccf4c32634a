// The widget wizard's core: CreateNewWidget from the starting texts to the
// bundle loaded in the editor, and taking the front section out of a 5 MB
// page and putting it back. Each figure is a median; goals: 150 ms for the
// whole run, 20 ms for each section step.
//
//   build/bench/bench_wizard [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "bench/editor_bench.h"
#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "platform/opener.h"
#include "app/app.h"
#include "wizard/bundlewriter.h"
#include "wizard/sections.h"
#include "wizard/startingtexts.h"
#include "wizard/wizardmodel.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "support/doubles/opener.h"
#include "support/mainwindow.h"
#include "bench/benchkit.h"

namespace {

using benchkit::MedianMs;

// The starting page with filler before and after the front section and a
// front section of many lines: about 5 MB as UTF-8.
QString LargePage() {
  QString filler, rows;
  for (int i = 0; i < 25'000; ++i)
    filler += QStringLiteral("\t<p class=\"note\">filler paragraph %1 of the page</p>\r").arg(i, 6);
  for (int i = 0; i < 50'000; ++i) rows += QStringLiteral("\t\t<div class=\"row\">front row %1</div>\r").arg(i, 6);
  QString page = wizard::StartingHtml();
  page.insert(page.indexOf(wizard::kFrontEnd), rows);
  page.insert(page.indexOf(QStringLiteral("<body")), filler);
  page.insert(page.indexOf(QStringLiteral("</body>")), filler);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  BenchHome home;
  QApplication qapp(argc, argv);
  // The support pictures that the build puts beside the program.
  const QString buildDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
  const bool haveSupport = QFile::exists(buildDir + QStringLiteral("/support/Default.png"));
  platform::ApplicationFolderPlace place{buildDir};
  platform::Override<platform::ApplicationFolderPlace> placeInEffect(haveSupport ? &place : nullptr);
  platform::RecordingMessageSink messages;
  platform::RecordingOpener opener;
  platform::Override<platform::MessageSink> messagesInEffect(&messages);
  platform::Override<platform::Opener> openerInEffect(&opener);

  std::unique_ptr<App> app(StartUp(false));
  app->Open();
  Main& main = Main::Get();
  main.Open();

  const QString widgets = home.filePath(QStringLiteral("Library/Widgets/My Widget.wdgt"));
  const QString sandbox = home.filePath(QStringLiteral("Library/Widgets_Sandbox/My Widget.wdgt"));
  wizard::WizardModel model;
  bool allWritten = true;
  const double create = MedianMs(
      runs,
      [&] {
        QDir(widgets).removeRecursively();
        QDir(sandbox).removeRecursively();
        model = wizard::WizardModel();
        wizard::OpenModel(model);
      },
      [&] { allWritten = wizard::CreateNewWidget(model) && allWritten; });

  const QString page = LargePage();
  wizard::WizardModel big;
  big.fMainHTML = page;
  QString front;
  wizard::GetSection(page, wizard::Side::Front, &front);
  const double get = MedianMs(runs, [&] { big.FrontHTMLField.clear(); }, [&] { wizard::GetFrontHtml(big); });
  const double set = MedianMs(
      runs, [&] { big.fMainHTML = page; big.FrontHTMLField = front; }, [&] { wizard::SetFrontHtml(big); });

  std::printf("CreateNewWidget, starting texts to the bundle loaded in the editor: %.1f ms (goal 150 ms)%s\n",
              create, haveSupport ? "" : " [no support pictures beside the build]");
  std::printf("GetFrontHtml on a %.1f MB page: %.2f ms (goal 20 ms)\n", page.toUtf8().size() / 1e6, get);
  std::printf("SetFrontHtml on the same page: %.2f ms (goal 20 ms)\n", set);
  std::printf("(%d runs each; %s, editor holds %s, %lld messages)\n", runs,
              allWritten ? "every run wrote its bundle" : "A RUN FAILED", qPrintable(main.Widget().Name()),
              static_cast<long long>(messages.messages.size()));

  QuitTimer1(main)->stop();
  delete &main;
  return allWritten ? 0 : 1;
}
