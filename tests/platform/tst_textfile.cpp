// Reading and writing whole text files: the encodings, line ends and the
// bytes that must come back unchanged, and what is refused as not text.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "platform/textfile.h"

using platform::LineEnd;
using platform::TextEncoding;
using platform::TextFileFormat;
using platform::TextReadStatus;

// Registering the enums as metatypes lets them be used as QTest data columns and read back with
// QFETCH.
Q_DECLARE_METATYPE(platform::TextEncoding)
Q_DECLARE_METATYPE(platform::LineEnd)

class TestTextFile : public QObject {
  Q_OBJECT

 private slots:
  void decodesAndEncodesBack_data();
  void decodesAndEncodesBack();
  void refusesWhatIsNotText_data();
  void refusesWhatIsNotText();
  void finalLineEnd_data();
  void finalLineEnd();
  void latin1RefusesCharactersItCannotStore();
  void readStatuses();
  void writeReplacesWholeFileAndFollowsLinks();
  void failedWriteLeavesNothingBehind();
};

void TestTextFile::decodesAndEncodesBack_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<TextEncoding>("encoding");
  QTest::addColumn<LineEnd>("lineEnd");
  // Mixed line ends cannot come back from one style; Save writes such a
  // file's own bytes while its text is unchanged.
  QTest::addColumn<bool>("encodesBack");

  // U+00A0 is two bytes in UTF-8 (C2 A0) but one byte in Latin-1 (A0). Rows 221 and 233 check that
  // both encodings map to the same character.
  const QString nbsp = QString(QChar(0x00A0));
  QTest::newRow("utf8 lf") << QByteArray("var a;\nvar b;\n") << "var a;\nvar b;\n" << TextEncoding::Utf8
                           << LineEnd::LF << true;
  // CRLF bytes decode to a bare '\n', and the format records CRLF so that encoding puts "\r\n"
  // back.
  QTest::newRow("utf8 crlf") << QByteArray("a\r\nb\r\n") << "a\nb\n" << TextEncoding::Utf8 << LineEnd::CRLF
                             << true;
  QTest::newRow("utf8 cr") << QByteArray("a\rb\r") << "a\nb\n" << TextEncoding::Utf8 << LineEnd::CR << true;
  QTest::newRow("utf8 no-break space") << QByteArray("a\xC2\xA0" "b\n") << "a" + nbsp + "b\n"
                                       << TextEncoding::Utf8 << LineEnd::LF << true;
  // The byte order mark is not part of the decoded text. The format keeps it as Utf8Bom, so
  // encoding writes it again.
  QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBFh\xC3\xA9\n") << QString::fromUtf8("h\xC3\xA9\n")
                            << TextEncoding::Utf8Bom << LineEnd::LF << true;
  // Only the first mark is consumed. The second one stays in the text as the character U+FEFF,
  // which lets the bytes come back unchanged.
  QTest::newRow("utf8 two boms") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + "x"
                                 << TextEncoding::Utf8Bom << LineEnd::LF << true;
  // The explicit length 10 is needed because the UTF-16 bytes contain NULs, and building from a
  // plain char pointer would stop at the first one. CRLF is detected inside UTF-16 as well.
  QTest::newRow("utf16le bom crlf") << QByteArray("\xFF\xFEh\0i\0\r\0\n\0", 10) << "hi\n"
                                    << TextEncoding::Utf16LE << LineEnd::CRLF << true;
  QTest::newRow("utf16be bom") << QByteArray("\xFE\xFF\0h\0\xE9\0\n", 8) << QString::fromUtf8("h\xC3\xA9\n")
                               << TextEncoding::Utf16BE << LineEnd::LF << true;
  QTest::newRow("latin1") << QByteArray("caf\xE9\n") << QString::fromUtf8("caf\xC3\xA9\n")
                          << TextEncoding::Latin1 << LineEnd::LF << true;
  QTest::newRow("latin1 no-break space crlf") << QByteArray("a\xA0" "b\r\n") << "a" + nbsp + "b\n"
                                              << TextEncoding::Latin1 << LineEnd::CRLF << true;
  // Bytes that are not valid UTF-8 decode as Latin-1, one character per byte, so encoding them
  // back gives the same bytes. Rows 237 to 241 require the same.
  QTest::newRow("overlong utf8 is latin1") << QByteArray("\xC0\xAF") << QString::fromLatin1("\xC0\xAF")
                                           << TextEncoding::Latin1 << LineEnd::LF << true;
  QTest::newRow("cut utf8 at end is latin1") << QByteArray("ab\xE2\x82") << QString::fromLatin1("ab\xE2\x82")
                                             << TextEncoding::Latin1 << LineEnd::LF << true;
  QTest::newRow("encoded surrogate is latin1") << QByteArray("\xED\xA0\x80") << QString::fromLatin1("\xED\xA0\x80")
                                               << TextEncoding::Latin1 << LineEnd::LF << true;
  // Even after a UTF-8 byte order mark, invalid bytes make the whole file Latin-1, and the mark's
  // three bytes become ordinary characters of the text.
  QTest::newRow("bom then invalid utf8 is latin1")
      << QByteArray("\xEF\xBB\xBF\xFF") << QString::fromLatin1("\xEF\xBB\xBF\xFF") << TextEncoding::Latin1
      << LineEnd::LF << true;
  QTest::newRow("no final line end") << QByteArray("a\nb") << "a\nb" << TextEncoding::Utf8 << LineEnd::LF << true;
  // Empty input still decodes successfully and reports UTF-8 with LF.
  QTest::newRow("empty") << QByteArray() << "" << TextEncoding::Utf8 << LineEnd::LF << true;
  // U+2028 is not a line end: it stays in the text, and the file keeps the LF style.
  QTest::newRow("line separator kept") << QByteArray("a\xE2\x80\xA8" "b\n") << "a" + QString(QChar(0x2028)) + "b\n"
                                       << TextEncoding::Utf8 << LineEnd::LF << true;
  // With mixed line ends the style comes from the first one seen, CRLF here, and every ending
  // still decodes to '\n'.
  QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\r\n") << "a\nb\nc\n" << TextEncoding::Utf8
                                   << LineEnd::CRLF << false;
  // Here CR comes first, so the style is CR, yet the CRLF in the middle still decodes to a single
  // '\n'.
  QTest::newRow("mixed, cr first") << QByteArray("a\rb\r\nc\r") << "a\nb\nc\n" << TextEncoding::Utf8 << LineEnd::CR
                                   << false;
  // In an LF file, the CR before the final LF stays in the decoded text.
  QTest::newRow("lf file with one crlf at the end") << QByteArray("a\nb\nc\r\n") << "a\nb\nc\r\n" << TextEncoding::Utf8
                                                    << LineEnd::LF << false;
  // In a CRLF file, a lone CR stays in the decoded text as a CR.
  QTest::newRow("crlf file with a lone cr") << QByteArray("a\r\nb\rc\r\n") << "a\nb\rc\n" << TextEncoding::Utf8
                                            << LineEnd::CRLF << false;
  QTest::newRow("paragraph separator between lf lines")
      << QByteArray("a\n\xE2\x80\xA9" "b\n") << "a\n" + QString(QChar(0x2029)) + "b\n" << TextEncoding::Utf8
      << LineEnd::LF << false;
  QTest::newRow("latin1 crlf only") << QByteArray("\xE9\r\n\xE8\r\n") << QString::fromUtf8("\xC3\xA9\n\xC3\xA8\n")
                                    << TextEncoding::Latin1 << LineEnd::CRLF << true;
}

