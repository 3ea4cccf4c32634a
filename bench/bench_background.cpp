// The background maker: DrawBox at 300 x 300; a 4000 x 4000 drawing written
// as a PNG file; the largest drawing (9999 x 9999) drawn, shown, saved as the
// front image and previewed, with the peak resident memory of that alone (a
// child process); and a slider let go to a repainted 300 x 300 drawing.
// Each beside a floor measured in the same run. Runs offscreen by itself.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "background/backgroundwin.h"
#include "background/drawbox.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "platform/picturefiles.h"
#include "platform/override.h"
#include "support/doubles/messages.h"

namespace {

double Median(int runs, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    run();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

long StatusKb(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
  return -1;
}

// The largest drawing through the window, as the user would make it.
int Huge() {
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/support");
  platform::ApplicationFolderPlace place{dir.path()};
  platform::Override<platform::ApplicationFolderPlace> placeInEffect(&place);
  platform::RecordingMessageSink messages;
  platform::Override<platform::MessageSink> messagesInEffect(&messages);
  const long before = StatusKb("VmHWM:");
  QElapsedTimer t;
  t.start();
  {
    BackGroundWin& w = platform::Instance<BackGroundWin>();
    w.Show();
    w.WidthBox->setText("9999");
    w.HeightBox->setText("9999");
    QElapsedTimer draw;
    draw.start();
    w.UpdateWindow();
    const double drawMs = draw.nsecsElapsed() / 1e6;
    w.Canvas1->repaint();
    QElapsedTimer save;
    save.start();
    w.SetFrontButton_Action();
    const double saveMs = save.nsecsElapsed() / 1e6;
    std::printf("huge_9999_draw_ms %.0f\nhuge_9999_set_front_ms %.0f (PNG write and scaled preview)\n", drawMs, saveMs);
    std::printf("huge_9999_png_bytes %lld\n", QFileInfo(dir.path() + "/support/Default.png").size());
    std::printf("huge_9999_picture %dx%d preview %s\n", w.Canvas1->Backdrop().width(), w.Canvas1->Backdrop().height(),
                qPrintable(w.FrontText->Text().replace('\n', " / ")));
    w.Close();
  }
  std::printf("huge_9999_total_ms %.0f\n", t.nsecsElapsed() / 1e6);
  std::printf("huge_9999_peak_rss_mb %.0f (before %.0f) goal <= 1229\n", StatusKb("VmHWM:") / 1024.0, before / 1024.0);
  std::printf("huge_9999_messages %s\n", messages.messages.isEmpty() ? "none" : qPrintable(messages.messages.join(", ")));
  // Floor: a new cleared picture of that size (fresh memory is touched once).
  QElapsedTimer floor;
  floor.start();
  {
    QImage i(9999, 9999, QImage::Format_ARGB32);
    i.fill(0);
  }
  std::printf("huge_9999_floor_new_picture_ms %.0f\n", floor.nsecsElapsed() / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--huge") return Huge();

  // DrawBox at the starting size; floor: making and clearing a picture of that size.
  const background::BoxSettings start;
  const double draw300 = Median(200, [&] { background::DrawBox(start); });
  const double floor300 = Median(200, [] {
    QImage i(300, 300, QImage::Format_ARGB32);
    i.fill(0);
  });
  std::printf("drawbox_300_ms %.3f (floor, new cleared picture: %.3f) goal <= 5\n", draw300, floor300);

  // 4000 x 4000: draw and save through the temporary file; floor: Qt's PNG
  // writer alone into memory.
  QTemporaryDir dir;
  background::BoxSettings big;
  big.width = 4000;
  big.height = 4000;
  QImage bigPicture;
  const double drawBig = Median(5, [&] { bigPicture = background::DrawBox(big); });
  const double drawSaveBig = Median(5, [&] {
    const QImage p = background::DrawBox(big);
    platform::SavePicturePNG(platform::FolderItem(dir.path() + "/Big.png"), p);
  });
  const double writerFloor = Median(5, [&] {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(bigPicture);
  });
  const double newBig = Median(5, [] {
    QImage i(4000, 4000, QImage::Format_ARGB32);
    i.fill(0);
  });
  std::printf("drawbox_4000_ms %.0f (floor, new cleared picture: %.0f)\n", drawBig, newBig);
  std::printf("draw_and_png_4000_ms %.0f (floor, new picture plus PNG writer into memory: %.0f) goal <= 1000\n",
              drawSaveBig, newBig + writerFloor);

  // A slider let go: the redraw and the drawing area painted again (grab()
  // paints it whether or not a screen shows it).
  {
    BackGroundWin& w = platform::Instance<BackGroundWin>();
    w.Show();
    int value = 50;
    const double release = Median(100, [&] {
      value = value == 50 ? 40 : 50;
      w.RoundSlider->setSliderDown(true);
      w.RoundSlider->setSliderPosition(value);
      w.RoundSlider->setSliderDown(false);
      w.Canvas1->grab();
    });
    const double repaintFloor = Median(100, [&] { w.Canvas1->grab(); });
    std::printf("slider_release_to_repaint_300_ms %.3f (floor, painting alone: %.3f) goal <= 16\n", release,
                repaintFloor);
    w.Close();
  }
  std::fflush(stdout);

  // The largest drawing in a process of its own, so its peak memory is its own.
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--huge"});
  child.waitForFinished(-1);
  return child.exitCode();
}
