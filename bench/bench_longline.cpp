// A minified script: one line of megabytes. Opening it in the keyword-colouring
// editor, Ctrl+End and one keystroke, beside a plain QPlainTextEdit.
// Usage: bench_longline [kilobytes]   (default 1600)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench/editor_bench.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/messages.h"
#include "shell/app.h"
#include "app/startup.h"

namespace {

double Ms(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  QApplication::processEvents();
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  QApplication qt(argc, argv);
  EditorBench bench;
  SyntaxColorField* field = bench.field();
  QPlainTextEdit& plain = bench.plain;

  const int kb = argc > 1 ? std::atoi(argv[1]) : 1600;
  QString line;
  while (line.size() < kb * 1024) line += QStringLiteral("var a = 1; ");
  line += u'\n';
  for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(&plain), static_cast<QPlainTextEdit*>(field)}) {
    const char* who = e == &plain ? "plain " : "field ";
    const double open = Ms([&] {
      if (e == field) field->SetText(line);
      else e->setPlainText(line);
    });
    const double end = Ms([&] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
      QApplication::sendEvent(e, &press);
    });
    const double key = Ms([&] { e->textCursor().insertText(QStringLiteral("x")); });
    std::printf("%s %d KB line: open %8.1f ms, caret to end %8.1f ms, one key %8.1f ms\n", who, kb, open, end,
                key);
    std::fflush(stdout);
  }
  return 0;
}
