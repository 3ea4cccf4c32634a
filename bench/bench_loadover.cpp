// Loading a widget from a library again, over its sandbox copy: what the
// check whether that copy holds changes of its own costs beside the load.
//
//   bench_loadover [runs] [files] [megabytes]
//
// Makes a bundle of `files` files (the folder-copy benchmark's tree) in a
// library, loads it once, then takes turns run by run between: the load
// over the unchanged sandbox copy (the check, the copy and the listing),
// and the check alone. Both with the copy's files carrying times of their
// own (the check then reads both sides' bytes) and with the source's times
// (what a copy that keeps them leaves; the check then reads no file).
// Without the check a load costs the load less the check; the ratio of the
// two is printed (goal at most 1.1).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "app/app.h"
#include "app/startup.h"
#include "bench/benchkit.h"
#include "editor/main_window.h"
#include "platform/foldercompare.h"
#include "platform/folderitem.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "support/doubles/opener.h"
#include "support/mainwindow.h"

namespace {

using benchkit::Median;

// Gives every file of copy the time of its namesake in source.
void CopyTimes(const QString& source, const QString& copy) {
  namespace fs = std::filesystem;
  const fs::path from = QFile::encodeName(source).toStdString(), to = QFile::encodeName(copy).toStdString();
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, (to / fs::relative(e.path(), from)).c_str(), times, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const int files = argc > 2 ? std::max(1, atoi(argv[2])) : 5000;
  const qint64 megabytes = argc > 3 ? std::max(1, atoi(argv[3])) : 130;

  QTemporaryDir tmp;
  if (!tmp.isValid()) return 1;
  const QString home = tmp.path() + QStringLiteral("/home");
  QDir().mkpath(home);
  QDir().mkpath(tmp.path() + QStringLiteral("/vol"));
  qputenv("HOME", QFile::encodeName(home));
  qputenv("PELLORA_VOLUMES", QFile::encodeName(tmp.path() + QStringLiteral("/vol")));
  const QString bundle = tmp.path() + QStringLiteral("/vol/Big.wdgt");
  benchkit::MakeTree(bundle, files, megabytes * 1024 * 1024);
  std::printf("bundle: %d files, %lld MB, in %s\n", files, megabytes, qPrintable(tmp.path()));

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

  const QString copy = home + QStringLiteral("/Library/Widgets_Sandbox/Big.wdgt");
  main.LoadWidget(platform::FolderItem(bundle));
  if (!QFileInfo(copy).isDir()) return 3;

  for (const bool keptTimes : {false, true}) {
    std::vector<double> load, check;
    for (int run = 0; run < runs; ++run) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool loading = (turn + run) % 2 == 0;
        if (keptTimes) CopyTimes(bundle, copy);
        benchkit::Sync();
        QElapsedTimer t;
        t.start();
        if (loading) {
          main.LoadWidget(platform::FolderItem(bundle));
          load.push_back(double(t.nsecsElapsed()) / 1e6);
        } else {
          if (platform::CopyWouldOverwrite(bundle, copy)) return 4;
          check.push_back(double(t.nsecsElapsed()) / 1e6);
        }
      }
    }
    if (!messages.dialogs.isEmpty() || !messages.messages.isEmpty()) {
      std::printf("unexpected question or message\n");
      return 5;
    }
    const double with = Median(load), alone = Median(check);
    std::printf("%s: load over the sandbox copy %.1f ms, the check alone %.1f ms, median of %d; "
                "ratio to the load without it %.3f\n",
                keptTimes ? "copy keeps the times" : "copy has times of its own", with, alone, runs,
                with / (with - alone));
  }

  delete Main::Existing();
  return 0;
}
