/*
 * Sets up the one application object and its start-up work. The constructor copies the build's
 * version numbers and registers the object as the one that Instance returns. Open, which start-up
 * queues for the event loop, builds the version text, sets XAvailable, turns on quitting with the
 * last window, and reads the side files. Each side file is read whole and walked element by
 * element, and nothing from the walk is kept. A failure in Open or in a read ends in a message
 * box, not an escaping exception.
 */
#include "app/app.h"

#include <QApplication>
#include <QHash>
#include <algorithm>

#include "buildinfo.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/text.h"

using platform::FolderItem;

namespace {
App* g_app = nullptr;
}

App::App()
    : MajorVersion(PELLORA_MAJOR_VERSION),
      MinorVersion(PELLORA_MINOR_VERSION),
      BugVersion(PELLORA_BUG_VERSION),
      StageCode(PELLORA_STAGE_CODE),
      NonReleaseVersion(PELLORA_NON_RELEASE_VERSION) {
  g_app = this;
}

App::~App() {
  // The pointer is cleared only if it still names this object, so destroying an older App does not
  // unregister a newer one.
  if (g_app == this) g_app = nullptr;
}

App* App::Instance() { return g_app; }

// Example: (2, 1, 0, 2, 3) gives "2.1.0  Beta 3", with two spaces, because the base text ends in a
// space and the suffix starts with one; stage 0 gives "2.1.0 ".
QString BuildVersionText(int major, int minor, int bug, int stage, int nonRelease) {
  QString pre;
  if (stage == 1) pre = QStringLiteral(" Alpha ") + QString::number(nonRelease);
  else if (stage == 2) pre = QStringLiteral(" Beta ") + QString::number(nonRelease);
  return QStringLiteral("%1.%2.%3 ").arg(major).arg(minor).arg(bug) + pre;
}

// Always false.
bool App::HandleAppleEvent() { return false; }

void App::OpenDocument(const FolderItem& item) { ProcessDrop(item); }

void App::EnableMenuItems() {}

void App::Open() {
  TraceStartup(QStringLiteral("App.Open"));
  CurrentVersionBrenvik =
      BuildVersionText(MajorVersion, MinorVersion, BugVersion, StageCode, NonReleaseVersion);
  // The first step that throws skips the steps after it and shows a single message.
  try {
    CheckX();
    KCr = QString(QChar(13));
    // The watermark file is read only if it is present, so a missing one is not an error.
    const FolderItem watermark = platform::GetFolderItem(QString()).Child(QStringLiteral("DefaultWatermark.txt"));
    if (watermark.Exists()) PrefsLoadAllXML1(watermark);
    // RunPellora turned off quitting on the last window; this turns it on, once Open has got this
    // far.
    AutoQuit = true;
    qApp->setQuitOnLastWindowClosed(true);
    if (platform::GetFolderItem(QString()).Child(QStringLiteral("QV_options")).Exists())
      PREFprefsLoadAllXML1();
  } catch (...) {
    platform::MsgBox(QStringLiteral("startup error 001  App.open"));
  }
}

void App::CheckX() {
  long result = 0;
  // Both the call and the 2 bit are needed; otherwise XAvailable keeps whatever value it had,
  // since nothing here clears it.
  if (platform::GestaltMenu(&result) && (result & 2) != 0) XAvailable = true;
}

void WalkElements(const QString& text) {
  // Each element is <tag>value</tag>; nothing is taken from them. The closing
  // tags are gathered in one pass first: looking each one up in the rest of
  // the text made a file of many unclosed tags (any HTML page) take minutes.
  const QStringView all(text);
  QHash<QStringView, QList<qsizetype>> closings;
  // Positions are added in rising order, which the upper_bound below relies on. Example:
  // "<a>1</a>" gives closings["a"] = [4].
  for (qsizetype at = all.indexOf(u"</"); at >= 0; at = all.indexOf(u"</", at + 2)) {
    const qsizetype end = all.indexOf(u'>', at + 2);
    // A "</" with no later '>' stops the gathering; the closings found before it are kept.
    if (end < 0) break;
    closings[all.mid(at + 2, end - at - 2)].append(at);
  }
  qsizetype pos = 0;
  while (pos < all.size()) {
    const qsizetype open = all.indexOf(u'<', pos);
    if (open < 0) break;
    const qsizetype close = all.indexOf(u'>', open);
    if (close < 0) break;
    const QStringView tag = all.mid(open + 1, close - open - 1);
    qsizetype end = -1;
    if (const auto found = closings.constFind(tag); found != closings.cend()) {
      // This finds the first closing tag of the same name that starts after the opening tag's '>'.
      // In the example, open 0, close 2 and tag "a" give end 4.
      const auto next = std::upper_bound(found->cbegin(), found->cend(), close);
      if (next != found->cend()) end = *next;
    }
    // This jumps past "</tag>": 4 + 1 + 3 = 8, the end of the example. Without a match it moves
    // just past '>' and tries the next '<'.
    pos = end < 0 ? close + 1 : end + tag.size() + 3;
  }
}

void App::PrefsLoadAllXML1(const FolderItem& file) {
  try {
    if (file.IsNil() || file.Directory()) throw platform::RuntimeError("not a file");
    // Only a regular file: opening a FIFO waits for a writer, and a device
    // (a link to /dev/zero) never ends.
    QByteArray bytes;
    if (!platform::ReadWholeFile(file.AbsolutePath(), &bytes)) throw platform::RuntimeError("not a readable regular file");
    // The bytes are decoded as UTF-8 before the walk.
    WalkElements(QString::fromUtf8(bytes));
  } catch (...) {
    platform::MsgBox(QStringLiteral("Error in PrefsLoadAllXML1"));
  }
}

void App::PREFprefsLoadAllXML1() {
  // This is the same child that Open checks for before calling here.
  PrefsLoadAllXML1(platform::GetFolderItem(QString()).Child(QStringLiteral("QV_options")));
}

// Dropped items, including those passed on by OpenDocument, are ignored.
void App::ProcessDrop(const FolderItem&) {}
