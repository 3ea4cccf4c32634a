// The keyword-colouring edit field, driven as a user would: typed keys,
// paste, cut, undo, redo, moved text and text set by code. After every change
// each character's shown colour must equal a pure reference colouring.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <functional>
#include <memory>

#include "editor/syntaxcolorfield.h"
#include "platform/text.h"

namespace {

const QColor kKeyword(0, 0, 255);
// A normal colour that differs from the field's own text colour, so that a
// character recoloured by mistake shows.
const QColor kNormal(0, 110, 0);

// The colour a character is shown in.
QColor ShownColor(const SyntaxColorField& field, int position) {
  const QTextBlock block = field.document()->findBlock(position);
  const int local = position - block.position();
  QColor color = field.palette().color(QPalette::Text);
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (local >= r.start && local < r.start + r.length && r.format.hasProperty(QTextFormat::ForegroundBrush))
      color = r.format.foreground().color();
  return color;
}

bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The reference: each run of letters A-Z, a-z in the keyword colour when it
// is a keyword (ignoring case), else the normal colour; every other character
// in the field's own colour. As a mask: k keyword, n normal, . untouched.
QString ReferenceMask(const QString& text, const QStringList& keywords) {
  QString mask(text.size(), u'.');
  for (qsizetype i = 0; i < text.size();) {
    if (!IsLetter(text.at(i))) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < text.size() && IsLetter(text.at(j))) ++j;
    const QString run = text.mid(i, j - i);
    bool keyword = false;
    for (const QString& k : keywords) keyword = keyword || run.compare(k, Qt::CaseInsensitive) == 0;
    for (qsizetype p = i; p < j; ++p) mask[p] = keyword ? u'k' : u'n';
    i = j;
  }
  return mask;
}

// The mask of the colours the lines carry between from and to, as they are.
QString FormatsMask(const SyntaxColorField& field, const QColor& normal, int from = 0, int to = -1) {
  const QString text = field.Text();
  const QColor plain = field.palette().color(QPalette::Text);
  if (to < 0) to = int(text.size());
  QString mask;
  for (int p = from; p < to; ++p) {
    const QColor c = ShownColor(field, p);
    if (c == kKeyword) mask += u'k';
    else if (c == normal && normal != plain) mask += u'n';
    else if (c == plain) mask += (normal == plain && IsLetter(text.at(p))) ? u'n' : u'.';
    else mask += u'?';
  }
  return mask;
}

// The mask of what is shown between from and to; the field colours what is
// read first, as it does for a line it shows.
QString ShownMask(SyntaxColorField& field, const QColor& normal, int from = 0, int to = -1) {
  field.EnsureColoured(from, to < 0 ? field.Len() - from : to - from);
  return FormatsMask(field, normal, from, to);
}

const QStringList kWords = {"{", "/*", "<br>", "dim", "if", "function", "width"};

struct Field {
  explicit Field(const QColor& normal = kNormal) {
    field.Open();
    field.setNormalTextColor(normal);
    for (const QString& w : kWords) field.addKeyword(w);
    field.resize(400, 300);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
  }
  SyntaxColorField field;
};

// Types text key by key; characters beyond ASCII arrive as the keyboard
// sends them, as key events that carry only their text.
void Type(SyntaxColorField& f, const QString& text) {
  for (const QChar c : text) {
    if (c == u'\n') {
      QTest::keyClick(&f, Qt::Key_Return);
    } else if (c.unicode() < 128) {
      QTest::keyClicks(&f, QString(c));
    } else {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(&f, &press);
      QApplication::sendEvent(&f, &release);
    }
  }
}

// Types keys as a table spells them: "\b" is Backspace, "\x1b" Escape, any
// other character is typed; afterEach runs after every key.
void TypeKeys(SyntaxColorField& f, const QString& keys, const std::function<void()>& afterEach = {}) {
  for (const QChar c : keys) {
    if (c == u'\b') QTest::keyClick(&f, Qt::Key_Backspace);
    else if (c == u'\x1b') QTest::keyClick(&f, Qt::Key_Escape);
    else Type(f, QString(c));
    if (afterEach) afterEach();
  }
}

}  // namespace

class TestSyntaxColorField : public QObject {
  Q_OBJECT

 private slots:
  void coloursAfterEdits_data();
  void coloursAfterEdits();
  void movedTextIsRecolouredAtBothPlaces_data();
  void movedTextIsRecolouredAtBothPlaces();
  void randomEditsKeepEveryColourRight_data();
  void randomEditsKeepEveryColourRight();
  void textSetByCodeComesUpColoured();
  void linesAreColouredAsTheyAreShown();
  void linesShownAfterAListChangeKeepTheListOfTheText();
  void longLineIsColouredWhereItIsShown();
  void longLineKeepsItsColoursThroughItsFirstPaints();
  void typingInALongLineShowsItAsAFreshField_data();
  void typingInALongLineShowsItAsAFreshField();
  void keywordListChangeWaitsForTheNextText();
  void keyMapping_data();
  void keyMapping();
  void consumedKeyIsNeitherInsertedNorMarked();
  void colouringLeavesSelectionUndoAndOwnerAlone();
  void userSelectionMovesAreReported();
  void characterClasses_data();
  void characterClasses();
  void keywordMatchEqualsTheOneComparison();
  void scannerAgreesWithWordByWordColouring_data();
  void scannerAgreesWithWordByWordColouring();
  void subclassRulesAreStillUsed();
  void colorizeOperationsOnRequest();
  void openSetsColoursBeforeTellingTheOwner();
  void textKeepsEveryCharacter();
};

