#include "manager/managerwin.h"

#include <QResizeEvent>
#include <QTreeWidgetItem>
#include <cerrno>

#include "manager/library.h"
#include "platform/busycursor.h"
#include "platform/copyprogress.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/newpath.h"
#include "platform/text.h"
#include "platform/widgethost.h"
#include "shell/commands.h"

using platform::FolderItem;
using platform::Guard;

namespace {

const QString kInitialDetail = QStringLiteral("Name:");

// The editor may hold unsaved changes to a file of a bundle about to move:
// they are saved into it first, or dropped, as the user says. False when
// the user cancelled (or the save failed): nothing may move.
bool SettledBeforeMove(const FolderItem& bundle) {
  return !Commands().SettleUnsavedChanges || Commands().SettleUnsavedChanges(bundle);
}

// The editor never goes on naming a bundle's old place.
void TellMoved(const FolderItem& from, const FolderItem& to) {
  if (Commands().FolderMoved) Commands().FolderMoved(from, to);
}

}  // namespace

ManagerWin::ManagerWin() {
  setObjectName(QStringLiteral("ManagerWin"));
  // The program ends with its main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Widget Manager"));
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(64, 64);

  using platform::PlaceControl;
  auto label = [](QWidget* parent, const char* name, const QString& text, QRect r) {
    auto* l = PlaceControl(new platform::StaticText(parent), name, r.left(), r.top(), r.width(), r.height());
    l->SetText(text);
    return l;
  };
  auto button = [](QWidget* parent, const char* name, const QString& caption, QRect r, const QString& tip = {}) {
    auto* b = PlaceControl(new QPushButton(caption, parent), name, r.left(), r.top(), r.width(), r.height());
    b->setAutoDefault(false);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
  };

  // The fourth column keeps each entry's path for the handlers and is not shown.
  LibraryBox = PlaceControl(new platform::Listbox(4, this), "LibraryBox", 20, 48, 538, 262);
  LibraryBox->ShowColumns({QStringLiteral("Widget Name"), QStringLiteral("Modified Date"), QStringLiteral("Enabled")});
  LibraryBox->headerItem()->setText(3, QStringLiteral("Path"));
  // The details, Save As, Rename and the box all follow the selected row;
  // a click beside the rows leaves the details as they were, so it leaves
  // the row selected too.
  LibraryBox->SetKeepsSelection(true);
  LibraryBox->SetColumnWidths(QStringLiteral("40%,40%,20%"));

  GroupBox1 = PlaceControl(new QGroupBox(QStringLiteral("Individual Widget Properties"), this), "GroupBox1", 20, 322,
                           538, 152);
  StaticText1 = label(GroupBox1, "StaticText1", QStringLiteral("Name:"), {16, 30, 110, 18});
  StaticText2 = label(GroupBox1, "StaticText2", QStringLiteral("Modified Date:"), {16, 58, 110, 18});
  StaticText3 = label(GroupBox1, "StaticText3", QStringLiteral("Enabled:"), {16, 86, 110, 18});
  Nametext = label(GroupBox1, "Nametext", kInitialDetail, {130, 30, 220, 18});
  modDateText = label(GroupBox1, "modDateText", kInitialDetail, {130, 58, 220, 18});
  EnableBox = PlaceControl(new QCheckBox(QStringLiteral("Enabled"), GroupBox1), "EnableBox", 130, 84, 140, 22);

  PopupMenu1 = PlaceControl(new platform::PopupMenu(this), "PopupMenu1", 90, 14, 468, 24);
  for (int index = 0; index < manager::kLibraryCount; ++index) PopupMenu1->AddRow(manager::LibraryCaption(index));
  {
    const QSignalBlocker block(PopupMenu1);
    PopupMenu1->setCurrentIndex(0);
  }
  StaticText6 = label(this, "StaticText6", QStringLiteral("Library"), {20, 18, 64, 18});

  deleteButton = button(GroupBox1, "deleteButton", QStringLiteral("Delete"), {448, 28, 80, 26});
  deleteButton->setVisible(false);
  ShowButton = button(GroupBox1, "ShowButton", QStringLiteral("Show"), {448, 110, 80, 26},
                      QStringLiteral("Show the widget in the finder"));
  SaveButton = button(GroupBox1, "SaveButton", QStringLiteral("Save As"), {360, 110, 80, 26},
                      QStringLiteral("Save the widget as a new widget"));
  PushButton1 = button(GroupBox1, "PushButton1", QStringLiteral("Rename"), {360, 28, 80, 26},
                       QStringLiteral("Rename the widgets"));

  StaticText4 = label(this, "StaticText4", QStringLiteral("Enable or Disable dashboard (all widgets)"),
                      {20, 496, 300, 18});
  PushButton2 = button(this, "PushButton2", QStringLiteral("Enable"), {368, 490, 90, 26});
  PushButton3 = button(this, "PushButton3", QStringLiteral("Disable"), {468, 490, 90, 26});

  layout_.Add(StaticText6, StaticText6->geometry(), {true, true, false, false});
  layout_.Add(PopupMenu1, PopupMenu1->geometry(), {true, true, false, false});
  layout_.Add(LibraryBox, LibraryBox->geometry(), {true, true, true, true});
  layout_.Add(GroupBox1, GroupBox1->geometry(), {true, false, true, true});
  layout_.Add(StaticText4, StaticText4->geometry(), {true, false, false, true});
  layout_.Add(PushButton2, PushButton2->geometry(), {false, false, true, true});
  layout_.Add(PushButton3, PushButton3->geometry(), {false, false, true, true});

  LibraryBox->CellClick = [this](int row, int column, int x, int y) { return LibraryBox_CellClick(row, column, x, y); };
  // A row selected from the keyboard is shown as a clicked one: the details
  // never name another widget than the one Save As and Rename act on.
  connect(LibraryBox, &QTreeWidget::itemSelectionChanged, this, [this] {
    const int row = LibraryBox->ListIndex();
    if (row >= 0 && LibraryBox->Cell(row, 0) != Nametext->Text()) LibraryBox_CellClick(row, 0, 0, 0);
  });
  connect(PopupMenu1, &platform::PopupMenu::Change, this, [this] { PopupMenu1_Change(); });
  // Only the user's click acts; ticking the box from code renames nothing.
  connect(EnableBox, &QCheckBox::clicked, this, [this] { EnableBox_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
  connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButton_Action(); });
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(ShowButton, &QPushButton::clicked, this, [this] { ShowButton_Action(); });
  platform::CloseOnCommandW(this);
}

