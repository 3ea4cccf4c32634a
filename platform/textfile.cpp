#include "platform/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <filesystem>
#include <optional>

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

bool DecodeText(const QByteArray& bytes, QString* text, TextFileFormat* format) {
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

TextFileContent ReadTextFile(const QString& path) {
  TextFileContent content;
  std::error_code ec;
  const std::filesystem::path p(QFile::encodeName(path).toStdString());
  // Only regular files: reading a FIFO or a device could block or never end.
  if (!std::filesystem::is_regular_file(p, ec)) return content;
  const auto size = std::filesystem::file_size(p, ec);
  if (ec) return content;
  if (size > std::uintmax_t(kMaxTextFileBytes)) {
    content.status = TextReadStatus::TooLarge;
    return content;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return content;
  content.bytes = file.readAll();
  const bool readFailed = file.error() != QFileDevice::NoError;
  file.close();
  if (readFailed) {
    content.bytes.clear();
    return content;
  }
  if (content.bytes.size() > kMaxTextFileBytes) {
    content.bytes.clear();
    content.status = TextReadStatus::TooLarge;
    return content;
  }
  if (!DecodeText(content.bytes, &content.text, &content.format)) {
    content.bytes.clear();
    content.status = TextReadStatus::NotText;
    return content;
  }
  content.status = TextReadStatus::Ok;
  return content;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString WholeFileTarget(const QString& path) {
  // The same walk as QSaveFile's: up to 127 links, else the path itself.
  QFileInfo info(path);
  int maxDepth = 128;
  while (--maxDepth && info.isSymLink()) info.setFile(info.symLinkTarget());
  return maxDepth > 0 ? info.absoluteFilePath() : QFileInfo(path).absoluteFilePath();
}

}  // namespace platform
