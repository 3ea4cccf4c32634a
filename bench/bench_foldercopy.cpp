// Copying a widget-sized tree: the copies of Load, Save As and Install beside
// `cp -r` of the same tree in the same run, Install over an older copy with
// the check of what was noted of it beside the same without, and the time
// LoadWidget takes to copy and list a bundle with 5,000 entries (and only to
// list it, from the sandbox).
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
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "editor/editsession.h"
#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "platform/installnote.h"
#include "platform/newpath.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "support/doubles/opener.h"
#include "support/mainwindow.h"
#include "app/app.h"
#include "shell/prefs.h"
#include "platform/stagingfolder.h"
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
  // The notes of installed copies go to a state folder of the run's own.
  qputenv("XDG_STATE_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/state")));
  MakeTree(src, files, megabytes * 1024 * 1024);
  std::printf("tree: %d files, %lld MB, in %s\n", files, megabytes, qPrintable(tmp.path()));

  // Copy: cp -r and the copies the program makes take turns, each into a
  // fresh destination, with the writes of the previous run flushed first
  // so none pays for another; the order rotates run by run. Load builds
  // under a staging name in a folder (the sandbox) and puts the copy in
  // place whole; Save As copies to a new path the same way; Install does
  // as Load into the user's widget folder. The last two copy over an older
  // copy of the same tree, put there (untimed) before: cp -r writing over
  // its files, and Install building the new copy whole beside it, swapping
  // it in and removing the old one. Save Widget's install does the same
  // after asking whether the older copy is still what was noted of it (a
  // walk of it) and notes the new one afterwards (another walk and a small
  // file): measured against the install alone.
  struct Contender {
    const char* name;
    std::function<bool(const QString&, const QString&)> copy;
    bool overOlder = false;
    size_t floor = 0;  // the copy it is measured against
    bool noted = false;  // the older copy is noted as installed from the source
    std::vector<double> ms;
  };
  const auto cp = [](const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("cp"), arguments) == 0;
  };
  std::vector<Contender> contenders{
      {"cp -r", [&](const QString& from, const QString& to) { return cp({QStringLiteral("-r"), from, to}); }},
      {"Load (CopyFolderWhole)",
       [](const QString& from, const QString& to) { return platform::CopyFolderWhole(from, to).Ok(); }},
      {"Save As (CopyToNewPath)",
       [](const QString& from, const QString& to) { return platform::CopyToNewPath(from, to).Ok(); }},
      {"Install, new",
       [](const QString& from, const QString& to) {
         return Prefs::CopyEntireFolderQuietly(platform::FolderItem(from), platform::FolderItem(to)).Ok();
       }},
      {"cp -r over an older copy",
       [&](const QString& from, const QString& to) { return cp({QStringLiteral("-rT"), from, to}); }, true, 4},
      {"Install over an older copy",
       [](const QString& from, const QString& to) {
         return Prefs::CopyEntireFolderQuietly(platform::FolderItem(from), platform::FolderItem(to)).Ok();
       },
       true, 4},
      {"Install over a noted older copy, with the check",
       [](const QString& from, const QString& to) {
         const EditSession session;
         const EditSession::InstallPlan plan{platform::FolderItem(from), platform::FolderItem(to)};
         // The copy is the noted one: no question, nothing kept.
         if (session.InstallReplacesOthersWork(plan)) return false;
         if (!Prefs::CopyEntireFolderQuietly(plan.source, plan.target).Ok()) return false;
         session.NoteInstalled(plan.target, plan.source);
         return true;
       },
       true, 5, true},
  };
  size_t width = 0;
  for (const Contender& c : contenders) width = std::max(width, std::strlen(c.name));
  const QString dst = tmp.path() + QStringLiteral("/copy");
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 0; i < contenders.size(); ++i) {
      Contender& c = contenders[(i + size_t(run)) % contenders.size()];
      Remove(dst);
      if (c.overOlder && !cp({QStringLiteral("-r"), src, dst})) return 3;
      if (c.noted && platform::NoteInstalledCopy(dst, src) != 0) return 3;
      Sync();
      QElapsedTimer t;
      t.start();
      if (!c.copy(src, dst)) return 3;
      c.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  // The check and the note alone, over a noted copy of the tree: what the
  // row with the check adds to the install, without the copy's noise.
  std::vector<double> checkAlone;
  Remove(dst);
  if (!cp({QStringLiteral("-r"), src, dst}) || platform::NoteInstalledCopy(dst, src) != 0) return 3;
  for (int run = 0; run < runs; ++run) {
    const EditSession session;
    const EditSession::InstallPlan plan{platform::FolderItem(src), platform::FolderItem(dst)};
    QElapsedTimer t;
    t.start();
    if (session.InstallReplacesOthersWork(plan)) return 3;
    session.NoteInstalled(plan.target, plan.source);
    checkAlone.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  Remove(dst);
  std::printf("copy, median of %d (min-max):\n", runs);
  for (const Contender& c : contenders) {
    // Also the median of the run-by-run ratios: a run that the machine
    // slowed slows both copies of it.
    const Contender& floor = contenders[c.floor];
    std::vector<double> paired;
    for (size_t run = 0; run < c.ms.size(); ++run) paired.push_back(c.ms[run] / floor.ms[run]);
    std::printf("  %-*s %8.1f ms (%.1f-%.1f), ratio to %s %.3f (run by run %.3f)\n", int(width), c.name, Median(c.ms),
                *std::min_element(c.ms.begin(), c.ms.end()), *std::max_element(c.ms.begin(), c.ms.end()),
                floor.name, Median(c.ms) / Median(floor.ms), Median(paired));
  }

  std::printf("  the check and the note alone, over a noted copy: %.1f ms (%.1f-%.1f)\n", Median(checkAlone),
              *std::min_element(checkAlone.begin(), checkAlone.end()),
              *std::max_element(checkAlone.begin(), checkAlone.end()));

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
