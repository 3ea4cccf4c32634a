// The widget manager: listing a library of 500, 5,000 and 20,000 entries,
// disabling and enabling one widget with the relist that follows, and Save As
// of a 5,000-file, 130 MB bundle beside `cp -r` of the same tree in the same run.
//
//   bench_manager [runs] [entries] [files] [megabytes]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "app/startup.h"
#include "editor/main_window.h"
#include "manager/library.h"
#include "manager/managerwin.h"
#include "platform/override.h"
#include "kit/windows.h"
#include "app/app.h"
#include "support/doubles/dialogs.h"
#include "support/doubles/messages.h"
#include "support/doubles/opener.h"
#include "support/mainwindow.h"
#include "bench/benchkit.h"

namespace {

using benchkit::Median;
using benchkit::MakeTree;
using benchkit::Sync;

// Converts the nanoseconds elapsed since the timer's last start or restart to milliseconds, so one
// timer can measure two steps in turn.
double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Scans column 0 row by row for an exact match of the name and returns -1 when no row holds it.
int RowOf(const ManagerWin& w, const QString& name) {
  for (int r = 0; r < w.LibraryBox->ListCount(); ++r)
    if (w.LibraryBox->Cell(r, 0) == name) return r;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  // At least 2 entries, whatever the argument says.
  const int entries = argc > 2 ? std::max(2, atoi(argv[2])) : 5000;
  const int files = argc > 3 ? std::max(1, atoi(argv[3])) : 5000;
  const qint64 megabytes = argc > 4 ? std::max(1, atoi(argv[4])) : 130;

  QTemporaryDir tmp;
  if (!tmp.isValid()) return 1;
  const QString home = tmp.path() + QStringLiteral("/home");
  const QString library = home + QStringLiteral("/Library/Widgets");
  const QString sandbox = home + QStringLiteral("/Library/Widgets_Sandbox");
  QDir().mkpath(library);
  QDir().mkpath(tmp.path() + QStringLiteral("/vol"));
  // HOME and the volumes variable are set before StartUp, so the library, the sandbox and the
  // volumes all resolve inside the temporary folder.
  qputenv("HOME", QFile::encodeName(home));
  qputenv("PELLORA_VOLUMES", QFile::encodeName(tmp.path() + QStringLiteral("/vol")));
  // The big bundle is made in the sandbox before the app starts; the Save As timing at the end
  // copies it.
  MakeTree(sandbox + QStringLiteral("/Big.wdgt"), files, megabytes * 1024 * 1024);
  std::printf("bundle: %d files, %lld MB, in %s\n", files, megabytes, qPrintable(tmp.path()));

  QApplication qt(argc, argv);
  platform::RecordingMessageSink messages;
  platform::RecordingOpener opener;
  // The scripted dialogs answer the save question at the end with whatever is queued in
  // saveAnswers.
  platform::ScriptedDialogs dialogs;
  platform::Override<platform::MessageSink> messagesInEffect(&messages);
  platform::Override<platform::Opener> openerInEffect(&opener);
  platform::Override<platform::DialogProvider> dialogsInEffect(&dialogs);
  std::unique_ptr<App> app(StartUp(false));
  app->Open();
  Main& main = Main::Get();
  main.Open();
  QuitTimer1(main)->stop();
  ManagerWin& w = platform::Instance<ManagerWin>();
  // Shown and painted once, so that each listing is followed by its repaint.
  w.Show();
  // Waits up to 100 passes of at most 10 ms each for the window to be exposed, and goes on even if
  // it never is.
  for (int i = 0; i < 100 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();

  // The library grows through each size in turn; the widget switched off and
  // on is the middle one of those made when it holds `entries`.
  const std::set<int> sizes{500, 5000, 20000, entries};
  // Names only ever grow, so each size adds bundles to those already made: with entries 7000, the
  // sizes run 500, 5000, 7000, 20000.
  std::vector<QString> names;
  std::printf("listing the personal library (loadLibrary), median of %d; goal at 20,000: at most 120 ms, "
              "the same time an entry at every size\n",
              runs);
  for (const int size : sizes) {
    while (int(names.size()) < size) {
      // The index is padded to five digits, so 42 gives Widget00042.wdgt.
      const QString name = QStringLiteral("Widget%1.wdgt").arg(int(names.size()), 5, 10, QLatin1Char('0'));
      const QString bundle = library + u'/' + name;
      // Each bundle is a folder holding one empty Info.plist.
      QDir().mkpath(bundle);
      QFile f(bundle + QStringLiteral("/Info.plist"));
      if (!f.open(QIODevice::WriteOnly)) return 4;
      names.push_back(name);
    }
    std::vector<double> list, read;
    for (int run = 0; run < runs; ++run) {
      QElapsedTimer t;
      t.start();
      // The folder is read alone first, apart from the listing and its repaint, which are timed
      // below.
      const auto rows = manager::ListLibrary(platform::FolderItem(library));
      read.push_back(Ms(t));
      // Exits with 7 if the folder read returns a different number of rows than the bundles made.
      if (int(rows.size()) != size) return 7;
      t.restart();
      w.loadLibrary(0);
      // The list is laid out and painted now, not when the event loop next runs.
      w.LibraryBox->viewport()->repaint();
      list.push_back(Ms(t));
      QCoreApplication::processEvents();
    }
    if (w.LibraryBox->ListCount() != size || !messages.messages.isEmpty()) {
      std::printf("unexpected state: %d rows, %lld messages\n", w.LibraryBox->ListCount(),
                  static_cast<long long>(messages.messages.size()));
      return 5;
    }
    std::printf("  %6d entries: %7.1f ms, %5.2f us an entry; reading the folder alone %7.1f ms\n", size, Median(list),
                1000 * Median(list) / size, Median(read));
    if (size != entries) continue;

    // At 5,000 entries this is names[2500], Widget02500.wdgt.
    const QString name = names[size_t(size / 2)];
    std::vector<double> disable, enable;
    for (int run = 0; run < runs; ++run) {
      // The row is looked up anew each run, after the previous run's relists.
      w.LibraryBox->ClickRow(RowOf(w, name));
      QElapsedTimer t;
      t.start();
      // The first click disables the widget and the second enables it again, each timed with the
      // relist it brings.
      w.EnableBox->click();
      disable.push_back(Ms(t));
      t.restart();
      w.EnableBox->click();
      enable.push_back(Ms(t));
    }
    // After the switching, the row count, the absence of messages and the selected name must all
    // be as before, or the run exits with 5.
    if (w.LibraryBox->ListCount() != size || !messages.messages.isEmpty() || w.Nametext->Text() != name) {
      std::printf("unexpected state after switching %s: %d rows, %lld messages\n", qPrintable(name),
                  w.LibraryBox->ListCount(), static_cast<long long>(messages.messages.size()));
      return 5;
    }
    std::printf("  with %d entries: disable with relist %.1f ms, enable with relist %.1f ms (goal <= 200 ms each)\n",
                size, Median(disable), Median(enable));
  }

  // Save As of the big bundle in the sandbox, alternating with cp -r, each
  // into a fresh destination after the previous writes are flushed.
  w.PopupMenu1->SetListIndex(1);
  const QString source = sandbox + QStringLiteral("/Big.wdgt");
  const QString dest = sandbox + QStringLiteral("/1Big.wdgt");
  std::vector<double> cpMs, ourMs;
  for (int run = 0; run < runs; ++run) {
    for (int which = 0; which < 2; ++which) {
      // The order alternates run by run: cp -r goes first in even runs and Save As goes first in
      // odd runs.
      const bool useCp = (which == 0) == (run % 2 == 0);
      // The destination is removed before either copy, so both always write into a path that does
      // not exist.
      QDir(dest).removeRecursively();
      // The listing is reloaded and Big.wdgt selected before each copy, so the Save button acts on
      // that bundle.
      w.loadLibrary(1);
      w.LibraryBox->ClickRow(RowOf(w, QStringLiteral("Big.wdgt")));
      Sync();
      QElapsedTimer t;
      t.start();
      if (useCp) {
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), source, dest}) != 0) return 3;
        cpMs.push_back(Ms(t));
      } else {
        // Queues the destination as the answer to the save question that the button's action asks.
        dialogs.saveAnswers << platform::FolderItem(dest);
        w.SaveButton_Action();
        ourMs.push_back(Ms(t));
        // A message, or no destination after the save, ends the run with 6.
        if (!messages.messages.isEmpty() || !QDir(dest).exists()) return 6;
      }
    }
  }
  QDir(dest).removeRecursively();
  const double cp = Median(cpMs), ours = Median(ourMs);
  // A ratio above 1 means Save As took longer than cp -r.
  std::printf("Save As of %d files, median of %d: cp -r %.1f ms, Save As %.1f ms, ratio %.2f (goal <= 1.3)\n",
              files, runs, cp, ours, ours / cp);

  w.Close();
  delete Main::Existing();
  return 0;
}
