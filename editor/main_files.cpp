// The file tree and the file operations of the main window.
#include <QPixmap>
#include <QTextDocument>
#include <cerrno>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "editor/widgetsaveaswin.h"
#include "platform/busycursor.h"
#include "platform/copyprogress.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/foldercopy.h"
#include "platform/filewriter.h"
#include "platform/icons.h"
#include "platform/messages.h"
#include "platform/moveaway.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "kit/windows.h"

using platform::FolderItem;
using platform::TextEquals;

bool NameIsUsable(const QString& name) {
  // A line break or a tab in a name is hardly ever meant, and breaks every
  // list that shows it.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
      name.contains(QChar(0)) || name.contains(u'\n') || name.contains(u'\r') || name.contains(u'\t')) {
    platform::MsgBox(QStringLiteral("The name \"") + name +
                     QStringLiteral("\" cannot be used: a name may not be \".\" or \"..\" or hold a \"/\", "
                                    "a line break or a tab."));
    return false;
  }
  return true;
}

namespace {

[[noreturn]] void Fail(const char* what) { throw platform::RuntimeError(what); }

// The keyword kind for a file name's extension; 0 when the editor keeps its list.
int KindOfName(const QString& name) {
  const QString ext = platform::Extension(name);
  if (TextEquals(ext, QStringLiteral("js"))) return 1;
  if (TextEquals(ext, QStringLiteral("css"))) return 2;
  if (TextEquals(ext, QStringLiteral("html")) || TextEquals(ext, QStringLiteral("htm")) ||
      TextEquals(ext, QStringLiteral("php")))
    return 3;
  return 0;
}

QString Quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// A size in megabytes with one decimal, rounded up, so that a file just over
// the limit never reads as if it were within it.
QString Megabytes(qint64 bytes) {
  const qint64 tenths = (bytes * 10 + (qint64(1) << 20) - 1) >> 20;
  return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
}

// Asks for a name with the name prompt; "" when nothing was given.
QString AskName(const QString& title, const QString& label) {
  WidgetSaveAsWin& prompt = WidgetSaveAsWin::Instance();
  prompt.setWindowTitle(title);
  prompt.StaticText1->SetText(label);
  prompt.EditField1->setText(QString());
  prompt.ShowModal();
  return Main::Get().NewWidgetName;
}

}  // namespace

