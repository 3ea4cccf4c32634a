// The text helpers: 1-based positions, the one comparison that ignores
// letter case, fields, extensions and character codes.
#include <QtTest>
#include <algorithm>

#include "platform/text.h"

using namespace platform;

// Data-driven test: QtTest runs each slot without the _data suffix once for each row that its
// _data slot adds, and QFETCH reads that row's columns by name and type.
class TestText : public QObject {
  Q_OBJECT

 private slots:
  void mid_data();
  void mid();
  void inStr_data();
  void inStr();
  void fields_data();
  void fields();
  void extension_data();
  void extension();
  void characterCodes_data();
  void characterCodes();
  void val_data();
  void val();
  void replaceIgnoresCase();
  void namesSortIgnoringCaseThenByBytes();
};

void TestText::mid_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("length");
  QTest::addColumn<QString>("expected");
  // Positions count from 1, so start 1 with length 1 is the first character. Row 37 shows that a
  // length of -1 takes everything to the end.
  QTest::newRow("first character") << "abcdef" << 1 << 1 << "a";
  QTest::newRow("to the end") << "abcdef" << 3 << -1 << "cdef";
  // Start 5 of "abcdef" is 'e', and a length of 10 runs past the end. The result is cut down to
  // "ef" instead of failing.
  QTest::newRow("length past the end") << "abcdef" << 5 << 10 << "ef";
  QTest::newRow("last character") << "abcdef" << 6 << 1 << "f";
  // The text has 6 characters, so start 7 is one past the last, which gives the empty text rather
  // than an error.
  QTest::newRow("start past the end") << "abcdef" << 7 << 1 << "";
  QTest::newRow("length 0") << "abcdef" << 2 << 0 << "";
  QTest::newRow("empty text") << "" << 1 << 3 << "";
}

void TestText::mid() {
  QFETCH(QString, text);
  QFETCH(int, start);
  QFETCH(int, length);
  QFETCH(QString, expected);
  QCOMPARE(Mid(text, start, length), expected);
}

void TestText::inStr_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("find");
  QTest::addColumn<int>("expected");
  // InStr returns a 1-based position and uses 0 for "not found", so a match at the first character
  // gives 1.
  QTest::newRow("at the start") << 1 << "function" << "fun" << 1;
  QTest::newRow("inside") << 1 << "a.b.c" << "." << 2;
  // Starting at 3 in "a.b.c" skips the dot at 2 and finds the one at 4. Row 61 shows that the
  // start position itself is searched.
  QTest::newRow("from a later start") << 3 << "a.b.c" << "." << 4;
  QTest::newRow("start on the match") << 4 << "a.b.c" << "." << 4;
  QTest::newRow("last character") << 1 << "abc" << "c" << 3;
  // "WORLD" is found where "World" begins, at 7, so the search ignores letter case.
  QTest::newRow("letter case ignored") << 1 << "Hello World" << "WORLD" << 7;
  QTest::newRow("absent") << 1 << "abc" << "x" << 0;
  QTest::newRow("start past the end") << 5 << "abc" << "c" << 0;
  // An empty search string counts as not found (0), not as a match at the start.
  QTest::newRow("empty search") << 1 << "abc" << "" << 0;
  QTest::newRow("empty text") << 1 << "" << "a" << 0;
}

void TestText::inStr() {
  QFETCH(int, start);
  QFETCH(QString, text);
  QFETCH(QString, find);
  QFETCH(int, expected);
  QCOMPARE(InStr(start, text, find), expected);
  // The two-argument form is checked only on rows that start at 1, because it must agree with a
  // search from position 1.
  if (start == 1) QCOMPARE(InStr(text, find), expected);
}

void TestText::fields_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("separator");
  QTest::addColumn<int>("count");
  QTest::addColumn<QStringList>("fields");  // fields 1 to count
  // Fields are not trimmed, so the trailing space stays in the third field, "3 ".
  QTest::newRow("version text") << "2.1.3 " << "." << 3 << QStringList{"2", "1", "3 "};
  // "a,,b," holds three separators and so four fields. The empty ones are counted and returned as
  // empty text.
  QTest::newRow("empty fields kept") << "a,,b," << "," << 4 << QStringList{"a", "", "b", ""};
  QTest::newRow("no separator in the text") << "abc" << "," << 1 << QStringList{"abc"};
  // "aXYbxyc" splits into three fields on "xy", so the separator also matches "XY" regardless of
  // case.
  QTest::newRow("separator of several characters") << "aXYbxyc" << "xy" << 3 << QStringList{"a", "b", "c"};
}

