#pragma once
// Whole text files for the editor: read so that saving the text unchanged
// writes the same bytes, written whole or not at all (platform/filewriter.h)
// so that a failed save leaves the old file whole.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/filewriter.h"

namespace platform {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Latin1 };
enum class LineEnd { LF, CRLF, CR };

// How a text is stored on disk. The defaults are those of a new file.
struct TextFileFormat {
  TextEncoding encoding = TextEncoding::Utf8;
  LineEnd lineEnd = LineEnd::LF;
  // The last line is followed by a line end (as read; a new file has one).
  bool finalLineEnd = true;
  bool operator==(const TextFileFormat&) const = default;
};

// Everything an edit widget takes for a line break: it cannot hold these
// inside a line, so a text read for it is split at each and the break kept
// aside, to be written back as it was.
enum class LineBreak : int { LF = 0, CRLF, CR, ParagraphSeparator, FrameStart, FrameEnd };
QString LineBreakText(LineBreak lineBreak);
LineBreak LineBreakOf(LineEnd lineEnd);

// Puts line breaks back between the lines of an edited text. readLines and
// readBreaks are the text as read (readBreaks[i] follows readLines[i]);
// lines is the text now. The lines are aligned by their longest common
// subsequence: a run of lines that took the place of read lines ends with
// the break that ended those, so a line the user did not touch keeps its
// own break, and any other break takes style. The last line gets none.
// breaks, when given, receives the breaks used.
QString JoinWithOwnBreaks(const QStringList& readLines, const QList<LineBreak>& readBreaks,
                          const QStringList& lines, LineBreak style, QList<LineBreak>* breaks = nullptr);

// What a file on disk was when it was read or written, to tell at the next
// save whether something else has written it since. Device, inode, size and
// the change and modification times (nanoseconds) catch a replacement by
// rename, an append and an in-place rewrite whose times were set back; they
// miss a rewrite of the same size within one tick of the file system's clock
// (a second or two on some), so a file noted that soon after its last change
// is told by its bytes' hash instead.
struct FileStamp {
  quint64 device = 0, inode = 0;
  qint64 size = 0, modifiedNs = 0, changedNs = 0;
  bool recent = false;  // noted within the clock's tick of its last change
  QByteArray hash;      // of the bytes read or written
};

// The file at path as it is now, holding bytes (just read or written).
FileStamp StampFile(const QString& path, const QByteArray& bytes);

enum class DiskChange {
  None,     // the file holds what was noted
  Changed,  // another text is there (or one that cannot be read back)
  Gone,     // no regular file is there any more
};
DiskChange ChangeSince(const QString& path, const FileStamp& noted);

enum class TextReadStatus { Ok, Unreadable, NotText, TooLarge };

struct TextFileContent {
  TextReadStatus status = TextReadStatus::Unreadable;
  QString text;  // every line break is "\n"
  QList<LineBreak> breaks;  // the file's own line breaks, in order (one per "\n")
  TextFileFormat format;
  QByteArray bytes;  // the file as read
  FileStamp stamp;   // the file before it was read, with the hash of what was read
  int error = 0;     // the system's error when Unreadable
  qint64 size = -1;  // the file's size in bytes when TooLarge (-1 when unknown)
  bool encodesBack = false;  // EncodeText(text, format) gives bytes back
};

// Larger files are not opened in the editor.
constexpr qint64 kMaxTextFileBytes = 32LL * 1024 * 1024;

// Decodes bytes: UTF-16 with a BOM, UTF-8 with or without a BOM, otherwise
// Latin-1. False (not text) for NUL bytes without a UTF-16 BOM, or for a
// UTF-16 text that does not decode. The style of the first line end sets
// format->lineEnd. Without breaks, line ends of that style (and every CR LF)
// become "\n"; with breaks, every line break an edit widget makes becomes
// "\n" and breaks receives what each one was, and encodesBack whether
// EncodeText(text, format) gives the bytes back: the decoding is exact, so it
// does when every break is the format's own line end.
bool DecodeText(const QByteArray& bytes, QString* text, TextFileFormat* format,
                QList<LineBreak>* breaks = nullptr, bool* encodesBack = nullptr);

// Encodes a text with "\n" line ends in format. False when the encoding
// cannot store one of its characters (Latin-1 beyond U+00FF).
bool EncodeText(const QString& text, const TextFileFormat& format, QByteArray* bytes);

TextFileContent ReadTextFile(const QString& path);

// Replaces the whole content of the file that path leads to (see
// WholeFileTarget) through a temporary file and a rename; a failed write
// leaves the old file whole and says why.
WriteResult WriteWholeFile(const QString& path, const QByteArray& bytes);

// The file that WriteWholeFile(path, ...) really writes: symbolic links are
// followed, dangling ones too, so a link may send the write anywhere.
QString WholeFileTarget(const QString& path);

}  // namespace platform
