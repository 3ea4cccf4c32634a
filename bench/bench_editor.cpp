// The keyword-colouring editor on large texts: opening a 5 MB JavaScript file
// fully coloured, colouring it again (raw MB/s), one keystroke plus paint at
// the end of it and in a 100 KB one-line file, Replace All of 401 matches over
// many lines and on one line, Find and Replace All on 31 MB, and the memory
// held after opening a 20 MB file. Each figure is a median, printed beside the
// same work done by a plain QPlainTextEdit (the floor) where there is one; the
// two take turns run by run.
// Usage: bench_editor            all figures
//        bench_editor --memory   the memory figures only
//        bench_editor --colour   the open and colouring figures only
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <malloc.h>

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
#include <QFile>
#include <QFileInfo>
#include "app/app.h"
#include "app/startup.h"
#include "bench/benchkit.h"

namespace {

using benchkit::MedianMs;
using benchkit::ResidentKb;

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

// One memory figure, in a process of its own so that no earlier work weighs
// on it: the resident size once the 20 MB file is open and painted, and its
// growth over the idle program. kind is "plain" (read, decode, setPlainText),
// "field" (the same into the editor, which keeps the file's bytes only when
// encoding the text does not give them back) or "field+bytes" (the bytes kept
// all the same, as for a file the editor cannot write back from its text) or
// "no keywords" (the editor with an empty keyword list: lines without colours).
int MemoryChild(const QString& kind, const QString& path) {
  EditorBench bench;
  QApplication::processEvents();
  malloc_trim(0);
  const long idle = ResidentKb();
  QByteArray kept;
  {
    platform::TextFileContent content = platform::ReadTextFile(path);
    // Without keywords the editor still gives every line a layout, but no colours.
    if (kind == QLatin1String("no keywords")) bench.field()->ResetKeywords();
    if (kind == QLatin1String("plain")) bench.plain.setPlainText(content.text);
    else bench.field()->SetText(content.text);
    QByteArray again;
    const bool comesBack = platform::EncodeText(content.text, content.format, &again) && again == content.bytes;
    if (kind == QLatin1String("field+bytes") || (kind == QLatin1String("field") && !comesBack))
      kept = std::move(content.bytes);
  }
  QApplication::processEvents();
  (kind == QLatin1String("plain") ? static_cast<QWidget*>(&bench.plain) : bench.field())->repaint();
  malloc_trim(0);
  const long now = ResidentKb();
  std::printf("%ld %ld\n", now, now - idle);
  return 0;
}

void MemoryFigures(const QString& self, const QString& path) {
  const QFileInfo info(path);
  std::printf("memory after opening %.1f MB (resident, free heap returned):\n", double(info.size()) / 1e6);
  long plainKb = 0;
  for (const char* kind : {"plain", "field", "field+bytes", "no keywords"}) {
    QProcess child;
    child.start(self, {QStringLiteral("--memory-child"), QString::fromLatin1(kind), path});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    const long total = figures.value(0).toLong(), growth = figures.value(1).toLong();
    if (plainKb == 0) plainKb = total;
    std::printf("  %-12s %8.1f MB   grew %8.1f MB   ratio to plain %.2f\n", kind, total / 1024.0, growth / 1024.0,
                plainKb ? double(total) / double(plainKb) : 0.0);
  }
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
  const QStringList args = QApplication::arguments();
  if (args.value(1) == QLatin1String("--memory-child")) return MemoryChild(args.value(2), args.value(3));
  {
    // 20 MB: the 5 MB text four times.
    const QByteArray js = JavaScript().toUtf8();
    QFile f(home.filePath("big20.js"));
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < 4; ++i) f.write(js);
  }
  if (args.value(1) == QLatin1String("--memory")) {
    MemoryFigures(QApplication::applicationFilePath(), home.filePath("big20.js"));
    return 0;
  }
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
  // The field and the plain edit take turns, run by run.
  std::vector<double> opens[2];
  for (int run = 0; run < 5; ++run) {
    for (int i = 0; i < 2; ++i) {
      clear();
      QElapsedTimer t;
      t.start();
      if (i == 0) field->SetText(js);
      else plain.setPlainText(js);
      QApplication::processEvents();
      opens[i].push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  for (auto& o : opens) std::sort(o.begin(), o.end());
  const double fieldOpen = opens[0][2], floorOpen = opens[1][2];
  std::printf("read and decode 5 MB:        %8.1f ms\n", readMs);
  std::printf("open 5 MB, coloured:         %8.1f ms   floor %8.1f ms   ratio %.2f (goal <= 1.3)\n", fieldOpen,
              floorOpen, fieldOpen / floorOpen);

  // Colouring alone: the whole text again when nothing changes, and when every
  // keyword needs a new format (the keyword colour changed).
  {
    field->SetText(js);
    QApplication::processEvents();
    const double megabytes = double(js.toUtf8().size()) / 1e6;
    const double same = MedianMs(5, [] {}, [&] { field->ColorizeAll(); });
    int turn = 0;
    const double fresh = MedianMs(
        5, [&] { field->setKeywordColor(++turn % 2 ? QColor(200, 0, 0) : QColor(0, 0, 255)); },
        [&] { field->ColorizeAll(); });
    std::printf("colour 5 MB, nothing changes: %7.1f ms   %6.1f MB/s (goal >= 60)\n", same, megabytes / same * 1e3);
    std::printf("colour 5 MB, new formats:     %7.1f ms   %6.1f MB/s (goal >= 60)\n", fresh, megabytes / fresh * 1e3);
    field->setKeywordColor(QColor(0, 0, 255));
    field->ColorizeAll();
  }
  if (args.value(1) == QLatin1String("--colour")) return 0;

  // Keystrokes into the field and into the plain edit alternate, so that both
  // medians see the same load on the machine. Each is timed with the paint
  // that follows it (a real one when a display platform is in use).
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
        e->viewport()->repaint();
        (e == &plain ? inPlain : inField).push_back(double(t.nsecsElapsed()) / 1e6);
      }
      QApplication::processEvents();
    }
    std::sort(inField.begin(), inField.end());
    std::sort(inPlain.begin(), inPlain.end());
    return std::make_pair(inField[inField.size() / 2], inPlain[inPlain.size() / 2]);
  };
  const auto [keyField5, keyPlain5] = keystrokes(js);
  const auto [keyField1, keyPlain1] = keystrokes(line);
  std::printf("key + paint, end of 5 MB:    %8.2f ms   floor %8.2f ms\n", keyField5, keyPlain5);
  std::printf("key + paint, 100 KB line:    %8.2f ms   floor %8.2f ms\n", keyField1, keyPlain1);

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

  std::fflush(stdout);
  MemoryFigures(QApplication::applicationFilePath(), home.filePath("big20.js"));
  return 0;
}
