/*
 * Builds the Load Widget chooser. Five radio buttons pick a source, LoadFolder lists that source's
 * visible subfolders by name and full path, and Load turns the selected row's path into
 * Main.NewWidgetItem before closing. Cancel and Esc set Main.NewWidgetItem to nil. The Other
 * choice skips the list and hands a folder picked in a system dialog straight to Main.
 * ShowModalWithin is the way in: it clears the earlier answer, replaces any open chooser with a
 * new one and blocks until it closes.
 */
#include "editor/loadwidgetwindow.h"

#include <QHeaderView>

#include "editor/main_window.h"
#include "platform/dialogs.h"
#include "platform/folderitem.h"
#include "platform/messages.h"
#include "kit/windows.h"

using platform::FolderItem;

LoadWidgetWindow::LoadWidgetWindow() : Window(Main::Existing()) {
  setObjectName(QStringLiteral("LoadWidgetWindow"));
  setWindowTitle(QStringLiteral("Load Widget"));
  // The chooser is window-modal over the main window when one exists, and application-modal
  // otherwise.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  setMinimumSize(64, 64);
  resize(550, 384);
  setFont(platform::SystemFont());

  StaticText1 = platform::PlaceControl(new platform::StaticText(this), "StaticText1", 20, 2, 510, 20);
  StaticText1->SetText(QStringLiteral("Choose where to load your widget from (just select and click load)"));

  struct Choice {
    const char* caption;
    int left, width;
  };
  // Holds the caption, left edge and width of each radio button, all on one row at y 26. The array
  // index is the number that LoadFolder switches on.
  static constexpr Choice kChoices[5] = {
      {"Apple", 20, 64}, {"3rd Party", 106, 85}, {"Sandbox", 206, 80},
      {"Developer Examples", 298, 156}, {"Other", 464, 66}};
  for (int i = 0; i < 5; ++i) {
    auto* radio = platform::PlaceControl(new QRadioButton(QString::fromLatin1(kChoices[i].caption), this), "RadioButtonX",
                        kChoices[i].left, 26, kChoices[i].width, 20);
    radio->setProperty("Index", i);
    connect(radio, &QRadioButton::clicked, this, [this, i] { RadioButtonX_Action(i); });
    RadioButtonX[i] = radio;
  }
  RadioButtonX[0]->setChecked(true);

  ListBox1 = platform::PlaceControl(new platform::Listbox(2, this), "ListBox1", 20, 58, 510, 286);
  // Column 1 holds the full path that Load reads back; it is shown beside the name under headers.
  ListBox1->setColumnHidden(1, false);
  ListBox1->setHeaderHidden(false);
  ListBox1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path")});
  // The name column takes 35% of the list's 510-pixel width, which is 510 * 35 / 100 = 178 pixels
  // in integer arithmetic.
  ListBox1->header()->resizeSection(0, 510 * 35 / 100);

  PushButton2 = platform::PlaceControl(new QPushButton(QStringLiteral("Cancel"), this), "PushButton2", 20, 356, 69, 20);
  PushButton2->setAutoDefault(false);
  PushButton1 = platform::PlaceControl(new QPushButton(QStringLiteral("Load"), this), "PushButton1", 461, 356, 69, 20);
  PushButton1->setAutoDefault(false);
  // Return loads the selected widget, as in any chooser.
  PushButton1->setDefault(true);
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

LoadWidgetWindow::~LoadWidgetWindow() = default;

LoadWidgetWindow* LoadWidgetWindow::Existing() { return platform::ExistingInstance<LoadWidgetWindow>(); }

void LoadWidgetWindow::ShowModalWithin(QWidget* parent) {
  // A chooser dismissed in any way must not hand back an earlier choice.
  Main::Get().NewWidgetItem = FolderItem();
  // Each showing starts from the layout.
  if (LoadWidgetWindow* earlier = Existing()) earlier->Close();
  LoadWidgetWindow& chooser = platform::Instance<LoadWidgetWindow>();
  if (chooser.parentWidget() != parent) {
    // Passing the current flags keeps the chooser a top-level window. Calling setParent with only
    // a parent would drop the window type and make it a child widget.
    chooser.setParent(parent, chooser.windowFlags());
    chooser.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  }
  chooser.ShowModal();
}

void LoadWidgetWindow::PushButton1_Action() {
  // ListIndex is negative when no row is selected; the chooser then stays open after the message.
  const int row = ListBox1->ListIndex();
  if (row < 0) {
    platform::MsgBox(QStringLiteral("Please select the widget to open"));
    return;
  }
  // The folder is found by the path column, not by the shown name.
  Main::Get().NewWidgetItem = platform::GetFolderItem(ListBox1->Cell(row, 1));
  Close();
}

void LoadWidgetWindow::RadioButtonX_Action(int index) { LoadFolder(index); }

void LoadWidgetWindow::PushButton2_Action() {
  Main::Get().NewWidgetItem = FolderItem();
  Close();
}

void LoadWidgetWindow::reject() { PushButton2_Action(); }

// Source 0 is listed on opening, matching the radio button checked in the constructor.
void LoadWidgetWindow::Open() { LoadFolder(0); }

void LoadWidgetWindow::LoadFolder(int index) {
  platform::Guard(QStringLiteral("error in loadfolder in LoadWidgetWindow"), [&] {
    Main& main = Main::Get();
    FolderItem folder;
    switch (index) {
      case 0: folder = main.AppleWidgets(); break;
      case 1: folder = main.ThirdPartyWidgets(); break;
      case 2: folder = main.SandBoxFolder(); break;
      case 3: folder = main.DevExamples(); break;
      case 4: {
        const FolderItem chosen = platform::SelectFolder(QStringLiteral("Choose the widget folder to load"));
        // A cancelled folder dialog leaves the chooser open with its list as it was.
        if (chosen.IsNil()) return;
        main.NewWidgetItem = chosen;
        Close();
        return;
      }
      default: return;
    }
    // A missing source returns before the rows are deleted, so the list keeps showing the previous
    // source's folders.
    if (folder.IsNil() || !folder.Exists()) return;
    ListBox1->DeleteAllRows();
    for (const FolderItem& entry : folder.Entries()) {
      // A hidden folder is never a widget: a disk's own Trash (".Trash-0")
      // or a copy still being built under a hidden name.
      if (!entry.Directory() || entry.Name().startsWith(u'.')) continue;
      ListBox1->AddRow(entry.Name());
      // The row just added is the last one, so its path goes into row ListCount() - 1.
      ListBox1->SetCell(ListBox1->ListCount() - 1, 1, entry.AbsolutePath());
    }
  });
}