bool Main::FileBox_CellClick(int row, int, int, int) {
  return platform::GuardOr(QStringLiteral("Error in FilePop"), false, [&]() -> bool {
    const QString path = FileBox->Cell(row, 1);
    const FolderItem item = path.isEmpty() ? FolderItem() : platform::GetFolderItem(path);
    if (item.IsNil() || !item.Exists()) return false;
    if (FileBox->ListIndex() != row) {
      // A first click only selects.
      FileBox->SetListIndex(row);
      return true;
    }

    if (item.Directory()) {
      const QString name = FileBox->Cell(row, 0);
      // A folder without a row of its own (one below the first level) leaves
      // the current folder as it is.
      for (int i = 0; i < FolderPop->ListCount(); ++i) {
        if (TextEquals(FolderPop->RowTag(i).toString(), name)) {
          FolderPop->SetListIndex(i);
          break;
        }
      }
      reloadFilePop();
      FilePop->SetListIndex(0);
    } else if (platform::IsPictureFile(item.AbsolutePath())) {
      const platform::BusyCursor busy;
      Canvas1->SetBackdrop(platform::OpenAsPicture(item.AbsolutePath()));
      PagePanel1->SetValue(1);
    } else {
      // Read before anything changes: a file that cannot go into the editor
      // leaves the page, the name, the keyword list and the text as they
      // are, and asks nothing.
      const auto read = [&] {
        const platform::BusyCursor busy;
        return platform::ReadTextFile(item.AbsolutePath());
      };
      const auto opens = [&](const platform::TextFileContent& content) {
        switch (content.status) {
          case platform::TextReadStatus::Ok:
            return true;
          case platform::TextReadStatus::NotText:
            platform::MsgBox(QStringLiteral("The file ") + Quoted(item.Name()) +
                             QStringLiteral(" is not a text file, so it cannot be opened in the editor."));
            return false;
          case platform::TextReadStatus::TooLarge:
            platform::MsgBox(QStringLiteral("The file ") + Quoted(item.Name()) +
                             (content.size >= 0 ? QStringLiteral(" is ") + Megabytes(content.size) +
                                                      QStringLiteral("; the editor opens files up to %1 MB.")
                                                          .arg(platform::kMaxTextFileBytes >> 20)
                                                : QStringLiteral(" is too large to be opened in the editor.")));
            return false;
          case platform::TextReadStatus::Unreadable:
            break;
        }
        throw platform::ReadError("the file cannot be read", content.error);
      };
      // The highlight stays on the row of the file the editor holds: a file
      // that was not opened leaves the editor with its text, and a Save
      // asked for on the way lists the folder anew. Handled here, so the
      // click does not select its own row afterwards.
      const auto highlightOpenFile = [&] {
        HighlightOpenFile();
        return true;
      };
      platform::TextFileContent content = read();
      if (!opens(content)) return highlightOpenFile();
      // The text it replaces may hold changes not yet saved. Saving them may
      // write this very file: it is then read again, so that the editor
      // shows what was saved and the next Save compares with that.
      const bool unsaved = SyncUnsaved();
      if (!AskToSaveChanges()) return highlightOpenFile();
      if (unsaved && !SyncUnsaved()) {
        content = read();
        if (!opens(content)) return highlightOpenFile();
      }
      const platform::BusyCursor busy;
      PagePanel1->SetValue(0);
      FileNameText->SetText(item.Name());
      if (const int kind = KindOfName(item.Name())) SetSyntaxWords(kind);
      Editfield1->SetText(content.text);
      Editfield1->document()->setModified(false);
      // The bytes stay only when the text as the editor holds it does not
      // give them back: the reading knows, and the editor holds every
      // character it was given.
      session_.FileOpened(content.format, content.bytes,
                          content.encodesBack && Editfield1->Len() == content.text.size());
      session_.NoteDiskFile(item.AbsolutePath(), content.stamp);
      Editfield1->update();
      RememberText->setVisible(SyncUnsaved());
      HighlightOpenFile();
      // A file reached through a link out of the widget is noted nowhere,
      // yet it is the one shown.
      for (int i = 0; FileBox->ListIndex() < 0 && i < FileBox->ListCount(); ++i)
        if (FileBox->Cell(i, 1) == item.AbsolutePath()) FileBox->SetListIndex(i);
      return true;
    }
    // The notice follows the text, which a folder or a picture leaves as it is.
    RememberText->setVisible(SyncUnsaved());
    return false;
  });
}

void Main::HighlightOpenFile() {
  // A picture or the welcome page shows no file of the list's to follow.
  if (PagePanel1->Value() != 0) return;
  int open = -1;
  for (int i = 0; i < FileBox->ListCount() && open < 0; ++i)
    if (session_.DiskStampOf(FileBox->Cell(i, 1))) open = i;
  FileBox->SetListIndex(open);
}

void Main::UpBevel_Action() {
  FolderPop->SetListIndex(0);
  reloadFilePop();
}

void Main::BevelButton1_Action() {
  platform::Guard(QStringLiteral("Error in createfolder"), [&] {
    const QString name = AskName(QStringLiteral("Add a folder"), QStringLiteral("Enter the folder name"));
    if (name.isEmpty()) return;
    // New folders always go into the bundle's root.
    if (!NameIsUsable(name)) return;
    const FolderItem folder = Widget().Child(name);
    if (folder.IsNil()) Fail("no widget");
    if (folder.Exists() && !folder.Directory()) {
      platform::MsgBox(QStringLiteral("There is already a file named ") + Quoted(name) +
                       QStringLiteral(" in the widget, so no folder of that name can be made."));
      return;
    }
    if (!folder.CreateAsFolder()) Fail("the folder cannot be created");
    ReloadFoldersKeepingCurrent(Widget());
    reloadFilePop();
  });
}