void ManagerWin::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout_.Apply(event->size());
}

void ManagerWin::Open() {
  Guard(QStringLiteral("Error in managerwin.open"), [&] { loadLibrary(manager::kPersonalLibrary); });
}

void ManagerWin::loadLibrary(int index) {
  Guard(QStringLiteral("error in loadlibrary in ManagerWin"), [&] {
    // A library of many bundles takes a while to list.
    const platform::BusyCursor busy;
    // The buttons follow the chosen library and the old rows go first, even
    // when its folder turns out to be missing: nothing of another library
    // stays listed to be acted on.
    SaveButton->setEnabled(index < manager::kSystemLibrary);
    LibraryBox->DeleteAllRows();
    const std::vector<manager::LibraryRow> rows = manager::ListLibrary(manager::LibraryFolder(index));
    // Rows made whole before the list sees them and added in one go: a row
    // added and then filled cell by cell tells the view four times.
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const manager::LibraryRow& r : rows) items.append(new QTreeWidgetItem({r.name, r.modified, r.state, r.path}));
    LibraryBox->addTopLevelItems(items);
  });
  KeepDetailsWithTheList();
}

void ManagerWin::KeepDetailsWithTheList() {
  // The details never show a widget that no row stands for: Save As and
  // Rename act on the selected row, and the box on the name shown.
  if (modDateText->Text() == kInitialDetail) return;
  for (int row = 0; row < LibraryBox->ListCount(); ++row) {
    if (LibraryBox->Cell(row, 0) != Nametext->Text()) continue;
    LibraryBox->SetListIndex(row);
    LibraryBox_CellClick(row, 0, 0, 0);
    return;
  }
  ClearDetails();
}

