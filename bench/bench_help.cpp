// The help window's first show and a topic change, beside the About box and
// the setup assistant. Goals: first show at most 100 ms, a topic change at
// most 5 ms. Runs offscreen unless QT_QPA_PLATFORM names a platform; the
// start-up comparison with a bare Qt window is bench/startup.sh.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/editor_bench.h"
#include "help/about.h"
#include "help/assistant.h"
#include "help/helpwin.h"
#include "kit/windows.h"
#include "bench/benchkit.h"

namespace {

using benchkit::Median;

// Shows a window made from nothing and waits until it has painted.
template <class W>
double ShowMs() {
  QElapsedTimer t;
  t.start();
  W& w = platform::Instance<W>();
  w.Show();
  w.repaint();  // the first paint, drawn now rather than when the loop gets to it
  QApplication::processEvents();
  return double(t.nsecsElapsed()) / 1e6;
}

template <class W>
void Destroy() {
  delete platform::ExistingInstance<W>();
  QApplication::processEvents();
}

template <class W>
void ReportShow(const char* name, int runs) {
  const double cold = ShowMs<W>();
  Destroy<W>();
  std::vector<double> again;
  for (int i = 0; i < runs; ++i) {
    again.push_back(ShowMs<W>());
    Destroy<W>();
  }
  std::printf("%-18s first show %7.2f ms   shown anew (median of %d) %7.2f ms\n", name, cold, runs, Median(again));
}

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  QApplication qt(argc, argv);
  EditorBench bench;  // the program as started, main window shown
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
  std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));

  ReportShow<HelpWin>("help window", runs);

  // A topic change: the selection, the text put in the field, and its repaint.
  HelpWin& help = platform::Instance<HelpWin>();
  help.Show();
  QApplication::processEvents();
  std::vector<double> change;
  for (int i = 0; i < 20 * 9; ++i) {
    QElapsedTimer t;
    t.start();
    help.TopicsBox->SetListIndex(i % 9);
    help.ContentField->repaint();
    QApplication::processEvents();
    change.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("%-18s topic change (median of %zu) %.3f ms, slowest %.3f ms\n", "help window", change.size(),
              Median(change), *std::max_element(change.begin(), change.end()));
  Destroy<HelpWin>();

  ReportShow<About>("About box", runs);
  ReportShow<Assistant>("setup assistant", runs);
  std::printf("goals: help first show <= 100 ms, topic change <= 5 ms\n");
  return 0;
}
