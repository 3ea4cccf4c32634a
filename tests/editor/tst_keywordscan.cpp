// The words of a line and the keyword lookup, without any window: each text
// of the table is scanned and every character's part compared with a mask
// (k a keyword's letter, n another word's letter, . between words).
#include <QStringList>
#include <QtTest>

#include "editor/keywordscan.h"

namespace {

struct Word {
  int start, length;
  bool keyword;
};

QList<Word> Scan(const KeywordIndex& index, const QString& text, int from, int to) {
  QList<Word> words;
  index.Scan(text, from, to, [&](int start, int length, bool keyword) { words.append({start, length, keyword}); });
  return words;
}

KeywordIndex IndexOf(const QStringList& keywords) {
  KeywordIndex index;
  for (const QString& k : keywords) index.Add(k);
  return index;
}

}  // namespace

class KeywordScanTest : public QObject {
  Q_OBJECT
 private slots:
  void scan_data();
  void scan();
  void contains_data();
  void contains();
  void listChangesAreSeen();
};

void KeywordScanTest::scan_data() {
  QTest::addColumn<QStringList>("keywords");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");  // -1: the whole text
  QTest::addColumn<QString>("mask");

  const QStringList basic = {"dim", "if", "function"};
  QTest::newRow("empty text") << basic << "" << 0 << -1 << "";
  QTest::newRow("no keywords") << QStringList() << "dim x" << 0 << -1 << "nnn.n";
  QTest::newRow("words and gaps") << basic << "dim x = if(y)" << 0 << -1 << "kkk.n...kk.n.";
  QTest::newRow("letter case ignored") << basic << "DIM Dim dIm FUNCTION" << 0 << -1 << "kkk.kkk.kkk.kkkkkkkk";
  QTest::newRow("keyword inside a longer word") << basic << "dimmer ifs" << 0 << -1 << "nnnnnn.nnn";
  QTest::newRow("digits and underscores split words") << basic << "if1dim_x" << 0 << -1 << "kk.kkk.n";
  // Letters beyond ASCII are not word letters: they split a word.
  QTest::newRow("accented letters") << QStringList{"gr", "e", "na"} << QStringLiteral("größe naïve") << 0 << -1
                                    << "kk..k.kk.nn";
  QTest::newRow("non-Latin script") << basic << QStringLiteral("если if 函数") << 0 << -1 << ".....kk...";
  QTest::newRow("astral characters") << basic << QStringLiteral("if\U0001F600if") << 0 << -1 << "kk..kk";
  QTest::newRow("long s is no letter") << QStringList{"set"} << QStringLiteral("ſet set") << 0 << -1 << ".nn.kkk";
  // Line ends of every kind are between words.
  QTest::newRow("line ends") << QStringList{"if", "else", "dim"} << QStringLiteral("if\nthen\r\nelse\u2029dim") << 0
                             << -1 << "kk.nnnn..kkkk.kkk";
  QTest::newRow("keywords with other characters never match")
      << QStringList{"{", "<br>", "/*", "br"} << "{ <br> /* br" << 0 << -1 << "...kk.....kk";
  // A list with a letter beyond ASCII is compared entry by entry.
  QTest::newRow("list beyond ASCII") << QStringList{QStringLiteral("größe"), "if"} << QStringLiteral("if größe IF")
                                     << 0 << -1 << "kk.nn..n.kk";
  const QString longest(64, u'a'), tooLong(65, u'b');
  QTest::newRow("keyword of 64 letters") << QStringList{longest, "if"} << longest + " if " + longest.left(63) << 0
                                         << -1 << QString(64, u'k') + ".kk." + QString(63, u'n');
  QTest::newRow("keyword of 65 letters") << QStringList{tooLong, "if"} << tooLong + " if " + tooLong.left(64) << 0
                                         << -1 << QString(65, u'k') + ".kk." + QString(64, u'n');
  QTest::newRow("long line") << basic << QStringLiteral("dim x = if(y) ").repeated(20000) << 0 << -1
                             << QStringLiteral("kkk.n...kk.n..").repeated(20000);
  QTest::newRow("long word") << basic << QString(100000, u'x') + " if" << 0 << -1 << QString(100000, u'n') + ".kk";
  // Part of a line: the words that start in it, each to its end.
  QTest::newRow("part, word runs past the end") << basic << "alpha beta gamma" << 6 << 7 << "......nnnn......";
  QTest::newRow("part, from inside a word") << basic << "alpha function if" << 8 << 16 << "........nnnnnn.kk";
  QTest::newRow("part past the text") << basic << "if" << 0 << 50 << "kk";
  QTest::newRow("empty part") << basic << "if dim" << 3 << 3 << "......";
}