void TestTextFile::decodesAndEncodesBack() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QFETCH(TextEncoding, encoding);
  QFETCH(LineEnd, lineEnd);
  QFETCH(bool, encodesBack);

  QString decoded;
  TextFileFormat format;
  QVERIFY(platform::DecodeText(bytes, &decoded, &format));
  QCOMPARE(decoded, text);
  QCOMPARE(format.encoding, encoding);
  QCOMPARE(format.lineEnd, lineEnd);

  QByteArray again;
  QVERIFY(platform::EncodeText(decoded, format, &again));
  // Only rows marked encodesBack must give identical bytes here. For the mixed rows this plain
  // re-encoding is not checked at this point.
  if (encodesBack) QCOMPARE(again, bytes);

  // As the editor reads it, every line break a line end: the reading says
  // whether the text gives the bytes back, without encoding it again.
  QString lines;
  TextFileFormat linesFormat;
  QList<platform::LineBreak> breaks;
  // saysBack starts as the opposite of the expected answer, so the check at 289 fails if
  // DecodeText leaves it unset.
  bool saysBack = !encodesBack;
  QVERIFY(platform::DecodeText(bytes, &lines, &linesFormat, &breaks, &saysBack));
  // Decoding with the extra outputs must report the same format as the plain decode.
  QVERIFY(linesFormat == format);
  QCOMPARE(saysBack, encodesBack);
  // The decode must record one LineBreak for each '\n' in the decoded text.
  QCOMPARE(breaks.size(), lines.count(u'\n'));
  QVERIFY(platform::EncodeText(lines, linesFormat, &again));
  // For the rows marked false, re-encoding must actually differ from the original bytes, which is
  // what saysBack predicted without encoding.
  QCOMPARE(again == bytes, encodesBack);
}

