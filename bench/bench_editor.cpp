// The keyword-colouring editor on large texts: the whole path of opening a
// 5 MB keyword-dense script and a 20 MB style sheet from the file list
// against a plain edit reading the same file; opening a 5 MB JavaScript file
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
//        bench_editor --open [runs]  the whole open path and its memory only
//        bench_editor --rate [MB]    the colouring rates only (at one size)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/editor_bench.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/folderitem.h"
#include "kit/controls.h"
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

// A keyword-dense script of lines of about 50 characters (100,000 make
// 5 MB), each with 3 to 9 keywords of the JavaScript list, in turn.
QByteArray KeywordScript(int lines = 100'000) {
  static const char* const kLines[] = {
      "function f%1(a, b) { var x = a + b; return x; }\n",
      "if (x%1 > 0) { var y = new Item(x); return y; }\n",
      "for (var i = 0; i < n%1; i++) if (a) return true;\n",
      "while (a%1 or b) { var c = not d; if (c) exit; }\n",
      "case k%1: do x = y mod 2 until false; end select\n",
      "dim s%1 as string = self.color; if s then return;\n",
      "const c%1 = true or false; if not c then exit sub;\n",
  };
  QString text;
  text.reserve(qsizetype(lines) * 52);
  for (int i = 0; i < lines; ++i) text += QString::fromLatin1(kLines[i % 7]).arg(i, 6, 10, QChar(u'0'));
  return text.toUtf8();
}

// A style sheet of rules on one line each, to about megabytes MB.
QByteArray StyleSheet(int megabytes) {
  QByteArray text;
  text.reserve(qsizetype(megabytes) * 1'000'000 + 64);
  for (int i = 0; text.size() < qsizetype(megabytes) * 1'000'000; ++i)
    text += ".rule" + QByteArray::number(i) + " { color: #123456; margin: 0px 1px 2px 3px; }\n";
  return text;
}

double CpuMsNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Counts the paints a widget receives.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// Runs the events until the watched widget has painted once more and the
// queue is drained.
void UntilPaintedAndIdle(PaintWatch& watch, int before) {
  while (watch.paints == before) QApplication::processEvents(QEventLoop::AllEvents);
  QApplication::processEvents(QEventLoop::AllEvents);
}

// The row of the file list that names name; -1 when none does.
int RowNamed(platform::Listbox* box, const QString& name) {
  int row = -1;
  for (int i = 0; i < box->ListCount(); ++i)
    if (box->Cell(i, 0) == name) row = i;
  return row;
}

// The whole path of opening a file, from its bytes on disk to the first
// paint with the window idle: in the program, the second click on the
// file's row in the file list (read, decode, keyword list, the text into the
// editor, whether the bytes are kept, the paint); the floor, a plain
// QPlainTextEdit that reads the same file, decodes it as UTF-8 and calls
// setPlainText, then paints. Turn about run by run; medians of CPU time of
// the process and of wall time, in ms: {program cpu, program wall, floor
// cpu, floor wall}.
std::array<double, 4> WholeOpenFigures(EditorBench& bench, const QString& name, const QString& path, int runs) {
  Main& m = bench.main();
  SyntaxColorField* field = bench.field();
  QPlainTextEdit& plain = bench.plain;
  platform::Listbox* box = FileBox(m);
  const int row = RowNamed(box, name);
  if (row < 0) {
    std::printf("no row for %s\n", qPrintable(name));
    return {};
  }
  PaintWatch fieldPaints(field->viewport()), plainPaints(plain.viewport());
  std::vector<double> figures[4];
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < 2; ++i) {
      field->SetText(QString());
      plain.setPlainText(QString());
      box->SetListIndex(row);  // the first click selects
      QApplication::processEvents();
      malloc_trim(0);
      QApplication::processEvents();
      const double cpu = CpuMsNow();
      QElapsedTimer wall;
      wall.start();
      if (i == 0) {
        const int before = fieldPaints.paints;
        m.FileBox_CellClick(row, 0, 0, 0);
        UntilPaintedAndIdle(fieldPaints, before);
      } else {
        const int before = plainPaints.paints;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        plain.setPlainText(QString::fromUtf8(file.readAll()));
        UntilPaintedAndIdle(plainPaints, before);
      }
      figures[i * 2 + 1].push_back(double(wall.nsecsElapsed()) / 1e6);
      figures[i * 2].push_back(CpuMsNow() - cpu);
    }
  }
  if (field->Len() != 0 || plain.document()->characterCount() > 1) {
    field->SetText(QString());
    plain.setPlainText(QString());
  }
  return {benchkit::Median(figures[0]), benchkit::Median(figures[1]), benchkit::Median(figures[2]),
          benchkit::Median(figures[3])};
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
  const bool open = kind == QLatin1String("program");
  int row = -1;
  if (open) {
    // The file in a bundle of the sandbox, opened as the user does.
    const QString bundle = QDir::homePath() + QStringLiteral("/Library/Widgets_Sandbox/Memory.wdgt");
    QDir().mkpath(bundle);
    QFile::copy(path, bundle + u'/' + QFileInfo(path).fileName());
    bench.main().LoadWidget(platform::FolderItem(bundle));
    row = RowNamed(FileBox(bench.main()), QFileInfo(path).fileName());
    FileBox(bench.main())->SetListIndex(row);
  }
  QApplication::processEvents();
  malloc_trim(0);
  const long idle = ResidentKb();
  QByteArray kept;
  if (open) {
    bench.main().FileBox_CellClick(row, 0, 0, 0);
  } else {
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
  QApplication::processEvents();
  (kind == QLatin1String("plain") ? static_cast<QWidget*>(&bench.plain) : bench.field())->repaint();
  malloc_trim(0);
  const long now = ResidentKb();
  std::printf("%ld %ld\n", now, now - idle);
  return 0;
}