void Main::BevelButton2_Action() {
  platform::Guard(QStringLiteral("Error in addfile"), [&] {
    const FolderItem current = session_.FolderNamed(FolderPop->Text());
    if (current.IsNil() || !current.Exists()) return;
    platform::OpenDialogOptions options;
    options.initialDirectory = current.AbsolutePath();
    options.promptText = QStringLiteral("Select the file to Add");
    options.title = QStringLiteral("Add a file");
    const FolderItem chosen = platform::ShowOpenDialog(options);
    if (!chosen.IsNil()) {
      const FolderItem target = current.Child(chosen.Name());
      if (target.IsNil() || !target.IsInside(Widget())) Fail("the file would land outside the widget");
      bool copy = true;
      if (target.Exists()) {
        if (target.CanonicalPath() == chosen.CanonicalPath()) {
          // The file is already there: copying it onto itself could only lose it.
          copy = false;
        } else {
          copy = platform::Confirm(QStringLiteral("A file named ") + Quoted(chosen.Name()) +
                                       QStringLiteral(" already exists in this folder. Do you want to replace it?"),
                                   QStringLiteral("Its contents will be replaced by the file you chose."),
                                   QStringLiteral("Replace"));
        }
      }
      // A chosen link brings the file it points to: the link itself would
      // dangle in the widget or point out of it. A big file copies off the
      // window's thread, with Cancel after a second; a cancelled copy
      // leaves the folder as it was.
      if (copy) {
        const QString from = chosen.CanonicalPath(), to = target.AbsolutePath();
        bool copied = false;
        int error = 0;
        platform::RunCopyWithProgress(
            QStringLiteral("Adding the file ") + Quoted(chosen.Name()) + QStringLiteral(" to the widget…"), QString(),
            [&](platform::CopyControl& control) {
              copied = platform::CopyEntry(from, to, &control);
              error = errno;
            });
        // The user's own Cancel needs no message.
        if (!copied && error != ECANCELED) Fail("the file cannot be copied");
      }
    }
    reloadFilePop();
  });
}

void Main::BevelButton3_Action() {
  platform::Guard(QStringLiteral("Error in createfolder"), [&] {
    const FolderItem current = session_.FolderNamed(FolderPop->Text());
    const QString name =
        AskName(QStringLiteral("Add a blank file"), QStringLiteral("Enter the name for the new file"));
    if (name.isEmpty()) return;
    if (current.IsNil()) Fail("no current folder");
    if (!NameIsUsable(name)) return;
    const FolderItem target = current.Child(name);
    if (target.IsNil()) Fail("no current folder");
    // A blank file never takes the place of an existing entry.
    if (target.Exists()) {
      platform::MsgBox(QStringLiteral("There is already a file or folder named ") + Quoted(name) +
                       QStringLiteral(" in this folder."));
      return;
    }
    if (!target.IsInside(Widget())) Fail("the file would land outside the widget");
    if (const platform::WriteResult made = platform::WriteWholeFile(target.AbsolutePath(), QByteArray()); !made)
      throw platform::WriteError("the file cannot be created", made.error);
    reloadFilePop();
  });
}