void TestSyntaxColorField::coloursAfterEdits_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("mask");

  QTest::newRow("d") << "" << 0 << "d" << "" << "d" << "n";
  QTest::newRow("di") << "" << 0 << "di" << "" << "di" << "nn";
  QTest::newRow("dim") << "" << 0 << "dim" << "" << "dim" << "kkk";
  QTest::newRow("dime") << "" << 0 << "dime" << "" << "dime" << "nnnn";
  QTest::newRow("dim then space") << "" << 0 << "dim " << "" << "dim " << "kkk.";
  QTest::newRow("x2dim") << "" << 0 << "x2dim" << "" << "x2dim" << "n.kkk";
  QTest::newRow("my_dim") << "" << 0 << "my_dim" << "" << "my_dim" << "nn.kkk";
  QTest::newRow("dim with accent") << "" << 0 << QString::fromUtf8("dim\xC3\xA9") << ""
                                   << QString::fromUtf8("dim\xC3\xA9") << "kkk.";
  QTest::newRow("brace is never a keyword") << "" << 0 << "{" << "" << "{" << ".";
  QTest::newRow("capitals match") << "" << 0 << "Function IF" << "" << "Function IF" << "kkkkkkkk.kk";
  QTest::newRow("word at the very end") << "a di" << 4 << "m" << "" << "a dim" << "n.kkk";
  QTest::newRow("word split by typing") << "width" << 2 << " " << "" << "wi dth" << "nn.nnn";
  QTest::newRow("joined by deleting the space") << "wid th" << 4 << "\b" << "" << "width" << "kkkkk";
  QTest::newRow("new line") << "dimif" << 3 << "\n" << "" << "dim\nif" << "kkk.kk";
  QTest::newRow("paste joins at the left") << "di fun" << 2 << "" << "m if" << "dim if fun" << "kkk.kk.nnn";
  QTest::newRow("paste joins at the right") << "nction" << 0 << "" << "fu" << "function" << "kkkkkkkk";
  QTest::newRow("paste of lines") << "x" << 1 << "" << "\nif dim\nwidth" << "x\nif dim\nwidth"
                                  << "n.kk.kkk.kkkkk";
  // A key that changes nothing leaves the keystroke mark; the paste that
  // follows is coloured in full all the same.
  QTest::newRow("paste after a key that changed nothing") << "" << 0 << "\x1b" << "if dim x" << "if dim x"
                                                          << "kk.kkk.n";
}

void TestSyntaxColorField::coloursAfterEdits() {
  QFETCH(QString, initial);
  QFETCH(int, caret);
  QFETCH(QString, typed);
  QFETCH(QString, pasted);
  QFETCH(QString, text);
  QFETCH(QString, mask);

  Field fx;
  SyntaxColorField& f = fx.field;
  f.SetText(initial);
  f.SetSelStart(caret);
  TypeKeys(f, typed);
  if (!pasted.isEmpty()) {
    QApplication::clipboard()->setText(pasted);
    QTest::keySequence(&f, QKeySequence::Paste);
  }
  QCOMPARE(f.Text(), text);
  QCOMPARE(ShownMask(f, kNormal), mask);
}

void TestSyntaxColorField::movedTextIsRecolouredAtBothPlaces_data() {
  QTest::addColumn<QString>("initial");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("to");  // in the text after the removal
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("mask");
  QTest::newRow("lands after the place it left") << "dizzm abc" << 2 << 2 << 7 << "dim abczz" << "kkk.nnnnn";
  QTest::newRow("lands before the place it left") << "abc dizzm" << 6 << 2 << 0 << "zzabc dim" << "nnnnn.kkk";
  QTest::newRow("lands inside a word") << "if wxidth" << 4 << 1 << 0 << "xif width" << "nnn.kkkkk";
}

void TestSyntaxColorField::movedTextIsRecolouredAtBothPlaces() {
  QFETCH(QString, initial);
  QFETCH(int, from);
  QFETCH(int, length);
  QFETCH(int, to);
  QFETCH(QString, text);
  QFETCH(QString, mask);

  Field fx;
  SyntaxColorField& f = fx.field;
  f.SetText(initial);
  // A move within the field is one edit: the text leaves one place and lands
  // at another, and stays selected.
  QTextCursor c(f.document());
  c.beginEditBlock();
  c.setPosition(from);
  c.setPosition(from + length, QTextCursor::KeepAnchor);
  const QString moved = c.selectedText();
  c.removeSelectedText();
  c.setPosition(to);
  c.insertText(moved);
  c.endEditBlock();
  c.setPosition(to);
  c.setPosition(to + length, QTextCursor::KeepAnchor);
  f.setTextCursor(c);
  QCOMPARE(f.Text(), text);
  QCOMPARE(ShownMask(f, kNormal), mask);
}

