#include "platform/textfile.h"

#include <QHashFunctions>
#include <cstring>
#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>
#include <filesystem>
#include <optional>
#include <algorithm>
#include <vector>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/filewriter.h"

namespace platform {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEBom("\xFF\xFE", 2);
const QByteArray kUtf16BEBom("\xFE\xFF", 2);

QByteArray EncodeBody(const QString& text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
      return text.toUtf8();
    case TextEncoding::Utf16LE: {
      QStringEncoder enc(QStringConverter::Utf16LE);
      return enc(text);
    }
    case TextEncoding::Utf16BE: {
      QStringEncoder enc(QStringConverter::Utf16BE);
      return enc(text);
    }
    case TextEncoding::Latin1:
      return text.toLatin1();
  }
  return QByteArray();
}

// Decodes body strictly; nothing when it is not exactly this encoding, that
// is, when encoding the result again would not give the same bytes.
std::optional<QString> DecodeExactly(const QByteArray& body, QStringConverter::Encoding encoding,
                                     TextEncoding kind) {
  QStringDecoder dec(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = dec(body);
  if (dec.hasError() || EncodeBody(text, kind) != body) return std::nullopt;
  return text;
}

}  // namespace

bool DecodeText(const QByteArray& bytes, QString* text, TextFileFormat* format, QList<LineBreak>* breaks,
                bool* encodesBack) {
  TextFileFormat fmt;
  std::optional<QString> maybe;
  if (bytes.startsWith(kUtf16LEBom) || bytes.startsWith(kUtf16BEBom)) {
    const bool le = bytes.startsWith(kUtf16LEBom);
    fmt.encoding = le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
    if (bytes.size() % 2 != 0) return false;
    maybe = DecodeExactly(bytes.mid(2), le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                          fmt.encoding);
    if (!maybe || maybe->contains(QChar(0))) return false;
  } else {
    if (bytes.contains('\0')) return false;
    if (bytes.startsWith(kUtf8Bom)) {
      maybe = DecodeExactly(bytes.mid(3), QStringConverter::Utf8, TextEncoding::Utf8);
      fmt.encoding = TextEncoding::Utf8Bom;
    } else {
      maybe = DecodeExactly(bytes, QStringConverter::Utf8, TextEncoding::Utf8);
      fmt.encoding = TextEncoding::Utf8;
    }
    if (!maybe) {
      // Not UTF-8: every byte is one Latin-1 character, which always comes back.
      maybe = QString::fromLatin1(bytes);
      fmt.encoding = TextEncoding::Latin1;
    }
  }
  QString decoded = std::move(*maybe);

  if (breaks) {
    breaks->clear();
    const auto* data = reinterpret_cast<const char16_t*>(decoded.utf16());
    const qsizetype size = decoded.size();
    // Most texts break their lines with LF alone: they are the lines already.
    qsizetype lineFeeds = 0;
    bool onlyLineFeeds = true;
    for (qsizetype i = 0; i < size && onlyLineFeeds; ++i) {
      const char16_t c = data[i];
      if (c == u'\n') ++lineFeeds;
      else if (c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) onlyLineFeeds = false;
    }
    if (onlyLineFeeds) {
      breaks->fill(LineBreak::LF, lineFeeds);
      if (encodesBack) *encodesBack = true;
      fmt.finalLineEnd = decoded.isEmpty() || decoded.endsWith(u'\n');
      *text = std::move(decoded);
      *format = fmt;
      return true;
    }
    QString lines;
    lines.reserve(size);
    bool styleSet = false;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
      const char16_t c = data[i];
      LineBreak kind;
      if (c == u'\n') kind = LineBreak::LF;
      else if (c == u'\r') kind = i + 1 < size && data[i + 1] == u'\n' ? LineBreak::CRLF : LineBreak::CR;
      else if (c == 0x2029) kind = LineBreak::ParagraphSeparator;
      else if (c == 0xFDD0) kind = LineBreak::FrameStart;
      else if (c == 0xFDD1) kind = LineBreak::FrameEnd;
      else continue;
      lines.append(QStringView(data + runStart, i - runStart));
      if (kind == LineBreak::CRLF) ++i;
      runStart = i + 1;
      if (!styleSet && int(kind) <= int(LineBreak::CR)) {
        fmt.lineEnd = kind == LineBreak::LF ? LineEnd::LF : kind == LineBreak::CRLF ? LineEnd::CRLF : LineEnd::CR;
        styleSet = true;
      }
      breaks->append(kind);
      lines += u'\n';
    }
    lines.append(QStringView(data + runStart, size - runStart));
    if (encodesBack) {
      const LineBreak style = LineBreakOf(fmt.lineEnd);
      *encodesBack = std::all_of(breaks->cbegin(), breaks->cend(), [style](LineBreak b) { return b == style; });
    }
    fmt.finalLineEnd = lines.isEmpty() || lines.endsWith(u'\n');
    *text = std::move(lines);
    *format = fmt;
    return true;
  }

  // The first line end found sets the style; the editor works with "\n".
  const qsizetype firstBreak = [&] {
    for (qsizetype i = 0; i < decoded.size(); ++i)
      if (decoded.at(i) == u'\n' || decoded.at(i) == u'\r') return i;
    return qsizetype(-1);
  }();
  if (firstBreak >= 0 && decoded.at(firstBreak) == u'\r') {
    if (firstBreak + 1 < decoded.size() && decoded.at(firstBreak + 1) == u'\n') {
      fmt.lineEnd = LineEnd::CRLF;
      decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    } else {
      fmt.lineEnd = LineEnd::CR;
      // A CR LF pair further on is still one line end, not a line and an empty one.
      decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      decoded.replace(u'\r', u'\n');
    }
  }
  fmt.finalLineEnd = decoded.isEmpty() || decoded.endsWith(u'\n');
  *text = decoded;
  *format = fmt;
  return true;
}

