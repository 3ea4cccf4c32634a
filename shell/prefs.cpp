/*
 * Copies folders for the windows and turns a copy's result into the text of a message.
 * CopyEntireFolder copies into dest in place and, when something goes wrong, shows one message
 * whose cause Problem chooses. CopyEntireFolderQuietly copies whole and hands the result back. The
 * three text builders each give an empty string when their part of the result has nothing to
 * report, so Problem can pick among them in order.
 */
#include "shell/prefs.h"

#include "platform/filewriter.h"
#include "platform/messages.h"
#include "platform/stagingfolder.h"

namespace Prefs {
namespace {

QString Quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// The first thing that went wrong, else what was left out.
QString Problem(const platform::FolderCopyResult& result, const QString& sourceName) {
  // A refusal outranks failures, and failures outrank skipped special files, so the message names
  // one kind of problem.
  if (result.refused) return RefusalText(result, sourceName);
  if (!result.failures.isEmpty()) return FailuresText(result);
  return SkippedText(result);
}

// A message that names a cause ends as a sentence.
QString Sentence(const QString& text) {
  // "Failed: disk full" gains a period, while "Failed: disk full." and any text with no ": " are
  // returned as they are.
  return text.endsWith(u'.') || !text.contains(QLatin1String(": ")) ? text : text + u'.';
}

}  // namespace

bool CopyEntireFolder(const platform::FolderItem& source, const platform::FolderItem& dest) {
  // A source that vanished is copied as nothing, silently; but nothing was
  // copied, which the caller must not take for a copy.
  if (source.IsNil() || !source.Exists() || dest.IsNil()) return false;
  const platform::FolderCopyResult result =
      platform::CopyFolderContents(source.AbsolutePath(), dest.AbsolutePath());
  // A copy whose only trouble is skipped special files still shows a message, while the return
  // value follows Ok() alone.
  if (!result.Ok() || !result.skipped.isEmpty())
    platform::MsgBox(Sentence(platform::WithCause(QStringLiteral("Error in CopyEntireFolder"), Problem(result, source.Name()))));
  return result.Ok();
}

QString FailuresText(const platform::FolderCopyResult& result) {
  if (result.failures.isEmpty()) return QString();
  const QString first = result.failures.first();
  // Only the last path component is named: failures /a/b/c.txt and two more give "c.txt" could not
  // be copied (and 2 more), before the cause is attached.
  QString text = Quoted(first.mid(first.lastIndexOf(u'/') + 1)) + QStringLiteral(" could not be copied");
  if (result.failures.size() > 1) text += QStringLiteral(" (and %1 more)").arg(result.failures.size() - 1);
  return platform::WithCause(text, result.WriteError());
}

QString SkippedText(const platform::FolderCopyResult& result) {
  if (result.skipped.isEmpty()) return QString();
  const QString first = result.skipped.first();
  QString text = QStringLiteral("the special file ") + Quoted(first.mid(first.lastIndexOf(u'/') + 1));
  if (result.skipped.size() > 1) text += QStringLiteral(" (and %1 more)").arg(result.skipped.size() - 1);
  return text + QStringLiteral(" was not copied");
}

QString RefusalText(const platform::FolderCopyResult& result, const QString& sourceName) {
  if (!result.refused) return QString();
  // An empty source name falls back to "the folder"; Refusal::None and any unlisted value give an
  // empty string.
  const QString source = sourceName.isEmpty() ? QStringLiteral("the folder") : Quoted(sourceName);
  switch (result.refusal) {
    case platform::Refusal::IntoItself:
      return source + QStringLiteral(" holds the folder it was to be copied into, and a folder is never copied into itself");
    case platform::Refusal::DestinationIsLink:
      return QStringLiteral("its destination is a link, which is never written through");
    case platform::Refusal::DestinationGone:
      return QStringLiteral("the older copy it was to go over was moved or removed while the copy ran");
    case platform::Refusal::NotAFolder:
      return source + QStringLiteral(" is not a folder, or is no longer there");
    case platform::Refusal::None:
      break;
  }
  return QString();
}

platform::FolderCopyResult CopyEntireFolderQuietly(const platform::FolderItem& source,
                                                   const platform::FolderItem& dest,
                                                   platform::CopyControl* control, platform::OldCopy old) {
  // The nil or missing inputs that make CopyEntireFolder return false are reported here as a
  // NotAFolder refusal, so RefusalText can word them.
  if (source.IsNil() || !source.Exists() || dest.IsNil()) {
    platform::FolderCopyResult refused;
    refused.refused = true;
    refused.refusal = platform::Refusal::NotAFolder;
    return refused;
  }
  return platform::CopyFolderWhole(source.AbsolutePath(), dest.AbsolutePath(), control, old);
}

}  // namespace Prefs