void TestSyntaxColorField::randomEditsKeepEveryColourRight_data() {
  QTest::addColumn<quint32>("seed");
  QTest::addColumn<bool>("normalIsPlain");
  QTest::newRow("seed 1, own normal colour") << quint32(1) << false;
  QTest::newRow("seed 2, own normal colour") << quint32(2) << false;
  QTest::newRow("seed 3, normal is the text colour") << quint32(3) << true;
}

void TestSyntaxColorField::randomEditsKeepEveryColourRight() {
  QFETCH(quint32, seed);
  QFETCH(bool, normalIsPlain);

  const QColor normal = normalIsPlain ? QColor(0, 0, 0) : kNormal;
  Field fx(normal);
  SyntaxColorField& f = fx.field;
  if (normalIsPlain) QCOMPARE(f.palette().color(QPalette::Text), QColor(0, 0, 0));
  QRandomGenerator rng(seed);
  const QString alphabet = QString::fromUtf8("dimfunctionwidthIFDx2_ {\n\xC3\xA9\xC2\xA0");
  auto randomText = [&](int maxLength) {
    QString s;
    const int n = int(rng.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i) s += alphabet.at(int(rng.bounded(int(alphabet.size()))));
    return s;
  };
  auto randomPosition = [&] { return int(rng.bounded(f.Len() + 1)); };

  for (int step = 0; step < 250; ++step) {
    QString op;
    switch (rng.bounded(9)) {
      case 0:
      case 1: {
        const QString s = randomText(6);
        op = "type " + s;
        f.SetSelStart(randomPosition());
        Type(f, s);
        break;
      }
      case 2: {
        op = "delete";
        f.SetSelStart(randomPosition());
        const int n = int(rng.bounded(4)) + 1;
        for (int i = 0; i < n; ++i) QTest::keyClick(&f, rng.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        break;
      }
      case 3: {
        const QString s = randomText(30);
        op = "paste " + s;
        QApplication::clipboard()->setText(s);
        const int a = randomPosition();
        f.SetSelStart(a);
        f.SetSelLength(int(rng.bounded(3)));
        QTest::keySequence(&f, QKeySequence::Paste);
        break;
      }
      case 4: {
        op = "cut";
        const int a = randomPosition();
        f.SetSelStart(a);
        f.SetSelLength(int(rng.bounded(8)));
        QTest::keySequence(&f, QKeySequence::Cut);
        break;
      }
      case 5:
        op = "undo";
        QTest::keySequence(&f, QKeySequence::Undo);
        break;
      case 6:
        op = "redo";
        QTest::keySequence(&f, QKeySequence::Redo);
        break;
      case 7: {
        const QString s = randomText(60);
        op = "set text " + s;
        f.SetText(s);
        break;
      }
      case 8: {
        op = "select and type over";
        f.SetSelStart(randomPosition());
        f.SetSelLength(int(rng.bounded(6)));
        QTest::keyClicks(&f, QStringLiteral("m"));
        break;
      }
    }
    const QString text = f.Text();
    const QString expected = ReferenceMask(text, kWords);
    const QString shown = ShownMask(f, normal);
    if (shown != expected)
      QFAIL(qPrintable(QStringLiteral("step %1 (%2): text \"%3\"\nshown    %4\nexpected %5")
                           .arg(step)
                           .arg(op, text, shown, expected)));
  }
}

void TestSyntaxColorField::textSetByCodeComesUpColoured() {
  Field fx;
  SyntaxColorField& f = fx.field;
  // A caret far into an earlier text must not limit the colouring of the next.
  f.SetText(QString(500, u'x'));
  f.SetSelStart(400);
  QString text;
  for (int i = 0; i < 3000; ++i) text += QStringLiteral("if (a) { dim b = width; } // %1\n").arg(i);
  f.SetText(text);
  QCOMPARE(ShownMask(f, kNormal), ReferenceMask(text, kWords));
}

namespace {

// The first and last position of what the view shows.
std::pair<int, int> ShownRange(SyntaxColorField& f) {
  const int first = f.cursorForPosition(QPoint(0, 0)).position();
  const int last = f.cursorForPosition(QPoint(f.viewport()->width(), f.viewport()->height())).position();
  return {first, last};
}

// Scrolls the view, paints it and says what it shows.
std::pair<int, int> ScrollAndPaint(SyntaxColorField& f, int value) {
  f.verticalScrollBar()->setValue(value);
  f.viewport()->repaint();
  return ShownRange(f);
}

// count lines of pattern, each with its number.
QString NumberedLines(const QString& pattern, int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += pattern.arg(i) + u'\n';
  return text;
}

bool HasColours(const QTextBlock& block) { return !block.layout()->formats().isEmpty(); }

}  // namespace

void TestSyntaxColorField::linesAreColouredAsTheyAreShown() {
  Field fx;
  SyntaxColorField& f = fx.field;
  const QString text = NumberedLines(QStringLiteral("if (a) { dim b = width; } // %1"), 5000);
  f.SetText(text);
  const QString reference = ReferenceMask(text, kWords);
  // Each place the view goes carries the right colours once painted, read
  // as the lines hold them; the middle of the text, never shown, none.
  const QTextBlock middle = f.document()->findBlockByNumber(2500);
  for (const int where : {0, 4000, f.verticalScrollBar()->maximum()}) {
    const auto [first, last] = ScrollAndPaint(f, where);
    QVERIFY(last > first + 100);
    QCOMPARE(FormatsMask(f, kNormal, first, last), reference.mid(first, last - first));
  }
  QVERIFY(!HasColours(middle));
  // The caret reaches it: it is coloured at once.
  f.SetSelStart(middle.position() + 3);
  QVERIFY(HasColours(middle));
  QCOMPARE(FormatsMask(f, kNormal, middle.position(), middle.position() + middle.length() - 1),
           reference.mid(middle.position(), middle.length() - 1));
  // A line far from anything shown stays without colours after typing.
  QTest::keyClicks(&f, QStringLiteral("x"));
  QVERIFY(!HasColours(f.document()->findBlockByNumber(1200)));
  // Asked for, every line is coloured as shown lines are.
  QCOMPARE(ShownMask(f, kNormal), ReferenceMask(f.Text(), kWords));
}

void TestSyntaxColorField::linesShownAfterAListChangeKeepTheListOfTheText() {
  // A change of the list alone recolours nothing, also among lines shown for
  // the first time after it; the next change of the text recolours each line
  // as it is shown.
  Field fx;
  SyntaxColorField& f = fx.field;
  const QString text = NumberedLines(QStringLiteral("dim x if %1"), 2000);
  f.SetText(text);
  f.viewport()->repaint();
  f.ResetKeywords();
  f.addKeyword(QStringLiteral("x"));
  const auto [first, last] = ScrollAndPaint(f, f.verticalScrollBar()->maximum() / 2);
  QCOMPARE(FormatsMask(f, kNormal, first, last), ReferenceMask(text, kWords).mid(first, last - first));

  f.SetSelStart(f.Len());
  QTest::keyClicks(&f, QStringLiteral(" "));
  for (const int where : {f.verticalScrollBar()->maximum() / 2, 0}) {
    const auto [from, to] = ScrollAndPaint(f, where);
    QCOMPARE(FormatsMask(f, kNormal, from, to), ReferenceMask(f.Text(), {"x"}).mid(from, to - from));
  }
}

void TestSyntaxColorField::longLineIsColouredWhereItIsShown() {
  Field fx;
  SyntaxColorField& f = fx.field;
  QString text;
  while (text.size() < 100'000) text += QStringLiteral("if (a) { dim b = c + 1; } ");
  // What is shown, and the caret's surroundings while it is shown, carry the
  // right colours.
  auto checkShown = [&](const char* where, bool caretShown) {
    f.viewport()->repaint();
    const QString reference = ReferenceMask(f.Text(), kWords);
    const int first = f.cursorForPosition(QPoint(0, 0)).position();
    const int last = f.cursorForPosition(QPoint(f.viewport()->width(), f.viewport()->height())).position();
    QVERIFY2(last > first + 100, where);
    QVERIFY2(ShownMask(f, kNormal, first, last) == reference.mid(first, last - first), where);
    if (!caretShown) return;
    const int from = std::max(f.SelStart() - 300, 0);
    const int to = std::min(f.SelStart() + 300, f.Len());
    QVERIFY2(ShownMask(f, kNormal, from, to) == reference.mid(from, to - from), where);
  };

  f.SetText(text);
  checkShown("top", true);
  f.SetSelStart(f.Len());
  checkShown("caret at the end", true);
  f.verticalScrollBar()->setValue(0);
  f.viewport()->repaint();
  // Typing colours around the caret at once, before anything is painted.
  QTest::keyClicks(&f, QStringLiteral(" dim"));
  const int from = f.Len() - 300;
  QCOMPARE(ShownMask(f, kNormal, from, f.Len()), ReferenceMask(f.Text(), kWords).mid(from));
  checkShown("typed at the end", true);
  f.verticalScrollBar()->setValue(f.verticalScrollBar()->maximum() / 2);
  checkShown("scrolled to the middle", false);
}

void TestSyntaxColorField::longLineKeepsItsColoursThroughItsFirstPaints() {
  // Colours set once a long line is laid out lay all of it out again, so the
  // colours given when the text is set must already cover the whole view.
  Field fx;
  SyntaxColorField& f = fx.field;
  f.resize(900, 700);
  QString text;
  for (int i = 0; text.size() < 60'000; ++i) text += QStringLiteral("\"id%1\":true,\"if\":\"dim%2\",").arg(i).arg(i * 7);
  f.SetText(text);
  const QList<QTextLayout::FormatRange> coloured = f.document()->firstBlock().layout()->formats();
  for (int i = 0; i < 2; ++i) {
    f.viewport()->repaint();
    QApplication::processEvents();
  }
  const QList<QTextLayout::FormatRange> painted = f.document()->firstBlock().layout()->formats();
  QCOMPARE(painted.size(), coloured.size());
  for (qsizetype i = 0; i < painted.size(); ++i) {
    QCOMPARE(painted[i].start, coloured[i].start);
    QCOMPARE(painted[i].length, coloured[i].length);
  }
  const int last = f.cursorForPosition(QPoint(f.viewport()->width(), f.viewport()->height())).position();
  QVERIFY(last > 2100);
  QCOMPARE(ShownMask(f, kNormal, 0, last), ReferenceMask(text, kWords).left(last));
}

namespace {

// Where each line of the text wraps, as "block:start" marks of its laid-out lines.
QStringList LineStarts(const SyntaxColorField& f) {
  QStringList starts;
  for (QTextBlock b = f.document()->firstBlock(); b.isValid(); b = b.next()) {
    const QTextLayout* layout = b.layout();
    for (int i = 0; i < layout->lineCount(); ++i)
      starts += QStringLiteral("%1:%2").arg(b.blockNumber()).arg(layout->lineAt(i).textStart());
  }
  return starts;
}

}  // namespace

void TestSyntaxColorField::typingInALongLineShowsItAsAFreshField_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("keys");  // \b is Backspace

  QString line;
  while (line.size() < 20'000) line += QStringLiteral("if (a) { dim b = c + 1; } ");
  const int n = int(line.size());
  QTest::newRow("start") << line << 0 << "dim ";
  QTest::newRow("middle") << line << n / 2 << "x if";
  QTest::newRow("end") << line << n << " width";
  QTest::newRow("deleting at the end") << line << n << "\b\b\b\b";
  QTest::newRow("split in the middle") << line << n / 2 << "\nif";
  QTest::newRow("two long lines joined") << line + u'\n' + line << n + 1 << "\bd";
  QTest::newRow("short line below a long one") << line + QStringLiteral("\nab") << n + 3 << "c";
}

void TestSyntaxColorField::typingInALongLineShowsItAsAFreshField() {
  QFETCH(QString, text);
  QFETCH(int, caret);
  QFETCH(QString, keys);

  // Keys typed into a long line, each shown by a paint, leave it wrapped,
  // coloured and with its caret where a field given the resulting text at
  // once has them.
  Field typedFx;
  SyntaxColorField& f = typedFx.field;
  f.SetText(text);
  f.SetSelStart(caret);
  TypeKeys(f, keys, [&f] { f.viewport()->repaint(); });
  Field freshFx;
  SyntaxColorField& fresh = freshFx.field;
  fresh.SetText(f.Text());
  fresh.SetSelStart(f.SelStart());
  // The scroll bar the text needs takes its place first.
  QApplication::processEvents();
  fresh.viewport()->repaint();

  QCOMPARE(f.document()->blockCount(), fresh.document()->blockCount());
  QCOMPARE(LineStarts(f), LineStarts(fresh));
  const QTextBlock block = f.textCursor().block();
  const int local = f.SelStart() - block.position();
  const QTextLine line = block.layout()->lineForTextPosition(local);
  const QTextLine freshLine = fresh.textCursor().block().layout()->lineForTextPosition(local);
  QCOMPARE(line.lineNumber(), freshLine.lineNumber());
  QCOMPARE(line.cursorToX(local), freshLine.cursorToX(local));
  const int from = std::max(f.SelStart() - 300, 0);
  const int to = std::min(f.SelStart() + 300, f.Len());
  QCOMPARE(ShownMask(f, kNormal, from, to), ReferenceMask(f.Text(), kWords).mid(from, to - from));
}

void TestSyntaxColorField::keywordListChangeWaitsForTheNextText() {
  Field fx;
  SyntaxColorField& f = fx.field;
  const QString text = QStringLiteral("dim if\nwidth\nx");
  f.SetText(text);
  QCOMPARE(ShownMask(f, kNormal), QStringLiteral("kkk.kk.kkkkk.n"));

  f.ResetKeywords();
  f.addKeyword(QStringLiteral("x"));
  // The list alone recolours nothing...
  QCOMPARE(ShownMask(f, kNormal), QStringLiteral("kkk.kk.kkkkk.n"));
  // ...the next change of the text, even one far away, colours all of it.
  f.SetSelStart(f.Len());
  QTest::keyClicks(&f, QStringLiteral(" "));
  QCOMPARE(ShownMask(f, kNormal), QStringLiteral("nnn.nn.nnnnn.k."));
}

void TestSyntaxColorField::keyMapping_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("code");  // character code of the key text
  QTest::addColumn<bool>("marks");
  QTest::newRow("left") << int(Qt::Key_Left) << 28 << false;
  QTest::newRow("right") << int(Qt::Key_Right) << 29 << false;
  QTest::newRow("up") << int(Qt::Key_Up) << 30 << false;
  QTest::newRow("down") << int(Qt::Key_Down) << 31 << false;
  QTest::newRow("escape") << int(Qt::Key_Escape) << 27 << true;
  QTest::newRow("home") << int(Qt::Key_Home) << 1 << true;
  QTest::newRow("backspace at the start") << int(Qt::Key_Backspace) << 8 << true;
}

void TestSyntaxColorField::keyMapping() {
  QFETCH(int, key);
  QFETCH(int, code);
  QFETCH(bool, marks);
  Field fx;
  SyntaxColorField& f = fx.field;
  QStringList seen;
  f.OnKeyDown = [&](const QString& k) {
    seen << k;
    return false;
  };
  // At the start of an empty text none of these keys changes the text, so
  // nothing clears the mark they leave.
  QTest::keyClick(&f, Qt::Key(key));
  QCOMPARE(seen, QStringList{QString(QChar(char16_t(code)))});
  QCOMPARE(f.changedByKeyDown, marks);
  QCOMPARE(f.Text(), QString());
}

void TestSyntaxColorField::consumedKeyIsNeitherInsertedNorMarked() {
  Field fx;
  SyntaxColorField& f = fx.field;
  f.SetText(QStringLiteral("di"));
  f.SetSelStart(2);
  const QString before = ShownMask(f, kNormal);
  int asked = 0;
  f.OnKeyDown = [&](const QString& k) {
    ++asked;
    return k == QStringLiteral("m");
  };
  QTest::keyClicks(&f, QStringLiteral("m"));
  QCOMPARE(asked, 1);
  QCOMPARE(f.Text(), QStringLiteral("di"));
  QVERIFY(!f.changedByKeyDown);
  QCOMPARE(ShownMask(f, kNormal), before);
  // Other keys go through.
  QTest::keyClicks(&f, QStringLiteral("e"));
  QCOMPARE(f.Text(), QStringLiteral("die"));
}

void TestSyntaxColorField::colouringLeavesSelectionUndoAndOwnerAlone() {
  Field fx;
  SyntaxColorField& f = fx.field;
  f.SetText(QStringLiteral("if x\ndim y width"));
  QTest::keyClicks(&f, QStringLiteral("z"));  // one undo step of the user's
  f.SetSelStart(3);
  f.SetSelLength(5);
  int ownerTold = 0;
  f.OnSelChange = [&] { ++ownerTold; };
  const int last = f.lastSelStart, current = f.currentSelStart;
  const int undoSteps = f.document()->availableUndoSteps();

  f.ResetKeywords();
  f.addKeyword(QStringLiteral("y"));
  f.ColorizeAll();
  f.colorizeArea(6, 3);
  f.colorizeWord(5, 3);
  f.ColorizeFirstPage();
  f.ColorizeSection(0, 2);

  QCOMPARE(f.SelStart(), 3);
  QCOMPARE(f.SelLength(), 5);
  QCOMPARE(ownerTold, 0);
  QCOMPARE(f.lastSelStart, last);
  QCOMPARE(f.currentSelStart, current);
  QCOMPARE(f.document()->availableUndoSteps(), undoSteps);
  QVERIFY(!f.ignore);

  // The field's own selection moves are not reported either.
  f.setSelection(1, 2);
  QCOMPARE(f.SelStart(), 1);
  QCOMPARE(f.SelLength(), 2);
  QCOMPARE(ownerTold, 0);
  QCOMPARE(f.currentSelStart, current);
}

void TestSyntaxColorField::userSelectionMovesAreReported() {
  Field fx;
  SyntaxColorField& f = fx.field;
  f.SetText(QStringLiteral("abc def"));
  f.SetSelStart(0);
  int told = 0;
  f.OnSelChange = [&] { ++told; };
  QTest::keyClick(&f, Qt::Key_Right);
  QCOMPARE(told, 1);
  QCOMPARE(f.currentSelStart, 1);
  QCOMPARE(f.lastSelStart, 0);
  QTest::keyClick(&f, Qt::Key_Right, Qt::ShiftModifier);
  QCOMPARE(told, 2);
  QCOMPARE(f.SelLength(), 1);
  f.SetSelStart(5);  // code other than the field's own
  QCOMPARE(told, 3);
  QCOMPARE(f.lastSelStart, 1);
  QCOMPARE(f.currentSelStart, 5);
  QTest::keyClicks(&f, QStringLiteral("q"));  // typing moves the caret
  QCOMPARE(told, 4);
  QCOMPARE(f.currentSelStart, 6);
}

void TestSyntaxColorField::characterClasses_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("letter");
  QTest::addColumn<bool>("delimiter");
  auto chr = [](int code) { return QString(QChar(char16_t(code))); };
  QTest::newRow("empty") << QString() << false << true;
  QTest::newRow("NUL") << chr(0) << false << true;
  QTest::newRow("slash 47") << chr(47) << false << true;
  QTest::newRow("digit 0") << chr(48) << false << false;
  QTest::newRow("digit 9") << chr(57) << false << false;
  QTest::newRow("colon 58") << chr(58) << false << true;
  QTest::newRow("at 64") << chr(64) << false << true;
  QTest::newRow("A") << chr(65) << true << false;
  QTest::newRow("Z") << chr(90) << true << false;
  QTest::newRow("bracket 91") << chr(91) << false << true;
  QTest::newRow("underscore 95") << chr(95) << false << true;
  QTest::newRow("grave 96") << chr(96) << false << true;
  QTest::newRow("a") << chr(97) << true << false;
  QTest::newRow("z") << chr(122) << true << false;
  QTest::newRow("brace 123") << chr(123) << false << true;
  QTest::newRow("tilde 126") << chr(126) << false << true;
  QTest::newRow("DEL 127") << chr(127) << false << false;
  QTest::newRow("e acute") << chr(233) << false << false;
  QTest::newRow("first character counts") << QStringLiteral("a{") << true << false;
}

void TestSyntaxColorField::characterClasses() {
  QFETCH(QString, text);
  QFETCH(bool, letter);
  QFETCH(bool, delimiter);
  SyntaxColorField f;
  QCOMPARE(f.isLetter(text), letter);
  QCOMPARE(f.isDelimiter(text), delimiter);
}

void TestSyntaxColorField::keywordMatchEqualsTheOneComparison() {
  // The lookup must answer exactly as comparing entry by entry with the one
  // text comparison would, for ASCII lists and for lists that are not.
  const QList<QStringList> lists = {
      {"dim", "If", "function", "{", "<br>", ""},
      {"dim", QString::fromUtf8("\xE2\x84\xAA" "ey"), QString::fromUtf8("stra\xC3\x9F" "e")},
  };
  const QStringList words = {"dim", "DIM", "Dim", "di", "dimm", "if", "IF", "", "{", "<BR>", "key", "KEY",
                             QString::fromUtf8("\xE2\x84\xAA" "ey"), QString::fromUtf8("STRA\xC3\x9F" "E"),
                             "strasse", QString::fromUtf8("d\xC3\xAFm"), "functionfunction"};
  for (const QStringList& list : lists) {
    SyntaxColorField f;
    for (const QString& w : list) f.addKeyword(w);
    for (const QString& word : words) {
      bool expected = false;
      for (const QString& entry : list) expected = expected || platform::TextEquals(entry, word);
      QVERIFY2(f.isKeyword(word) == expected, qPrintable(list.join(',') + " / " + word));
    }
  }
  // The list keeps duplicates and order, and a reset empties it.
  SyntaxColorField f;
  f.addKeyword("a");
  f.addKeyword("a");
  QCOMPARE(f.keyword(), (QStringList{"a", "a"}));
  f.ResetKeywords();
  QVERIFY(f.keyword().isEmpty());
  QVERIFY(!f.isKeyword("a"));
}

namespace {

// The same field with nothing redefined, yet a type of its own: it colours
// word by word through the overridable operations.
class WordByWordField : public SyntaxColorField {};

// A field whose digits are letters and "x2" is a keyword besides its list.
class DigitWordsField : public SyntaxColorField {
 public:
  bool isLetter(const QString& text) const override {
    const int code = platform::Asc(text);
    return SyntaxColorField::isLetter(text) || (code >= 48 && code <= 57);
  }
  bool isKeyword(const QString& word) const override {
    return word == QLatin1String("x2") || SyntaxColorField::isKeyword(word);
  }
};

void Prepare(SyntaxColorField& f, const QStringList& keywords) {
  f.Open();
  f.setNormalTextColor(kNormal);
  for (const QString& w : keywords) f.addKeyword(w);
  f.resize(400, 300);
}

// The reference mask with the field's own comparison of a run and an entry.
QString TextEqualsMask(const QString& text, const QStringList& keywords) {
  QString mask(text.size(), u'.');
  for (qsizetype i = 0; i < text.size();) {
    if (!IsLetter(text.at(i))) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < text.size() && IsLetter(text.at(j))) ++j;
    bool keyword = false;
    for (const QString& k : keywords) keyword = keyword || platform::TextEquals(k, text.mid(i, j - i));
    for (qsizetype p = i; p < j; ++p) mask[p] = keyword ? u'k' : u'n';
    i = j;
  }
  return mask;
}

}  // namespace