void TestText::fields() {
  QFETCH(QString, text);
  QFETCH(QString, separator);
  QFETCH(int, count);
  QFETCH(QStringList, fields);
  QCOMPARE(CountFields(text, separator), count);
  // Field numbers are 1-based; n - 1 turns one into an index of the expected list.
  for (int n = 1; n <= count; ++n) QCOMPARE(NthField(text, separator, n), fields.at(n - 1));
  // Outside the fields: the empty text.
  QCOMPARE(NthField(text, separator, 0), QString());
  // count + 1 is the first number past the last field, and it must give the empty text just as
  // field 0 does.
  QCOMPARE(NthField(text, separator, count + 1), QString());
}

void TestText::extension_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("plain") << "index.html" << "html";
  QTest::newRow("last field only") << "archive.tar.gz" << "gz";
  // A name without a dot is a single field, and its last field is the whole name.
  QTest::newRow("no dot: the name itself") << "gif" << "gif";
  QTest::newRow("ending in a dot") << "odd." << "";
  // The leading dot is treated as an ordinary separator, so ".hidden" gives "hidden".
  QTest::newRow("hidden file") << ".hidden" << "hidden";
  QTest::newRow("empty") << "" << "";
}

void TestText::extension() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(Extension(name), expected);
}

void TestText::characterCodes_data() {
  QTest::addColumn<int>("code");
  QTest::newRow("carriage return") << 13;
  QTest::newRow("letter") << int('A');
  QTest::newRow("no-break space") << 0xA0;
  // 0x1F600 does not fit in one UTF-16 unit, so QString holds it as a surrogate pair. Chr must
  // build that pair and Asc must join it back into one code.
  QTest::newRow("beyond 16 bits") << 0x1F600;
}

void TestText::characterCodes() {
  QFETCH(int, code);
  const QString c = Chr(code);
  QCOMPARE(Asc(c), code);
  // toUcs4 must yield exactly one code point, which shows that Chr produced one character and not
  // two separate halves.
  QCOMPARE(c.toUcs4(), QList<uint>{uint(code)});
  // Asc looks only at the first character, so text that follows does not change the code.
  QCOMPARE(Asc(c + QStringLiteral("tail")), code);
  QCOMPARE(Asc(QString()), 0);
}

void TestText::val_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("expected");
  QTest::newRow("integer") << "42" << 42.0;
  // Parsing stops at the first character that cannot continue a number, so "12abc" gives 12 and
  // not 0.
  QTest::newRow("leading number only") << "12abc" << 12.0;
  QTest::newRow("decimal point") << " 3.25 " << 3.25;
  QTest::newRow("negative") << "-7" << -7.0;
  QTest::newRow("no number") << "abc" << 0.0;
  QTest::newRow("empty") << "" << 0.0;
}

void TestText::val() {
  QFETCH(QString, text);
  QFETCH(double, expected);
  QCOMPARE(Val(text), expected);
}

void TestText::replaceIgnoresCase() {
  // Replace changes only the first match. Because matching ignores case, "One" is that first
  // match.
  QCOMPARE(Replace(QStringLiteral("One one ONE"), QStringLiteral("one"), QStringLiteral("x")),
           QStringLiteral("x one ONE"));
  QCOMPARE(ReplaceAll(QStringLiteral("One one ONE"), QStringLiteral("one"), QStringLiteral("x")),
           QStringLiteral("x x x"));
  QCOMPARE(Replace(QStringLiteral("abc"), QStringLiteral("z"), QStringLiteral("x")), QStringLiteral("abc"));
  // An empty search string leaves the text unchanged rather than inserting the replacement between
  // characters.
  QCOMPARE(ReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
  QVERIFY(TextEquals(QStringLiteral("Root Folder"), QStringLiteral("root folder")));
  // TextEquals ignores letter case but not a trailing space.
  QVERIFY(!TextEquals(QStringLiteral("a"), QStringLiteral("a ")));
}

void TestText::namesSortIgnoringCaseThenByBytes() {
  QStringList names{"b.js", "Default.png", "a.html", "B.js", "icon.png", "Images"};
  std::sort(names.begin(), names.end(), NameLess);
  // The sort compares case-insensitively first, so "B.js" and "b.js" stay together and come before
  // "Default.png". The tie is broken by bytes, and 'B' (0x42) comes before 'b' (0x62). "icon.png"
  // comes before "Images" because c < m once case is ignored; a pure byte order would put "Images"
  // first, since 'I' (0x49) < 'i' (0x69).
  QCOMPARE(names, (QStringList{"a.html", "B.js", "b.js", "Default.png", "icon.png", "Images"}));
}

QTEST_MAIN(TestText)
#include "tst_text.moc"