void MemoryFigures(const QString& self, const QString& path,
                   std::initializer_list<const char*> kinds = {"plain", "field", "field+bytes", "no keywords"}) {
  const QFileInfo info(path);
  std::printf("memory after opening %s, %.1f MB (resident, free heap returned):\n", qPrintable(info.fileName()),
              double(info.size()) / 1e6);
  long plainKb = 0;
  for (const char* kind : kinds) {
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
  // The whole open path's files: a keyword-dense 5 MB script and a 20 MB
  // style sheet.
  const QString script = home.filePath("script5.js"), sheet = home.filePath("sheet20.css");
  {
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(KeywordScript());
    QFile g(sheet);
    g.open(QIODevice::WriteOnly);
    g.write(StyleSheet(20));
  }
  auto wholePathMemory = [&] {
    for (const QString& path : {script, sheet}) MemoryFigures(QApplication::applicationFilePath(), path, {"plain", "program"});
  };
  if (args.value(1) == QLatin1String("--memory")) {
    wholePathMemory();
    MemoryFigures(QApplication::applicationFilePath(), home.filePath("big20.js"));
    return 0;
  }
  EditorBench bench;
  Main& m = bench.main();
  SyntaxColorField* field = bench.field();
  QPlainTextEdit& plain = bench.plain;

  // --rate [MB]: the colouring rates alone (at one size when given), for a profiler.
  const bool rateOnly = args.value(1) == QLatin1String("--rate");
  if (!rateOnly) {
    // The files in a bundle of the sandbox, listed in the file list.
    const QString bundle = QDir::homePath() + QStringLiteral("/Library/Widgets_Sandbox/Bench.wdgt");
    QDir().mkpath(bundle);
    QFile::copy(script, bundle + QStringLiteral("/script5.js"));
    QFile::copy(sheet, bundle + QStringLiteral("/sheet20.css"));
    m.LoadWidget(platform::FolderItem(bundle));
    QApplication::processEvents();
    const int runs = args.value(1) == QLatin1String("--open") ? args.value(2, QStringLiteral("7")).toInt() : 7;
    for (const char* name : {"script5.js", "sheet20.css"}) {
      const auto f = WholeOpenFigures(bench, QString::fromLatin1(name), bundle + u'/' + QLatin1String(name), runs);
      std::printf("open %-11s whole path: cpu %7.1f ms  floor %7.1f ms  ratio %.2f (goal <= 1.15)   "
                  "wall %7.1f ms  floor %7.1f ms  ratio %.2f\n",
                  name, f[0], f[2], f[0] / f[2], f[1], f[3], f[1] / f[3]);
      std::fflush(stdout);
    }
    m.LoadWidget(platform::FolderItem(bundle));  // the editor empty again
    m.SetSyntaxWords(1);                          // the style sheet left the CSS list
    PagePanel1(m)->SetValue(0);                   // loading showed the welcome page
    if (args.value(1) == QLatin1String("--open")) {
      wholePathMemory();
      return 0;
    }
  }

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
  if (!rateOnly) {
    const auto [fieldOpen, floorOpen] = OpenFigures(field, plain, js, 7);
    std::printf("open 5 MB text, SetText:     %8.1f ms   floor %8.1f ms   ratio %.2f (goal <= 1.3)\n", fieldOpen,
                floorOpen, fieldOpen / floorOpen);
  }
  if (!rateOnly) {
    const QString minified = Minified();
    const auto [fieldOpen, floorOpen] = OpenFigures(field, plain, minified, 7);
    std::printf("open %lld KB minified line:  %8.1f ms   floor %8.1f ms   ratio %.2f (goal <= 1.3)\n",
                static_cast<long long>(minified.size() / 1000), fieldOpen, floorOpen, fieldOpen / floorOpen);
  }

  // Colouring alone, at several sizes: the whole text again when nothing
  // changes, and when every keyword needs a new format (the keyword colour
  // changed). The rate should not fall as the text grows.
  const int oneSize = rateOnly ? args.value(2).toInt() : 0;
  for (const int megabytes : {1, 5, 20, 40}) {
    if (oneSize && megabytes != oneSize) continue;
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
  if (args.value(1) == QLatin1String("--colour") || rateOnly) return 0;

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