QString LineBreakText(LineBreak lineBreak) {
  switch (lineBreak) {
    case LineBreak::LF: return QStringLiteral("\n");
    case LineBreak::CRLF: return QStringLiteral("\r\n");
    case LineBreak::CR: return QStringLiteral("\r");
    case LineBreak::ParagraphSeparator: return QString(QChar(0x2029));
    case LineBreak::FrameStart: return QString(QChar(0xFDD0));
    case LineBreak::FrameEnd: return QString(QChar(0xFDD1));
  }
  return QStringLiteral("\n");
}

QString JoinWithOwnBreaks(const QStringList& readLines, const QList<LineBreak>& readBreaks,
                          const QStringList& lines, LineBreak style, QList<LineBreak>* breaks) {
  const qsizetype n = readLines.size(), m = lines.size();
  // matchOf[i]: the read line that line i is, or -1 for a line made or changed.
  std::vector<qsizetype> matchOf(size_t(m), -1);
  qsizetype head = 0;
  while (head < n && head < m && readLines[head] == lines[head]) matchOf[size_t(head)] = head, ++head;
  qsizetype tail = 0;
  while (tail < n - head && tail < m - head && readLines[n - 1 - tail] == lines[m - 1 - tail]) {
    matchOf[size_t(m - 1 - tail)] = n - 1 - tail;
    ++tail;
  }
  // The changed middle, aligned line by line when it is small enough; a
  // larger one counts as replaced whole.
  const qsizetype rn = n - head - tail, rm = m - head - tail;
  if (rn > 0 && rm > 0 && double(rn) * double(rm) <= 4e6) {
    std::vector<std::vector<int>> lcs(size_t(rn + 1), std::vector<int>(size_t(rm + 1), 0));
    for (qsizetype a = rn - 1; a >= 0; --a)
      for (qsizetype b = rm - 1; b >= 0; --b)
        lcs[size_t(a)][size_t(b)] = readLines[head + a] == lines[head + b]
                                        ? lcs[size_t(a + 1)][size_t(b + 1)] + 1
                                        : std::max(lcs[size_t(a + 1)][size_t(b)], lcs[size_t(a)][size_t(b + 1)]);
    qsizetype a = 0, b = 0;
    while (a < rn && b < rm) {
      if (readLines[head + a] == lines[head + b]) {
        matchOf[size_t(head + b)] = head + a;
        ++a, ++b;
      } else if (lcs[size_t(a + 1)][size_t(b)] >= lcs[size_t(a)][size_t(b + 1)]) {
        ++a;
      } else {
        ++b;
      }
    }
  }
  auto readBreak = [&](qsizetype j) { return j >= 0 && j < readBreaks.size() ? readBreaks[j] : style; };

  QString out;
  QList<LineBreak> used;
  for (qsizetype i = 0; i < m; ++i) {
    out += lines[i];
    if (i == m - 1) break;
    LineBreak next = style;
    if (matchOf[size_t(i)] >= 0) {
      next = readBreak(matchOf[size_t(i)]);
    } else {
      // The last line of a run that took the place of read lines ends as
      // the last of those did.
      const qsizetype following = matchOf[size_t(i + 1)];
      if (following >= 0) {
        qsizetype before = -1;
        for (qsizetype k = i; k >= 0; --k)
          if (matchOf[size_t(k)] >= 0) {
            before = matchOf[size_t(k)];
            break;
          }
        if (following - 1 > before) next = readBreak(following - 1);
      }
    }
    out += LineBreakText(next);
    used.append(next);
  }
  if (breaks) *breaks = used;
  return out;
}