void TestTextFile::refusesWhatIsNotText_data() {
  QTest::addColumn<QByteArray>("bytes");
  // The explicit length 7 keeps the embedded NUL, which alone is enough for the bytes to be
  // refused as text.
  QTest::newRow("nul byte") << QByteArray("abc\0def", 7);
  // UTF-16 without a byte order mark is refused, because its NUL bytes count as not text.
  QTest::newRow("utf16 without bom") << QByteArray("a\0b\0", 4);
  // After a UTF-16 mark, an odd number of bytes cannot be made of whole 16-bit units.
  QTest::newRow("utf16 bom, odd length") << QByteArray("\xFF\xFE" "a\0b", 5);
  // A byte order mark does not make the character U+0000 acceptable.
  QTest::newRow("utf16 holding U+0000") << QByteArray("\xFF\xFE" "a\0\0\0", 6);
  QTest::newRow("png header") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
}

void TestTextFile::refusesWhatIsNotText() {
  QFETCH(QByteArray, bytes);
  // The text is set beforehand so that the check at 309 can prove a refused decode leaves its
  // output untouched.
  QString text = QStringLiteral("untouched");
  TextFileFormat format;
  QVERIFY(!platform::DecodeText(bytes, &text, &format));
  QCOMPARE(text, QStringLiteral("untouched"));
}

void TestTextFile::finalLineEnd_data() {
  QTest::addColumn<QByteArray>("read");
  QTest::addColumn<QString>("edited");
  QTest::addColumn<QByteArray>("written");
  // The edited text already ends with a line end, so none is added after it.
  QTest::newRow("ends with one: never a second") << QByteArray("a\n") << "a\nb\n" << QByteArray("a\nb\n");
  // The file was read ending in a line end, so one is added back when an edit removed it: "ab" is
  // written as "ab\n".
  QTest::newRow("ends with one: given back when deleted") << QByteArray("a\n") << "ab" << QByteArray("ab\n");
  QTest::newRow("file without one keeps it so") << QByteArray("a") << "ab" << QByteArray("ab");
  // An empty file takes the default format, which adds a final line end to the text written.
  QTest::newRow("empty file gets one") << QByteArray() << "x" << QByteArray("x\n");
  // Empty text is written as zero bytes, never as a lone line end.
  QTest::newRow("empty text stays empty") << QByteArray("a\n") << "" << QByteArray();
  // The added line end follows the file's style: "a\nb" becomes "a\r\nb\r\n".
  QTest::newRow("crlf style") << QByteArray("a\r\n") << "a\nb" << QByteArray("a\r\nb\r\n");
  QTest::newRow("cr style") << QByteArray("a\r") << "a\nb" << QByteArray("a\rb\r");
}

void TestTextFile::finalLineEnd() {
  QFETCH(QByteArray, read);
  QFETCH(QString, edited);
  QFETCH(QByteArray, written);
  QString text;
  TextFileFormat format;
  QVERIFY(platform::DecodeText(read, &text, &format));
  QByteArray out;
  QVERIFY(platform::EncodeText(edited, format, &out));
  QCOMPARE(out, written);
}

void TestTextFile::latin1RefusesCharactersItCannotStore() {
  TextFileFormat format;
  format.encoding = TextEncoding::Latin1;
  QByteArray out("unchanged");
  // Latin-1 cannot hold the euro sign, so encoding fails and the output buffer keeps its old
  // contents.
  QVERIFY(!platform::EncodeText(QString::fromUtf8("price: \xE2\x82\xAC"), format, &out));
  QCOMPARE(out, QByteArray("unchanged"));
  QVERIFY(platform::EncodeText(QString::fromUtf8("caf\xC3\xA9"), format, &out));
  // The default-constructed format also adds a final line end, so "café" becomes four bytes
  // followed by '\n'.
  QCOMPARE(out, QByteArray("caf\xE9\n"));
}

