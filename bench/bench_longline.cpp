// A minified script: one line of megabytes. Opening it in the keyword-colouring
// editor and in a plain QPlainTextEdit (the floor), then keystrokes typed on
// the long line itself (in its middle and at its end), each followed by a
// real paint of the editor, and on the short line below it while the long
// one is on the screen. The two editors take turns key by key, so both
// medians see the same load on the machine.
// Usage: bench_longline [kilobytes] [keys]   (defaults 1600, 15)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/editor_bench.h"
#include "editor/syntaxcolorfield.h"
#include "bench/benchkit.h"

namespace {

using benchkit::Median;

double Ms(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return double(t.nsecsElapsed()) / 1e6;
}

void Key(QWidget* w, char c) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

void CaretTo(QPlainTextEdit* e, int position) {
  QTextCursor c = e->textCursor();
  c.setPosition(position);
  e->setTextCursor(c);
  e->ensureCursorVisible();
  QApplication::processEvents();
  e->viewport()->repaint();
}

// One layout of the paragraph as the field lays it out: its font, its text
// options, its line width.
double LayoutOnce(QPlainTextEdit* e, const QString& text) {
  const QTextBlock block = e->document()->firstBlock();
  const QTextLayout* shown = block.layout();
  const qreal width = shown && shown->lineCount() ? shown->lineAt(0).width() : e->viewport()->width();
  QTextLayout layout(text, e->document()->defaultFont());
  layout.setTextOption(e->document()->defaultTextOption());
  return Ms([&] {
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
    layout.endLayout();
  });
}

void Run(EditorBench& bench, int kb, int keys) {
  SyntaxColorField* field = bench.field();
  QPlainTextEdit& plain = bench.plain;
  QPlainTextEdit* editors[] = {field, &plain};

  QString line;
  while (line.size() < kb * 1024) line += QStringLiteral("var a = 1; ");
  const int lineLength = int(line.size());
  line += QStringLiteral("\nlast line\n");
  std::printf("%d KB line, %s, %d keys per figure\n", kb, qPrintable(QApplication::platformName()), keys);

  double open[2] = {};
  for (int i : {1, 0}) {
    open[i] = Ms([&] {
      if (editors[i] == field) field->SetText(line);
      else plain.setPlainText(line);
      QApplication::processEvents();
      editors[i]->viewport()->repaint();
    });
  }
  std::printf("open:                 field %8.1f ms   plain %8.1f ms\n", open[0], open[1]);

  // Typing moves the caret on, so each place starts from its own position.
  const struct {
    const char* name;
    int position;
  } places[] = {{"key + paint, next line:", lineLength + 5},
                {"key + paint, middle:", lineLength / 2},
                {"key + paint, line end:", lineLength}};
  for (const auto& place : places) {
    std::vector<double> times[3];
    for (QPlainTextEdit* e : editors) CaretTo(e, place.position);
    for (int k = 0; k < keys; ++k) {
      for (int i = 0; i < 2; ++i) {
        times[i].push_back(Ms([&] {
          Key(editors[i], 'm');
          editors[i]->viewport()->repaint();
        }));
      }
      QApplication::processEvents();
      // The floor takes its turn too, on the line as it now reads.
      times[2].push_back(LayoutOnce(field, field->document()->firstBlock().text()));
    }
    const double f = Median(times[0]), p = Median(times[1]), l = Median(times[2]);
    std::printf("%-24s field %8.2f ms   plain %8.2f ms   one layout %8.2f ms   field/plain %.2f\n", place.name, f, p,
                l, f / p);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  QApplication qt(argc, argv);
  EditorBench bench;
  const int keys = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  if (argc > 1) {
    Run(bench, std::atoi(argv[1]), keys);
  } else {
    for (int kb : {100, 1600}) Run(bench, kb, keys);
  }
  return 0;
}
