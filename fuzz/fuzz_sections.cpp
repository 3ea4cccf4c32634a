// Fuzzes taking the front and back sections out of the main HTML and putting
// them back. The first byte picks the side; the rest is the page and the
// side's text, split at the first 0xFF byte. The bytes 0x01 to 0x04 stand
// for the four markers, so that short inputs reach every marker layout.
//
// Checked: a Set that refuses leaves the page alone; a Set that succeeds
// keeps every byte before the start marker and after the end marker, writes
// exactly start marker, line end, side, end marker, line end, leaves the
// other side's section as it was, and a Get afterwards gives back the line
// end and the side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "wizard/sections.h"

using namespace wizard;

namespace {

QString Expand(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  text.replace(QChar(1), kFrontStart);
  text.replace(QChar(2), kFrontEnd);
  text.replace(QChar(3), kBackStart);
  text.replace(QChar(4), kBackEnd);
  return text;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Side side = (data[0] & 1) ? Side::Back : Side::Front;
  const Side other = side == Side::Front ? Side::Back : Side::Front;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const qsizetype split = rest.indexOf('\xff');
  const QString html = Expand(split < 0 ? rest : rest.left(split));
  const QString sideText = Expand(split < 0 ? QByteArray() : rest.mid(split + 1));
  const QString& start = side == Side::Front ? kFrontStart : kBackStart;
  const QString& end = side == Side::Front ? kFrontEnd : kBackEnd;

  QString got = QStringLiteral("untouched");
  const bool gotOk = GetSection(html, side, &got);
  Require(gotOk == SectionWellFormed(html, side));
  if (!gotOk) Require(got == QStringLiteral("untouched"));

  QString otherBefore;
  const bool otherOk = GetSection(html, other, &otherBefore);

  QString out = QStringLiteral("untouched");
  const bool setOk = SetSection(html, side, sideText, &out);
  Require(setOk == (gotOk && !HoldsMarker(sideText)));
  if (!setOk) {
    Require(out == QStringLiteral("untouched"));
  } else {
    const qsizetype s = html.indexOf(start), e = html.indexOf(end);
    const QString before = html.left(s + start.size());
    const QString after = html.mid(e + end.size());
    Require(out == before + kEndOfLine + sideText + end + kEndOfLine + after);
    QString again;
    Require(GetSection(out, side, &again));
    Require(again == kEndOfLine + sideText);
    if (otherOk) {
      QString otherAfter;
      Require(GetSection(out, other, &otherAfter));
      Require(otherAfter == otherBefore);
    }
  }

  // The name helpers take any text.
  QString page = html;
  const QString stem = RenamePageStems(&page, sideText, html.left(40));
  Require(stem == sideText || stem == PageStem(html.left(40)));
  (void)DeriveNames(sideText, html.left(20));
  return 0;
}