void Main::SaveFileButton_Action() {
  platform::Guard(QStringLiteral("Error in save file button"), [&] {
    const QString name = FileNameText->Text();
    const FolderItem folder = session_.FolderNamed(FolderPop->Text());
    if (folder.IsNil()) Fail("no current folder");
    const FolderItem target = folder.Child(name);
    // A folder that has gone cannot be listed again: the message Save gave
    // says what happened, and the lists stay as they were.
    auto relist = [&] {
      if (folder.Directory()) reloadFilePop();
    };
    // The file the text was read from (or last saved to) is written back
    // under its own name, whatever that name holds; only a name typed for
    // another file must be one a user could type.
    const platform::FileStamp* noted = target.IsNil() ? nullptr : session_.DiskStampOf(target.AbsolutePath());
    if (target.IsNil() || (!noted && (name.contains(u'\n') || name.contains(u'\r') || name.contains(u'\t')))) {
      if (!name.isEmpty()) NameIsUsable(name);
    } else if (!target.IsInside(Widget()) ||
               !platform::GetFolderItem(platform::WholeFileTarget(target.AbsolutePath())).IsInside(Widget())) {
      // A link inside a downloaded bundle may point anywhere, also to a file
      // that does not exist yet; nothing is written outside the widget.
      platform::MsgBox(QStringLiteral("unable to save file"));
    } else {
      QByteArray bytes;
      SyncUnsaved();
      const QString text = Editfield1->Text();
      if (!session_.BytesToSave(text, &bytes)) {
        platform::MsgBox(QStringLiteral("unable to save file: the text holds characters that its "
                                        "character set (Latin-1) cannot store"));
        relist();
        return;
      }
      // A name typed for another file, or a change of folder, would put the
      // text in place of a file that was never opened here: asked first.
      if (!noted && target.Exists() && !target.Directory() &&
          !platform::Confirm(QStringLiteral("A file named ") + Quoted(name) +
                                 QStringLiteral(" already exists in this folder. Do you want to replace it?"),
                             QStringLiteral("Its contents will be replaced by the text in the editor."),
                             QStringLiteral("Replace"))) {
        relist();
        return;
      }
      // Another program (or another Pellora) may have written the file since
      // the text was read or saved; its work is not replaced unasked. A file
      // that has gone is simply written again.
      if (noted && platform::ChangeSince(target.AbsolutePath(), *noted) == platform::DiskChange::Changed &&
          !platform::Confirm(QStringLiteral("The file ") + Quoted(name) +
                                 QStringLiteral(" has changed on disk since it was opened. Save your text over it?"),
                             QString(), QStringLiteral("Save"))) {
        relist();
        return;
      }
      const platform::WriteResult written = platform::WriteWholeFile(target.AbsolutePath(), bytes);
      if (written) {
        session_.FileSaved(bytes, text);
        // Noted as written: the write replaced the file, so it is another inode now.
        session_.NoteDiskFile(target.AbsolutePath(), platform::StampFile(target.AbsolutePath(), bytes));
        Editfield1->document()->setModified(false);
        RememberText->setVisible(false);
      } else {
        // The old file is whole and the text is still unsaved: the notice stays.
        platform::MsgBox(platform::WithCause(QStringLiteral("unable to save file"), written.error));
      }
    }
    relist();
  });
}

void Main::DeleteButton_Action() {
  platform::Guard(QStringLiteral("Error in DeleteButton"), [&] {
    const int index = FileBox->ListIndex();
    if (index < 0) return;
    const QString path = FileBox->Cell(index, 1);
    const FolderItem item = path.isEmpty() ? FolderItem() : platform::GetFolderItem(path);
    if (item.IsNil() || !item.Exists()) {
      platform::MsgBox(QStringLiteral("The file or folder does not exist"));
      return;
    }
    // Through a linked folder the list may show entries that live elsewhere;
    // only what lies in the widget itself may go (a link goes as a link).
    if (!item.Parent().IsInside(Widget())) {
      platform::MsgBox(Quoted(item.Name()) + QStringLiteral(" lies in a linked folder outside the widget, so it "
                                                            "cannot be deleted from here."));
      return;
    }
    if (!platform::Confirm(QStringLiteral("Are you sure that you want to delete this ") +
                               (item.Directory() ? QStringLiteral("folder") : QStringLiteral("file")) +
                               QStringLiteral(" ?"),
                           QStringLiteral("If you are not sure then hit cancel."), QStringLiteral("Delete"),
                           // It goes to the Trash, where it can be taken back.
                           platform::DialogButton::Action))
      return;
    if (!item.MoveFileTo(platform::TrashFolder())) {
      // Nothing has moved: the item is still where it was. A full disk, a
      // read-only folder or a Trash that cannot be used is said as such.
      const int error = errno;
      const QString cause = platform::TrashFailureCause(item.AbsolutePath(), error);
      platform::MsgBox(Quoted(item.Name()) + QStringLiteral(" could not be moved to the Trash, so it was not deleted: ") +
                       (cause.isEmpty() ? QStringLiteral("no Trash could be used on the disk that holds it") : cause) +
                       u'.');
      return;
    }
    reloadFilePop();
  });
}

bool Main::Editfield1_KeyDown(const QString&) {
  // "Please Save" follows the text's own state (see AttachHandlers), so a
  // key that changes nothing shows nothing.
  return false;
}
