// The keyword-colouring editor on large texts: opening a 5 MB JavaScript file
// fully coloured, one keystroke at the end of it and in a 100 KB one-line
// file, and Replace All of 401 matches over many lines and on one line. Each figure is a median, printed
// beside the same work done by a plain QPlainTextEdit (the floor).
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/editor_bench.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "platform/textfile.h"
#include "shell/app.h"
#include "app/startup.h"

namespace {

double MedianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    QElapsedTimer t;
    t.start();
    work();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// 100,000 lines of about 50 characters; every 249th line holds "needle".
QString JavaScript() {
  QString text;
  text.reserve(5'300'000);
  for (int i = 0; i < 100'000; ++i) {
    if (i % 249 == 0) text += QStringLiteral("var needle%1 = dim(a, b); // if then else\n").arg(i, 6);
    else text += QStringLiteral("function f%1(a, b) { var x = a + b; return x; }\n").arg(i, 6);
  }
  return text;
}

QString OneLine() {
  QString text;
  while (text.size() < 100'000) text += QStringLiteral("if (a) { dim b = c + 1; } ");
  return text;
}

void Key(QWidget* w, char c) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  QApplication qt(argc, argv);
  EditorBench bench;
  Main& m = bench.main();
  SyntaxColorField* field = bench.field();
  QPlainTextEdit& plain = bench.plain;

  const QString js = JavaScript();
  const QString line = OneLine();
  const QString path = home.filePath("big.js");
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(js.toUtf8());
  }
  std::printf("5 MB file: %lld characters, %d lines\n", static_cast<long long>(js.size()), 100'000);

  const auto clear = [&] {
    field->SetText(QString());
    plain.setPlainText(QString());
    QApplication::processEvents();
  };
  const double readMs = MedianMs(5, [] {}, [&] { (void)platform::ReadTextFile(path); });
  const double floorOpen = MedianMs(5, clear, [&] {
    plain.setPlainText(js);
    QApplication::processEvents();
  });
  const double fieldOpen = MedianMs(5, clear, [&] {
    field->SetText(js);
    QApplication::processEvents();
  });
  std::printf("read and decode 5 MB:        %8.1f ms\n", readMs);
  std::printf("open 5 MB, coloured:         %8.1f ms   floor %8.1f ms   ratio %.2f\n", fieldOpen, floorOpen,
              fieldOpen / floorOpen);

  // Keystrokes into the field and into the plain edit alternate, so that both
  // medians see the same load on the machine.
  auto keystrokes = [&](const QString& text) {
    for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(field), &plain}) {
      e->setPlainText(text);
      ToEnd(e);
    }
    QApplication::processEvents();
    std::vector<double> inField, inPlain;
    for (int i = 0; i < 51; ++i) {
      for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(field), &plain}) {
        QElapsedTimer t;
        t.start();
        Key(e, 'm');
        (e == &plain ? inPlain : inField).push_back(double(t.nsecsElapsed()) / 1e6);
      }
      QApplication::processEvents();  // paints, as between a user's keystrokes
    }
    std::sort(inField.begin(), inField.end());
    std::sort(inPlain.begin(), inPlain.end());
    return std::make_pair(inField[inField.size() / 2], inPlain[inPlain.size() / 2]);
  };
  const auto [keyField5, keyPlain5] = keystrokes(js);
  const auto [keyField1, keyPlain1] = keystrokes(line);
  std::printf("keystroke at end of 5 MB:    %8.2f ms   floor %8.2f ms\n", keyField5, keyPlain5);
  std::printf("keystroke in 100 KB line:    %8.2f ms   floor %8.2f ms\n", keyField1, keyPlain1);

  const double replaceAll = MedianMs(
      5,
      [&] {
        field->SetText(js);
        QApplication::processEvents();
      },
      [&] { m.Find(QStringLiteral("needle"), QStringLiteral("pin"), 2); });
  std::printf("replace all, 401 of %d:      %8.1f ms\n", 100'000 / 249 + 1, replaceAll);
  if (!field->Text().contains(QStringLiteral("pin"))) std::printf("replace all replaced nothing!\n");

  // A minified script: the same 401 replacements, all on one 190 KB line.
  QString minified;
  for (int i = 0; minified.size() < 190'000; ++i)
    minified += i % 15 == 0 ? QStringLiteral("var needle = dim(a); ") : QStringLiteral("if (a) { b = c + 1; } ");
  const double replaceLine = MedianMs(
      5,
      [&] {
        field->SetText(minified);
        QApplication::processEvents();
      },
      [&] { m.Find(QStringLiteral("needle"), QStringLiteral("pin"), 2); });
  std::printf("replace all, 401 on 1 line:  %8.1f ms\n", replaceLine);

  // A 31 MB text whose matches all lie in its first lines: the cost should
  // follow the matches, not the size of the file.
  QString big;
  for (int i = 0; i < 401; ++i) big += QStringLiteral("var needle = %1;\n").arg(i);
  const QString filler = QStringLiteral("if (a) { b = c + 1; } // nothing to find on this line at all\n");
  while (big.size() < 31'000'000) big += filler;
  field->SetText(big);
  QApplication::processEvents();
  const double findTop = MedianMs(
      5, [&] { field->SetSelStart(field->Len()); }, [&] { m.Find(QStringLiteral("needle"), QString(), 0); });
  std::printf("find near the top of 31 MB:  %8.1f ms   (goal <= 50)\n", findTop);
  const double replaceTop = MedianMs(
      3,
      [&] {
        field->SetText(big);
        QApplication::processEvents();
      },
      [&] { m.Find(QStringLiteral("needle"), QStringLiteral("pin"), 2); });
  std::printf("replace all near the top of 31 MB: %8.1f ms   (goal <= 50)\n", replaceTop);

  return 0;
}