void TestSyntaxColorField::scannerAgreesWithWordByWordColouring_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("keywords");
  const QStringList ascii = {"for", "if", "dim"};
  QTest::newRow("letters beyond ASCII next to keywords")
      << QString::fromUtf8("Ã©" "for forÃ© Å¿" "if ifÅ¿ dÃ¯" "m âª" "dim")
      << ascii;
  QTest::newRow("keywords at line and text ends") << "x for\nif\n\nDIM\nfor" << ascii;
  QTest::newRow("one-letter text") << "d" << QStringList{"d"};
  QTest::newRow("keyword alone") << "IF" << ascii;
  // A list with an entry beyond ASCII is compared entry by entry.
  QTest::newRow("list entry beyond ASCII")
      << QString::fromUtf8("sif SIF if Å¿" "if for strasse STRASSE")
      << QStringList{"for", QString::fromUtf8("Å¿" "if"), QString::fromUtf8("straÃ" "e")};
  QTest::newRow("entry longer than the lookup takes")
      << QString(70, u'a') + " if " + QString(70, u'A') << QStringList{"if", QString(70, u'a')};
  QString longLine;
  while (longLine.size() < 10'000) longLine += QStringLiteral("if (a) { for b; } ");
  QTest::newRow("line over the long-line size") << longLine + "for" << ascii;
}