void TestTextFile::readStatuses() {
  QTemporaryDir dir;
  // A failing QVERIFY inside the lambda only returns from the lambda. The test then goes on and
  // fails at a later check instead.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write("ok.txt", "one\r\ntwo\r\n");
  // The literal is split after "\x7F" because a hex escape would otherwise swallow the hex digits
  // 'E' and 'F'. The length 6 keeps the trailing NULs.
  write("binary.bin", QByteArray("\x7F" "ELF\0\0", 6));

  platform::TextFileContent ok = platform::ReadTextFile(dir.filePath("ok.txt"));
  QCOMPARE(ok.status, TextReadStatus::Ok);
  QCOMPARE(ok.text, QStringLiteral("one\ntwo\n"));
  // The raw bytes are returned unchanged alongside the text, whose CRLF endings are turned into
  // '\n'.
  QCOMPARE(ok.bytes, QByteArray("one\r\ntwo\r\n"));
  QCOMPARE(ok.format.lineEnd, LineEnd::CRLF);

  QCOMPARE(platform::ReadTextFile(dir.filePath("binary.bin")).status, TextReadStatus::NotText);
  QCOMPARE(platform::ReadTextFile(dir.filePath("missing.txt")).status, TextReadStatus::Unreadable);
  // A folder path counts as Unreadable, not as NotText.
  QCOMPARE(platform::ReadTextFile(dir.path()).status, TextReadStatus::Unreadable);

  // A FIFO would block a reader forever; it is not read at all.
  const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
  // mkfifo returns 0 on success. Opening a FIFO for reading would wait until a writer appears.
  QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
  QCOMPARE(platform::ReadTextFile(dir.filePath("pipe")).status, TextReadStatus::Unreadable);

  // A sparse file just over the limit costs no disk and is not read.
  {
    QFile big(dir.filePath("big.js"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Resizing extends the file to one byte over the limit without writing any data. The file must
    // then be refused as TooLarge with no bytes returned.
    QVERIFY(big.resize(platform::kMaxTextFileBytes + 1));
  }
  const platform::TextFileContent big = platform::ReadTextFile(dir.filePath("big.js"));
  QCOMPARE(big.status, TextReadStatus::TooLarge);
  QVERIFY(big.bytes.isEmpty());
}

void TestTextFile::writeReplacesWholeFileAndFollowsLinks() {
  QTemporaryDir dir;
  const QString target = dir.filePath("target.txt");
  {
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The old contents are longer than the new ones, so any leftover tail would show if the file
    // were not truncated.
    f.write("a much longer old content\n");
  }
  QVERIFY(QFile::link(target, dir.filePath("link.txt")));
  // Writing through the link must change the target file's contents while leaving the link itself
  // a link.
  QVERIFY(platform::WriteWholeFile(dir.filePath("link.txt"), "new\n"));
  QFile f(target);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("new\n"));
  // The link is still a link.
  QVERIFY(QFileInfo(dir.filePath("link.txt")).isSymLink());

  // WholeFileTarget names the file a write really lands in, before writing:
  // through a chain of links, also to a file that does not exist yet; a
  // loop is written over in place.
  QVERIFY(QFile::link(dir.filePath("link.txt"), dir.filePath("chain.txt")));
  // ghost.txt points into sub/, which does not exist yet; WholeFileTarget must still name that
  // path.
  QVERIFY(QFile::link(dir.filePath("sub/ghost.txt"), dir.filePath("ghost.txt")));
  // loop.txt links to itself, and WholeFileTarget must return the link's own path instead of
  // looping.
  QVERIFY(QFile::link(dir.filePath("loop.txt"), dir.filePath("loop.txt")));
  QCOMPARE(platform::WholeFileTarget(dir.filePath("target.txt")), target);
  QCOMPARE(platform::WholeFileTarget(dir.filePath("chain.txt")), target);
  QCOMPARE(platform::WholeFileTarget(dir.filePath("ghost.txt")), dir.filePath("sub/ghost.txt"));
  QCOMPARE(platform::WholeFileTarget(dir.filePath("loop.txt")), dir.filePath("loop.txt"));
  // A relative link counts from the link's own folder.
  QVERIFY(QFile::link("../outside.txt", dir.filePath("sub-link.txt")));
  // The relative target "../outside.txt" resolves against the link's folder, and absoluteFilePath
  // removes the "..".
  QCOMPARE(platform::WholeFileTarget(dir.filePath("sub-link.txt")),
           QFileInfo(dir.path() + "/../outside.txt").absoluteFilePath());
  // sub/ is created only now, so the write through ghost.txt at 414 lands in sub/ghost.txt as a
  // regular file.
  QDir(dir.path()).mkdir("sub");
  QVERIFY(platform::WriteWholeFile(dir.filePath("ghost.txt"), "boo\n"));
  QVERIFY(QFileInfo(dir.filePath("sub/ghost.txt")).isFile());
}

void TestTextFile::failedWriteLeavesNothingBehind() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir("folder"));
  // A folder cannot be replaced by a file, and a missing folder gets no file.
  QVERIFY(!platform::WriteWholeFile(dir.filePath("folder"), "x"));
  QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
  QVERIFY(!platform::WriteWholeFile(dir.filePath("missing/file.txt"), "x"));
  // Only "folder" may remain. QDir::Hidden makes the listing include any hidden temporary a failed
  // write might have left.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"folder"});
}

QTEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
