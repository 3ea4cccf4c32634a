// Time from process start (BENCH_T0, nanoseconds since the epoch, set by the
// caller just before it starts us) to the first painted main window, and the
// resident memory once idle. With "--bare", a plain Qt window with one text
// edit stands in for the main window: the floor to compare with.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "editor/main_window.h"
#include "app/app.h"
#include "app/startup.h"
#include "bench/benchkit.h"

namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(long long t0) : t0_(t0) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      const double ms = double(NowNs() - t0_) / 1e6;
      QTimer::singleShot(1000, [ms] {
        std::printf("first_paint_ms %.1f rss_kb %ld\n", ms, benchkit::ResidentKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  long long t0_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const long long t0 = qEnvironmentVariableIsSet("BENCH_T0") ? qgetenv("BENCH_T0").toLongLong() : NowNs();
  const bool bare = argc > 1 && QByteArray(argv[1]) == "--bare";
  QApplication qt(argc, argv);
  FirstPaint probe(t0);
  if (bare) {
    QPlainTextEdit edit;
    edit.resize(837, 650);
    edit.installEventFilter(&probe);
    edit.viewport()->installEventFilter(&probe);
    edit.show();
    return QApplication::exec();
  }
  QApplication::setQuitOnLastWindowClosed(false);
  std::unique_ptr<App> app(StartUp());
  Main::Get().installEventFilter(&probe);
  const int rc = QApplication::exec();
  delete Main::Existing();
  return rc;
}