void TestSyntaxColorField::scannerAgreesWithWordByWordColouring() {
  QFETCH(QString, text);
  QFETCH(QStringList, keywords);
  SyntaxColorField own;
  WordByWordField byWord;
  for (SyntaxColorField* f : {&own, static_cast<SyntaxColorField*>(&byWord)}) {
    Prepare(*f, keywords);
    f->SetText(text);
  }
  const QString reference = TextEqualsMask(text, keywords);
  if (text.size() <= 4096) {
    QCOMPARE(ShownMask(own, kNormal), reference);
    QCOMPARE(ShownMask(byWord, kNormal), reference);
    return;
  }
  // Of a long line, the part around the caret: its start, then its end
  // after typing a keyword there.
  QCOMPARE(ShownMask(own, kNormal, 0, 1000), reference.left(1000));
  QCOMPARE(ShownMask(byWord, kNormal, 0, 1000), reference.left(1000));
  for (SyntaxColorField* f : {&own, static_cast<SyntaxColorField*>(&byWord)}) {
    f->SetSelStart(f->Len());
    Type(*f, " if");
  }
  const QString typed = TextEqualsMask(own.Text(), keywords);
  const int from = own.Len() - 1000;
  QCOMPARE(ShownMask(own, kNormal, from, own.Len()), typed.mid(from));
  QCOMPARE(ShownMask(byWord, kNormal, from, byWord.Len()), typed.mid(from));
}