bool ManagerWin::LibraryBox_CellClick(int row, int, int, int) {
  return platform::GuardOr(QStringLiteral("Error in managerwin.librarybox.cellclick"), false, [&] {
    if (row < 0) return false;
    Nametext->SetText(LibraryBox->Cell(row, 0));
    modDateText->SetText(LibraryBox->Cell(row, 1));
    EnableBox->setChecked(LibraryBox->Cell(row, 2) == QLatin1String("Enabled"));
    return false;
  });
}

namespace {

// Why a rename or copy was refused, in the user's words: a taken name is
// said as such, anything else by the system's text.
QString WhyRefused(const platform::NewPathResult& result, const FolderItem& to) {
  if (result.error != EEXIST) return result.Text();
  return (to.Directory() ? QStringLiteral("A widget named \"") : QStringLiteral("A file named \"")) + to.Name() +
         QStringLiteral("\" is already there.");
}

}  // namespace

void ManagerWin::ClearDetails() {
  Nametext->SetText(kInitialDetail);
  modDateText->SetText(kInitialDetail);
  EnableBox->setChecked(false);
}

void ManagerWin::PopupMenu1_Change() {
  Guard(QStringLiteral("Error in managerwin.popupmenu1"), [&] {
    const int index = PopupMenu1->ListIndex();
    // A widget shown from one library must never be acted on in another.
    ClearDetails();
    loadLibrary(index);
    EnableBox->setEnabled(index < manager::kSystemLibrary);
  });
}

void ManagerWin::ShowRealState() {
  // Nothing was renamed: the widget is still in the state its name says.
  EnableBox->setChecked(manager::StateWord(Nametext->Text()) == QLatin1String("Enabled"));
}

bool ManagerWin::WidgetSelected() const { return LibraryBox->ListIndex() >= 0; }

void ManagerWin::EnableBox_Action() {
  const QString failed = QStringLiteral("Error in managerwin.enablebox");
  const bool done = Guard(failed, [&] {
    const int index = PopupMenu1->ListIndex();
    if (index >= manager::kSystemLibrary || index < 0) return;
    // The empty details name no widget: nothing is renamed, not even an
    // entry that happens to bear their text, and the box undoes the click.
    if (!WidgetSelected()) {
      EnableBox->setChecked(!EnableBox->isChecked());
      platform::MsgBox(failed + u'\n' +
                       QStringLiteral("No widget is selected: click the widget in the list, then tick or untick Enabled."));
      return;
    }
    const FolderItem folder = manager::LibraryFolder(index);
    const QString name = Nametext->Text();
    const QString newName = EnableBox->isChecked() ? manager::EnabledName(name) : manager::DisabledName(name);
    FolderItem from, to;
    if (!newName.isEmpty()) {
      from = folder.Child(name);
      to = folder.Child(newName);
      if (from.IsNil() || to.IsNil()) throw platform::RuntimeError("not a name inside the library");
      if (!SettledBeforeMove(from)) {
        ShowRealState();
        return;
      }
      // In-process and never over an existing entry: a taken name is an error.
      const platform::NewPathResult renamed = platform::RenameNoReplaceErr(from.AbsolutePath(), to.AbsolutePath());
      if (!renamed.Ok()) {
        ShowRealState();
        platform::MsgBox(QStringLiteral("Error code: ") + platform::Str(renamed.error) + u' ' + WhyRefused(renamed, to));
        return;
      }
      Nametext->SetText(newName);
    }
    loadLibrary(index);
    if (!newName.isEmpty()) TellMoved(from, to);
  });
  if (!done) ShowRealState();
}

void ManagerWin::SwitchWidgetHost(bool disabled, const QString& success) {
  // A failed write is reported the way a failed command is, by its exit code.
  Guard(QStringLiteral("Error code: 1"), [&] {
    if (!platform::SetWidgetHostDisabled(disabled)) throw platform::RuntimeError("cannot write the host switch");
    platform::MsgBox(success);
    // The host reads the switch when it next starts; there is nothing to restart.
  });
}