void KeywordScanTest::scan() {
  QFETCH(QStringList, keywords);
  QFETCH(QString, text);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, mask);
  QCOMPARE(mask.size(), text.size());
  const KeywordIndex index = IndexOf(keywords);
  QString shown(text.size(), u'.');
  int end = 0;
  for (const Word& w : Scan(index, text, from, to < 0 ? int(text.size()) : to)) {
    // Words come in order, apart, inside the text, one per run of letters.
    QVERIFY2(w.start >= end && w.length > 0 && w.start + w.length <= text.size(),
             qPrintable(QStringLiteral("word at %1+%2").arg(w.start).arg(w.length)));
    end = w.start + w.length + 1;
    shown.replace(w.start, w.length, QString(w.length, w.keyword ? u'k' : u'n'));
    QCOMPARE(w.keyword, index.Contains(QStringView(text).mid(w.start, w.length)));
  }
  QCOMPARE(shown, mask);
}

void KeywordScanTest::contains_data() {
  QTest::addColumn<QStringList>("keywords");
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("expected");
  const QStringList ascii = {"Function", "if", "<br>"};
  QTest::newRow("same letters") << ascii << "Function" << true;
  QTest::newRow("other case") << ascii << "fUNCTION" << true;
  QTest::newRow("not listed") << ascii << "dim" << false;
  QTest::newRow("prefix") << ascii << "func" << false;
  QTest::newRow("longer than any entry") << ascii << "functions" << false;
  QTest::newRow("with other characters") << ascii << "<BR>" << true;
  QTest::newRow("empty word") << ascii << "" << false;
  QTest::newRow("empty entry") << QStringList{""} << "" << true;
  // Beyond ASCII the program's ignoring-case comparison decides: it folds
  // the long s to s and the Kelvin sign to k, whichever way the list is held.
  QTest::newRow("long s, ASCII list") << QStringList{"set"} << QStringLiteral("ſet") << true;
  QTest::newRow("Kelvin sign, ASCII list") << QStringList{"kelvin"} << QStringLiteral("\u212Aelvin") << true;
  QTest::newRow("umlaut, ASCII list") << QStringList{"grosse"} << QStringLiteral("größe") << false;
  QTest::newRow("list beyond ASCII, other case") << QStringList{QStringLiteral("größe")} << QStringLiteral("GRÖSSE")
                                                 << false;
  QTest::newRow("list beyond ASCII, same word") << QStringList{QStringLiteral("Größe")} << QStringLiteral("gRÖßE")
                                                << true;
  QTest::newRow("list beyond ASCII, ASCII word") << QStringList{QStringLiteral("é"), "if"} << "IF" << true;
  QTest::newRow("entry of 65 letters") << QStringList{QString(65, u'a')} << QString(65, u'A') << true;
}

void KeywordScanTest::contains() {
  QFETCH(QStringList, keywords);
  QFETCH(QString, word);
  QFETCH(bool, expected);
  QCOMPARE(IndexOf(keywords).Contains(word), expected);
}

void KeywordScanTest::listChangesAreSeen() {
  KeywordIndex index;
  QVERIFY(!index.Contains(u"if"));
  index.Add("IF");
  QVERIFY(index.Contains(u"if"));
  QCOMPARE(Scan(index, "if x", 0, 4).size(), 2);
  QVERIFY(Scan(index, "if x", 0, 4).at(0).keyword);
  // From an ASCII list to one beyond it and back.
  index.Add(QStringLiteral("größe"));
  QVERIFY(index.Contains(QStringLiteral("GRÖßE")));
  QVERIFY(index.Contains(u"If"));
  index.Clear();
  QVERIFY(!index.Contains(u"if"));
  QVERIFY(!Scan(index, "if", 0, 2).at(0).keyword);
  index.Add("x");
  QCOMPARE(index.Words(), QStringList{"x"});
  QVERIFY(Scan(index, "if x", 0, 4).at(1).keyword);
}

QTEST_GUILESS_MAIN(KeywordScanTest)
#include "tst_keywordscan.moc"
