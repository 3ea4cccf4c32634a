// Fuzzes the keyword colouring's word scanner and keyword lookup. The first
// two bytes pick the part of the line to scan; the rest is the keyword list
// (one a line) and the line, split at the first 0xFF byte. The bytes 0x01 to
// 0x03 stand for the long s, the Kelvin sign and the paragraph separator, so
// that short inputs reach the letters that case folding treats specially.
//
// Checked against a plain reference: the words reported are exactly the runs
// of A-Z and a-z that start in the part (a run begun before it taken from its
// start), in order, each followed to its end; a word is a keyword exactly when
// an entry equals it ignoring case; and the lookup of any slice of the line
// gives the same answer as comparing it with every entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "editor/keywordscan.h"

namespace {

QString Expand(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  text.replace(QChar(1), QChar(0x017F));
  text.replace(QChar(2), QChar(0x212A));
  text.replace(QChar(3), QChar(QChar::ParagraphSeparator));
  return text;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Letter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool Listed(const QStringList& keywords, QStringView word) {
  for (const QString& k : keywords)
    if (word.compare(k, Qt::CaseInsensitive) == 0) return true;
  return false;
}

struct Word {
  int start, length;
  bool keyword;
  bool operator==(const Word& o) const { return start == o.start && length == o.length && keyword == o.keyword; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  const qsizetype split = rest.indexOf('\xff');
  const QStringList keywords =
      split < 0 ? QStringList() : Expand(rest.left(split)).split(u'\n');
  const QString line = Expand(split < 0 ? rest : rest.mid(split + 1));
  const int n = int(line.size());
  const int from = n == 0 ? 0 : data[0] % (n + 1);
  const int to = n == 0 ? 0 : from + data[1] % (n - from + 1);

  KeywordIndex index;
  for (const QString& k : keywords) index.Add(k);
  Require(index.Words() == keywords);

  QList<Word> got;
  index.Scan(line, from, to, [&](int start, int length, bool keyword) { got.append({start, length, keyword}); });

  QList<Word> expected;
  for (int k = from; k < to;) {
    if (!Letter(line.at(k))) {
      ++k;
      continue;
    }
    int m = k;
    while (m < n && Letter(line.at(m))) ++m;
    expected.append({k, m - k, Listed(keywords, QStringView(line).mid(k, m - k))});
    k = m;
  }
  Require(got == expected);

  // Any slice of the line, letters or not.
  for (int start = 0; start < n && start < 64; start += 7)
    for (int length = 0; start + length <= n && length <= 80; length += 5) {
      const QStringView slice = QStringView(line).mid(start, length);
      Require(index.Contains(slice) == Listed(keywords, slice));
    }
  for (const QString& k : keywords) Require(index.Contains(k.toUpper()) == Listed(keywords, k.toUpper()));
  return 0;
}