void ManagerWin::PushButton2_Action() {
  SwitchWidgetHost(false, QStringLiteral("Dashboard enabled, now to restart the dock"));
}

void ManagerWin::PushButton3_Action() {
  SwitchWidgetHost(true, QStringLiteral("Dashboard disabled, now to restart the dock"));
}

void ManagerWin::ChangeBundle(Change change) {
  const QString failed = QStringLiteral("Error in managerwin.ChangeButton");
  Guard(failed, [&] {
    // Nothing to copy or move: said before a name is asked for in vain.
    if (!WidgetSelected()) {
      platform::MsgBox(failed + u'\n' +
                       (change == Change::Copy
                            ? QStringLiteral("No widget is selected: click the widget to copy in the list, then Save As.")
                            : QStringLiteral("No widget is selected: click the widget to rename in the list, then Rename.")));
      return;
    }
    platform::SaveDialogOptions options{
        QStringLiteral("Save your Widget"), QStringLiteral("Enter your new widget Name (make sure it ends with .wdgt"),
        manager::LibraryFolder(manager::kPersonalLibrary).AbsolutePath(), QStringLiteral("1") + Nametext->Text()};
    options.isBundle = manager::IsBundle;
    const FolderItem destination = platform::ShowSaveDialog(options);
    if (destination.IsNil()) return;
    const int row = LibraryBox->ListIndex();
    if (row < 0) throw platform::RuntimeError("no row selected");
    const QString source = LibraryBox->Cell(row, 3);
    if (source.isEmpty()) throw platform::RuntimeError("no source bundle");
    // The fixed text first, then what went wrong, when it is known.
    const FolderItem holder = manager::EnclosingBundle(destination);
    if (!holder.IsNil()) {
      platform::MsgBox(failed + u'\n' + u'"' + holder.Name() +
                       QStringLiteral("\" is a widget, not a folder to save into."));
      return;
    }
    // A copy leaves the bundle where it is, and the editor's changes with it.
    if (change == Change::Move && !SettledBeforeMove(FolderItem(source))) return;
    // A big bundle copies (and moves to another disk) off the window's
    // thread, with Cancel after a second; a cancel leaves nothing behind.
    platform::NewPathResult done;
    const QString to = destination.AbsolutePath();
    const QString label = (change == Change::Copy ? QStringLiteral("Copying \"") : QStringLiteral("Moving \"")) +
                          FolderItem(source).Name() + QStringLiteral("\" to \"") + destination.Name() +
                          QStringLiteral("\"…");
    platform::RunCopyWithProgress(label, source, [&](platform::CopyControl& control) {
      done = change == Change::Copy ? platform::CopyToNewPath(source, to, &control)
                                    : platform::MoveToNewPath(source, to, &control);
    });
    // The user's own Cancel needs no message.
    if (done.error == ECANCELED) return;
    if (!done.Ok()) {
      platform::MsgBox(failed + u'\n' + WhyRefused(done, destination));
      return;
    }
    // A widget renamed within the listed library stays selected under its new name.
    const int listed = PopupMenu1->ListIndex();
    if (change == Change::Move && destination.Parent() == manager::LibraryFolder(listed))
      Nametext->SetText(destination.Name());
    loadLibrary(listed);
    if (change == Change::Move) TellMoved(FolderItem(source), destination);
  });
}

void ManagerWin::SaveButton_Action() { ChangeBundle(Change::Copy); }

void ManagerWin::PushButton1_Action() { ChangeBundle(Change::Move); }

void ManagerWin::ShowButton_Action() {
  Guard(QStringLiteral("Error in managerwin.ShowButton"), [&] {
    const FolderItem folder = manager::LibraryFolder(PopupMenu1->ListIndex());
    if (folder.IsNil() || !folder.Launch()) throw platform::RuntimeError("cannot show the library");
  });
}
