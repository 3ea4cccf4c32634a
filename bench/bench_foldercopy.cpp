// Copying a widget-sized tree: Prefs.CopyEntireFolder beside `cp -r` of the
// same tree in the same run, and the time LoadWidget takes to copy and list
// a bundle with 5,000 entries (and only to list it, from the sandbox).
//
//   bench_foldercopy [runs] [files] [megabytes]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "support/doubles/opener.h"
#include "support/mainwindow.h"
#include "app/app.h"
#include "shell/prefs.h"
#include "app/startup.h"
#include "bench/benchkit.h"

namespace {

using benchkit::Median;
using benchkit::MakeTree;
using benchkit::Sync;

void Remove(const QString& path) { QDir(path).removeRecursively(); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const int files = argc > 2 ? std::max(1, atoi(argv[2])) : 5000;
  const qint64 megabytes = argc > 3 ? std::max(1, atoi(argv[3])) : 130;

  QTemporaryDir tmp;
  if (!tmp.isValid()) return 1;
  const QString src = tmp.path() + QStringLiteral("/tree");
  MakeTree(src, files, megabytes * 1024 * 1024);
  std::printf("tree: %d files, %lld MB, in %s\n", files, megabytes, qPrintable(tmp.path()));

  // Copy: the two copies take turns, each into a fresh destination, with the
  // writes of the previous run flushed first so neither pays for the other.
  std::vector<double> cpMs, ourMs;
  for (int run = 0; run < runs; ++run) {
    for (int which = 0; which < 2; ++which) {
      const bool cpFirst = run % 2 == 0;
      const bool useCp = (which == 0) == cpFirst;
      const QString dst = tmp.path() + QStringLiteral("/copy");
      Remove(dst);
      Sync();
      QElapsedTimer t;
      t.start();
      if (useCp) {
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), src, dst}) != 0) return 3;
        cpMs.push_back(double(t.nsecsElapsed()) / 1e6);
      } else {
        Prefs::CopyEntireFolder(platform::FolderItem(src), platform::FolderItem(dst));
        ourMs.push_back(double(t.nsecsElapsed()) / 1e6);
      }
    }
  }
  Remove(tmp.path() + QStringLiteral("/copy"));
  const double cp = Median(cpMs), ours = Median(ourMs);
  std::printf("copy, median of %d: cp -r %.1f ms, CopyEntireFolder %.1f ms, ratio %.2f\n", runs, cp, ours,
              ours / cp);

  // LoadWidget of a 5,000-entry bundle: copied from a library and listed,
  // then loaded again from the sandbox (listing only).
  const QString home = tmp.path() + QStringLiteral("/home");
  QDir().mkpath(home);
  QDir().mkpath(tmp.path() + QStringLiteral("/vol"));
  qputenv("HOME", QFile::encodeName(home));
  qputenv("PELLORA_VOLUMES", QFile::encodeName(tmp.path() + QStringLiteral("/vol")));
  const QString bundle = tmp.path() + QStringLiteral("/vol/Big.wdgt");
  QDir().mkpath(bundle);
  for (int i = 0; i < files; ++i) {
    QFile f(bundle + QStringLiteral("/entry%1.%2").arg(i, 5, 10, QLatin1Char('0'))
                         .arg(i % 4 == 0 ? "png" : i % 4 == 1 ? "js" : i % 4 == 2 ? "css" : "html"));
    if (!f.open(QIODevice::WriteOnly)) return 4;
    f.write("x");
  }

  QApplication qt(argc, argv);
  platform::RecordingMessageSink messages;
  platform::RecordingOpener opener;
  platform::Override<platform::MessageSink> messagesInEffect(&messages);
  platform::Override<platform::Opener> openerInEffect(&opener);
  std::unique_ptr<App> app(StartUp(false));
  app->Open();
  Main& main = Main::Get();
  main.Open();
  QuitTimer1(main)->stop();

  std::vector<double> loadCopy, loadList;
  for (int run = 0; run < runs; ++run) {
    Remove(home + QStringLiteral("/Library/Widgets_Sandbox/Big.wdgt"));
    Sync();
    QElapsedTimer t;
    t.start();
    main.LoadWidget(platform::FolderItem(bundle));
    loadCopy.push_back(double(t.nsecsElapsed()) / 1e6);
    t.restart();
    main.LoadWidget(main.Widget());
    loadList.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  if (FileBox(main)->ListCount() != files || !messages.messages.isEmpty()) {
    std::printf("unexpected listing: %d rows, %lld messages\n", FileBox(main)->ListCount(),
                static_cast<long long>(messages.messages.size()));
    return 5;
  }
  std::printf("LoadWidget of %d entries, median of %d: from a library (copy + list) %.1f ms, "
              "from the sandbox (list only) %.1f ms\n",
              files, runs, Median(loadCopy), Median(loadList));

  delete Main::Existing();
  return 0;
}