void TestSyntaxColorField::subclassRulesAreStillUsed() {
  DigitWordsField f;
  Prepare(f, {"dim"});
  f.SetText("x2dim dim x2 X2");
  QCOMPARE(ShownMask(f, kNormal), QStringLiteral("nnnnn.kkk.kk.nn"));
}

void TestSyntaxColorField::colorizeOperationsOnRequest() {
  Field fx;
  SyntaxColorField& f = fx.field;
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("dim if width %1\n").arg(i, 86, 10, QChar(u'0'));
  QCOMPARE(text.size(), 60 * 100);
  f.SetText(text);
  f.ResetKeywords();
  f.addKeyword(QStringLiteral("if"));
  const QString old = ReferenceMask(text, kWords);
  const QString fresh = ReferenceMask(text, {"if"});

  // colorizeWord colours exactly the range it is given.
  f.colorizeWord(0, 2);
  QCOMPARE(ShownMask(f, kNormal).left(4), QStringLiteral("nnk."));

  // A section recolours the lines it meets; the first page the lines up to
  // position 2500 and the word crossing it.
  f.ColorizeSection(150, 10);
  QCOMPARE(ShownMask(f, kNormal).mid(100, 100), fresh.mid(100, 100));
  QCOMPARE(ShownMask(f, kNormal).mid(200, 100), old.mid(200, 100));
  f.ColorizeFirstPage();
  QCOMPARE(ShownMask(f, kNormal).left(2600), fresh.left(2600));
  QCOMPARE(ShownMask(f, kNormal).mid(2600), old.mid(2600));
  f.ColorizeAll();
  QCOMPARE(ShownMask(f, kNormal), fresh);

  // An empty text colours nothing and leaves the selection alone.
  f.SetText(QString());
  f.ColorizeAll();
  f.colorizeArea(0, 0);
  QCOMPARE(f.SelStart(), 0);
}