LineBreak LineBreakOf(LineEnd lineEnd) {
  switch (lineEnd) {
    case LineEnd::LF: return LineBreak::LF;
    case LineEnd::CRLF: return LineBreak::CRLF;
    case LineEnd::CR: return LineBreak::CR;
  }
  return LineBreak::LF;
}

bool EncodeText(const QString& text, const TextFileFormat& format, QByteArray* bytes) {
  QString t = text;
  if (format.finalLineEnd && !t.isEmpty() && !t.endsWith(u'\n')) t += u'\n';
  if (format.lineEnd == LineEnd::CRLF) t.replace(u'\n', QLatin1String("\r\n"));
  else if (format.lineEnd == LineEnd::CR) t.replace(u'\n', u'\r');

  if (format.encoding == TextEncoding::Latin1) {
    for (const QChar c : std::as_const(t))
      if (c.unicode() > 0xFF) return false;
  }
  QByteArray out;
  switch (format.encoding) {
    case TextEncoding::Utf8Bom: out = kUtf8Bom; break;
    case TextEncoding::Utf16LE: out = kUtf16LEBom; break;
    case TextEncoding::Utf16BE: out = kUtf16BEBom; break;
    default: break;
  }
  out += EncodeBody(t, format.encoding);
  *bytes = out;
  return true;
}

