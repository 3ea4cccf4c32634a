// The keyword-colouring editor on large texts: opening a 5 MB JavaScript file
// and a 150 KB minified one-line script fully coloured, colouring 1, 5, 20
// and 40 MB again (raw MB/s), one keystroke plus paint at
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
#include <cstdint>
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

// lines of about 50 characters (100,000 make 5 MB); every 249th line holds
// "needle".
QString JavaScript(int lines = 100'000) {
  QString text;
  text.reserve(qsizetype(lines) * 53);
  for (int i = 0; i < lines; ++i) {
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

// A minified script of about 150 KB on one line: dense JSON-like data, keys
// and values in quotes with nothing but ":" and "," between them, so the line
// has hardly a place to wrap at a word boundary, and keywords are frequent.
// The same text every run.
QString Minified() {
  static const char* const kNames[] = {"id", "name", "type", "value", "items", "enabled", "parent", "style"};
  static const char* const kWords[] = {"true", "false", "null", "function", "return", "var", "if", "else", "new", "this"};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  QString text = QStringLiteral("var data={");
  for (int i = 0; text.size() < 150'000; ++i) {
    text += QStringLiteral("\"%1%2\":%3,\"%4\":\"%5%6\",")
                .arg(QLatin1String(kNames[next(8)]))
                .arg(i)
                .arg(QLatin1String(kWords[next(3)]))
                .arg(QLatin1String(kWords[next(10)]))
                .arg(QLatin1String(kWords[next(10)]))
                .arg(next(1000));
  }
  text += QStringLiteral("};");
  return text;
}

// Opening text in the field, fully coloured, and setPlainText of it into the
// plain edit (the floor), taking turns run by run; both medians in ms.
std::pair<double, double> OpenFigures(SyntaxColorField* field, QPlainTextEdit& plain, const QString& text, int runs) {
  std::vector<double> opens[2];
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < 2; ++i) {
      field->SetText(QString());
      plain.setPlainText(QString());
      QApplication::processEvents();
      QElapsedTimer t;
      t.start();
      if (i == 0) field->SetText(text);
      else plain.setPlainText(text);
      QApplication::processEvents();
      opens[i].push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  return {benchkit::Median(opens[0]), benchkit::Median(opens[1])};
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

  const double readMs = MedianMs(7, [] {}, [&] { (void)platform::ReadTextFile(path); });
  std::printf("read and decode 5 MB:        %8.1f ms\n", readMs);
  {
    const auto [fieldOpen, floorOpen] = OpenFigures(field, plain, js, 7);
    std::printf("open 5 MB, coloured:         %8.1f ms   floor %8.1f ms   ratio %.2f (goal <= 1.3)\n", fieldOpen,
                floorOpen, fieldOpen / floorOpen);
  }
  {
    const QString minified = Minified();
    const auto [fieldOpen, floorOpen] = OpenFigures(field, plain, minified, 7);
    std::printf("open %lld KB minified line:  %8.1f ms   floor %8.1f ms   ratio %.2f (goal <= 1.3)\n",
                static_cast<long long>(minified.size() / 1000), fieldOpen, floorOpen, fieldOpen / floorOpen);
  }

  // Colouring alone, at several sizes: the whole text again when nothing
  // changes, and when every keyword needs a new format (the keyword colour
  // changed). The rate should not fall as the text grows.
  for (const int megabytes : {1, 5, 20, 40}) {
    const QString text = megabytes == 5 ? js : JavaScript(megabytes * 20'000);
    field->SetText(text);
    plain.setPlainText(QString());
    QApplication::processEvents();
    const double mb = double(text.toUtf8().size()) / 1e6;
    const int runs = 7;
    const double same = MedianMs(runs, [] {}, [&] { field->ColorizeAll(); });
    int turn = 0;
    const double fresh = MedianMs(
        runs, [&] { field->setKeywordColor(++turn % 2 ? QColor(200, 0, 0) : QColor(0, 0, 255)); },
        [&] { field->ColorizeAll(); });
    std::printf("colour %2d MB, nothing changes: %7.1f ms   %6.1f MB/s (goal >= 60)\n", megabytes, same, mb / same * 1e3);
    std::printf("colour %2d MB, new formats:     %7.1f ms   %6.1f MB/s (goal >= 60)\n", megabytes, fresh,
                mb / fresh * 1e3);
    std::fflush(stdout);
    field->setKeywordColor(QColor(0, 0, 255));
    field->ColorizeAll();
  }
  field->SetText(QString());
  QApplication::processEvents();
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