void TestSyntaxColorField::openSetsColoursBeforeTellingTheOwner() {
  SyntaxColorField f;
  f.setKeywordColor(Qt::red);
  QColor seenKeyword, seenNormal, seenComment, seenString;
  f.OnOpen = [&] {
    seenKeyword = f.keywordColor();
    seenNormal = f.normalTextColor();
    seenComment = f.commentColor();
    seenString = f.stringColor();
    f.setKeywordColor(Qt::darkMagenta);  // the owner may choose its own
  };
  f.Open();
  QCOMPARE(seenKeyword, QColor(0, 0, 255));
  QCOMPARE(seenNormal, QColor(0, 0, 0));
  QCOMPARE(seenComment, QColor(127, 0, 0));
  QCOMPARE(seenString, QColor(127, 127, 127));
  QCOMPARE(f.keywordColor(), QColor(Qt::darkMagenta));
}

void TestSyntaxColorField::textKeepsEveryCharacter() {
  SyntaxColorField f;
  const QString text = QString::fromUtf8("a\xC2\xA0" "b\n\tc\xE2\x80\xA8" "d\n\n");
  f.SetText(text);
  QCOMPARE(f.Text(), text);
  QCOMPARE(f.Len(), int(text.size()));
  f.SetSelStart(1);
  f.SetSelLength(4);
  QCOMPARE(f.SelText(), QString::fromUtf8("\xC2\xA0" "b\n\t"));
  f.SetSelText(QStringLiteral("-"));
  QCOMPARE(f.Text(), QString::fromUtf8("a-c\xE2\x80\xA8" "d\n\n"));
  QCOMPARE(f.SelStart(), 2);
  QCOMPARE(f.SelLength(), 0);
}

QTEST_MAIN(TestSyntaxColorField)
#include "tst_syntaxcolorfield.moc"