namespace {

// The coarsest clock tick of a file system we may meet (FAT's two seconds).
constexpr qint64 kClockTickNs = 2'000'000'000LL;

qint64 Nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

bool StatRegular(const QString& path, struct stat* st) {
  return ::stat(EncodePath(path).constData(), st) == 0 && S_ISREG(st->st_mode);
}

// Tells an accidental change, not a forged one: Qt's own hash of the bytes
// under two seeds (128 bits) runs at memory speed, where SHA-256 took about
// 130 ms for a 20 MB file on every open and save.
QByteArray HashOf(const QByteArray& bytes) {
  const size_t a = qHashBits(bytes.constData(), size_t(bytes.size()), size_t(0x243f6a8885a308d3ULL));
  const size_t b = qHashBits(bytes.constData(), size_t(bytes.size()), size_t(0x13198a2e03707344ULL));
  QByteArray hash(sizeof a + sizeof b, Qt::Uninitialized);
  std::memcpy(hash.data(), &a, sizeof a);
  std::memcpy(hash.data() + sizeof a, &b, sizeof b);
  return hash;
}

FileStamp StampOf(const struct stat& st, const QByteArray& bytes) {
  FileStamp stamp;
  stamp.device = quint64(st.st_dev);
  stamp.inode = quint64(st.st_ino);
  stamp.size = qint64(st.st_size);
  stamp.modifiedNs = Nanoseconds(st.st_mtim);
  stamp.changedNs = Nanoseconds(st.st_ctim);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A time ahead of the clock (another machine's) counts as recent too.
  stamp.recent = Nanoseconds(now) - std::max(stamp.modifiedNs, stamp.changedNs) < kClockTickNs;
  stamp.hash = HashOf(bytes);
  return stamp;
}

}  // namespace

FileStamp StampFile(const QString& path, const QByteArray& bytes) {
  struct stat st {};
  if (!StatRegular(path, &st)) return FileStamp{0, 0, -1, 0, 0, true, HashOf(bytes)};
  return StampOf(st, bytes);
}

DiskChange ChangeSince(const QString& path, const FileStamp& noted) {
  struct stat st {};
  if (!StatRegular(path, &st)) return DiskChange::Gone;
  if (!noted.recent && quint64(st.st_dev) == noted.device && quint64(st.st_ino) == noted.inode &&
      qint64(st.st_size) == noted.size && Nanoseconds(st.st_mtim) == noted.modifiedNs &&
      Nanoseconds(st.st_ctim) == noted.changedNs)
    return DiskChange::None;
  // Touched, or too soon to tell by the times: the bytes decide, so a file
  // written back unchanged (another process saving the same text) is no change.
  QByteArray now;
  if (ReadRegularFile(path, kMaxTextFileBytes, &now) != ReadStatus::Ok) return DiskChange::Changed;
  return HashOf(now) == noted.hash ? DiskChange::None : DiskChange::Changed;
}

TextFileContent ReadTextFile(const QString& path) {
  TextFileContent content;
  // Noted before reading: a change while the file is read then shows as one.
  struct stat before {};
  const bool statted = StatRegular(path, &before);
  // Only regular files: reading a FIFO or a device could block or never end.
  switch (ReadRegularFile(path, kMaxTextFileBytes, &content.bytes)) {
    case ReadStatus::Ok: break;
    case ReadStatus::TooLarge:
      content.status = TextReadStatus::TooLarge;
      // The user is told how large, beside the limit.
      if (statted) content.size = before.st_size;
      return content;
    case ReadStatus::Failed:
      content.error = errno;
      return content;
    default:
      return content;
  }
  if (!DecodeText(content.bytes, &content.text, &content.format, &content.breaks, &content.encodesBack)) {
    content.bytes.clear();
    content.status = TextReadStatus::NotText;
    return content;
  }
  content.stamp = statted ? StampOf(before, content.bytes) : StampFile(path, content.bytes);
  content.status = TextReadStatus::Ok;
  return content;
}

namespace {

QByteArray ReadLink(const QByteArray& path, bool* isLink) {
  QByteArray buffer(4096, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0) {
      *isLink = false;
      return QByteArray();
    }
    if (n < buffer.size()) {
      *isLink = true;
      return buffer.left(n);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

WriteResult WriteWholeFile(const QString& path, const QByteArray& bytes) {
  return WriteFileWhole(WholeFileTarget(path), bytes);
}

QString WholeFileTarget(const QString& path) {
  // Up to 127 links, each relative one counted from its own folder; a
  // chain that goes on longer (a loop) leaves the path itself.
  const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
  QString current = absolute;
  for (int depth = 0; depth < 127; ++depth) {
    bool isLink = false;
    const QByteArray link = ReadLink(EncodePath(current), &isLink);
    if (!isLink) return current;
    const QString next = DecodePath(link);
    current = QDir::cleanPath(next.startsWith(u'/') ? next : current.left(current.lastIndexOf(u'/') + 1) + next);
  }
  return absolute;
}

}  // namespace platform
