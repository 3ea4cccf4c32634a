/*
 * Builds and runs the editor's main window. The constructor creates every control inside content_,
 * records each one's design rectangle and edge locks in locks_, connects the handlers, sizes the
 * window and calls each control's Open hook. Open then sets the drop types and shows the version.
 * It disables the editing controls until a widget is loaded, passes the settled widget libraries
 * to session_, and starts a one-second check that the program's folder can be written. Each resize
 * of content_ reaches Resized through eventFilter, which reapplies the locks and stretches the
 * toolbar. Drags are accepted only when every dropped file matches one of acceptedDropTypes_.
 */
#include "editor/main_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QResizeEvent>
#include <QTextDocument>
#include <QUrl>

#include "controls/editselectallfield.h"
#include "editor/syntaxcolorfield.h"
#include "platform/errors.h"
#include "platform/filetypes.h"
#include "platform/messages.h"
#include "kit/windows.h"
#include "shell/appstate.h"
#include "shell/libraries.h"
#include "shell/menu.h"
#include "shell/pictures.h"

using platform::EdgeLocks;
using platform::FolderItem;

namespace {

// Going by these constants' names, the four flags read left, top, right, bottom; kNone pins no
// edge, so the control keeps its design rectangle at any window size.
constexpr EdgeLocks kNone{};
constexpr EdgeLocks kLT{true, true, false, false};
constexpr EdgeLocks kTR{false, true, true, false};
constexpr EdgeLocks kLTB{true, true, false, true};
constexpr EdgeLocks kLB{true, false, false, true};
constexpr EdgeLocks kLTRB{true, true, true, true};

// Naming and returning the same pointer lets a control be created, named and stored in one
// expression.
template <class T>
T* Named(T* control, const char* name) {
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

}  // namespace

Main& Main::Get() { return platform::Instance<Main>(); }

Main* Main::Existing() { return platform::ExistingInstance<Main>(); }

// The order matters: handlers need the controls, and the window height needs the menu bar.
// installEventFilter lets eventFilter see content_'s resizes.
Main::Main() {
  setObjectName(QStringLiteral("Main"));
  setWindowTitle(QStringLiteral("Pellora by Brenvik Design"));
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("MainContent"));
  setCentralWidget(content_);
  content_->setMinimumSize(kMinWidth, kMinHeight);
  content_->setMaximumSize(32000, 32000);
  content_->installEventFilter(this);
  // The design size is the reference that every recorded rectangle is measured from when the locks
  // are applied to another size.
  locks_ = std::make_unique<platform::EdgeLockLayout>(content_, QSize(kDesignWidth, kDesignHeight));
  CreateControls();
  AttachHandlers();
  ShowMenuBar();
  // resize sizes the whole main window, but the controls sit on content_, so the menu bar's height
  // is added. With a 22-pixel bar, content_ keeps the full design height below it.
  resize(kDesignWidth, kDesignHeight + (menuBar() ? menuBar()->sizeHint().height() : 0));
  content_->resize(kDesignWidth, kDesignHeight);
  // Applied once at design size so every control starts at its design rectangle before the first
  // resize event arrives.
  locks_->Apply(QSize(kDesignWidth, kDesignHeight));

  // The controls' Open events, before the window's own.
  PagePanel1_Open();
  ToolbarControl_Open();
  TCLoadAppleButton_Open();
  TCSaveButton_Open();
  TCSaveAsButton_Open();
  TCWinMgrButton_Open();
  TCPreviewButton_Open();
  ESToolbarButton1_Open();
  TCWinWizButton_Open();
  TCcreateButton_Open();
  TCHelpButton_Open();
  TCBackgroundMGR_Open();
  FileNameText->Open();
  Editfield1->Open();
  TraceStartup(QStringLiteral("Main created"));
}

Main::~Main() = default;

void Main::CreateControls() {
  using namespace platform;
  // Rectangles are given in content_ coordinates and recorded that way. A control on a page is
  // moved by that page's offset within content_. With the page at the panel's corner (222,101),
  // Editfield1's 228,104 becomes 6,3 inside it.
  auto place = [this](QWidget* w, int left, int top, int width, int height, EdgeLocks locks) {
    locks_->Add(w, QRect(left, top, width, height), locks);
    QWidget* parent = w->parentWidget();
    QPoint origin = parent && parent != content_ ? parent->mapTo(content_, QPoint(0, 0)) : QPoint();
    w->setGeometry(QRect(left, top, width, height).translated(-origin));
  };

  PagePanel1 = Named(new PagePanel(4, content_), "PagePanel1");
  place(PagePanel1, 222, 101, 612, 550, kLTRB);
  QWidget* page0 = PagePanel1->Page(0);
  QWidget* page1 = PagePanel1->Page(1);
  QWidget* page3 = PagePanel1->Page(3);
  // Shows page 0 while building; the Open hooks below and Open itself switch to page 3, the page
  // with the version and title.
  PagePanel1->setCurrentIndex(0);

  StaticTextx1 = Named(new StaticText(page3), "StaticTextx");
  StaticTextx1->setProperty("Index", 1);
  StaticTextx1->SetText(QStringLiteral("Version:"));
  StaticTextx1->setFont(SystemFont(12));
  place(StaticTextx1, 249, 155, 53, 20, kNone);

  VersionText = Named(new StaticText(page3), "VersionText");
  VersionText->SetText(QStringLiteral("3.0 beta"));
  VersionText->setFont(SystemFont(12, false, true));
  place(VersionText, 318, 155, 251, 20, kNone);

  // The toolbar has no edge locks: the kit places its items, and the window
  // keeps the controller as wide as itself.
  ToolbarControl = Named(new ESToolbarController(content_), "ToolbarControl");
  // Not placed through place, so the locks never move it; Resized alone sets its width.
  ToolbarControl->setGeometry(7, 1, 790, 59);
  auto toolbarButton = [&](const char* name, int left, int top) {
    auto* b = Named(new ESToolbarButton(ToolbarControl), name);
    // Toolbar items are also given in content_ terms: TCLoadAppleButton at 15,4 ends up at 8,3
    // inside the controller at 7,1.
    b->setGeometry(QRect(left, top, 65, 40).translated(-ToolbarControl->pos()));
    return b;
  };
  TCLoadAppleButton = toolbarButton("TCLoadAppleButton", 15, 4);
  TCEndCap = Named(new ESToolbarEndcap(ToolbarControl), "TCEndCap");
  TCEndCap->setGeometry(QRect(773, 4, 16, 42).translated(-ToolbarControl->pos()));
  TCSaveButton = toolbarButton("TCSaveButton", 92, 4);
  TCSaveAsButton = toolbarButton("TCSaveAsButton", 169, 4);
  TCWinMgrButton = toolbarButton("TCWinMgrButton", 308, 4);
  TCPreviewButton = toolbarButton("TCPreviewButton", 467, 4);
  ESToolbarButton1 = Named(new ESToolbarFlexibleSpace(ToolbarControl), "ESToolbarButton1");
  ESToolbarButton1->setGeometry(QRect(621, 1, 74, 52).translated(-ToolbarControl->pos()));

  FolderPop = Named(new PopupMenu(content_), "FolderPop");
  FolderPop->setFont(SystemFont(12));
  // A placeholder row only: LoadWidgetFolders deletes all rows and adds its own root row.
  FolderPop->AddRow(QStringLiteral("Root folder"));
  FolderPop->setCurrentIndex(0);
  place(FolderPop, 19, 71, 157, 22, kNone);

  RememberText = Named(new StaticText(content_), "RememberText");
  RememberText->SetText(QStringLiteral("Please Save"));
  RememberText->setFont(SystemFont(0, true));
  // A palette colour, not a style sheet: the first style sheet makes Qt build
  // its style-sheet style while the window is still being put together.
  {
    QPalette red = RememberText->palette();
    red.setColor(QPalette::WindowText, QColor(144, 0, 0));
    RememberText->setPalette(red);
  }
  RememberText->setVisible(false);
  // It follows the file-name field beside it: kept at its left edge, the
  // field would cover its end in a narrower window. Its box ends where the
  // design's does and reaches a little further left, so that the bold text
  // (88 pixels in DejaVu Sans) fits whole.
  place(RememberText, 545, 68, 92, 22, kTR);

  // Two columns: reloadFilePop puts each entry's name in column 0 and its absolute path in column
  // 1.
  FileBox = Named(new Listbox(2, content_), "FileBox");
  FileBox->setFont(SystemFont());
  place(FileBox, 15, 101, 201, 500, kLTB);

  auto bevel = [&](const char* name, QPixmap icon, int left, int top, EdgeLocks locks, const char* tip) {
    auto* b = Named(new BevelButton(content_), name);
    b->SetIcon(icon);
    if (tip) b->setToolTip(QString::fromLatin1(tip));
    place(b, left, top, 28, 28, locks);
    return b;
  };
  UpBevel = bevel("UpBevel", pictures::BAR32folderUp(), 188, 68, kNone, nullptr);
  BevelButton1 = bevel("BevelButton1", pictures::BAR32folderadd(), 15, 608, kLB, "Add a folder to the widget");
  BevelButton2 = bevel("BevelButton2", pictures::BAR32add(), 82, 608, kLB, "Add an existing file to your widget");
  BevelButton3 = bevel("BevelButton3", pictures::BAR32pageadd(), 48, 608, kLB, "Add a new blank file");

  Canvas1 = Named(new Canvas(page1), "Canvas1");
  place(Canvas1, 228, 101, 442, 437, kLTRB);

  FilePop = Named(new PopupMenu(content_), "FilePop");
  FilePop->setFont(SystemFont(12));
  FilePop->setVisible(false);
  // Hidden but still filled and read: FolderPop_Change and reloadFilePop set its index, and
  // LoadWidgetFolders lists file names in it.
  place(FilePop, 61, 640, 29, 11, kNone);

  WidgetNameText = Named(new StaticText(content_), "WidgetNameText");
  WidgetNameText->SetText(QStringLiteral(".."));
  WidgetNameText->setFont(SystemFont());
  place(WidgetNameText, 220, 69, 171, 20, kNone);

  SaveFileButton = Named(new QPushButton(QStringLiteral("Save"), content_), "SaveFileButton");
  SaveFileButton->setFont(SystemFont());
  SaveFileButton->setAutoDefault(false);
  // A click leaves the keyboard focus where it was, in the text being typed:
  // a button that took it would swallow the next keys, and Space would press
  // it again. Tab still reaches it.
  SaveFileButton->setFocusPolicy(Qt::TabFocus);
  place(SaveFileButton, 763, 69, 60, 20, kTR);

  FileNameText = Named(new EditSelectAllField(content_), "FileNameText");
  FileNameText->setFont(SystemFont(12));
  place(FileNameText, 639, 69, 115, 22, kTR);
  AddMenuHandler(FileNameText, QStringLiteral("EditSelectAll"), [f = FileNameText] { return f->_EditSelectAll_Action(); });

  Canvas2 = Named(new Canvas(page3), "Canvas2");
  Canvas2->SetBackdrop(pictures::PelloraFlow());
  place(Canvas2, 317, 187, 261, 327, kNone);

  StaticText13 = Named(new StaticText(page3), "StaticText13");
  StaticText13->SetText(QStringLiteral("Pellora by Brenvik Design"));
  StaticText13->setFont(SystemFont(24));
  place(StaticText13, 244, 101, 371, 42, kNone);

  StaticText15 = Named(new StaticText(page3), "StaticText15");
  StaticText15->SetText(QStringLiteral("Create your widgets\r\rManage your widgets\r\rModify your widgets"));
  StaticText15->setFont(SystemFont(12));
  StaticText15->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  StaticText15->setAutoFillBackground(true);
  place(StaticText15, 317, 509, 246, 85, kNone);

  // Single-shot, so the folder check in QuitTimer1_Action runs once, a second after Open starts
  // it.
  QuitTimer1 = new QTimer(this);
  QuitTimer1->setObjectName(QStringLiteral("QuitTimer1"));
  QuitTimer1->setSingleShot(true);
  QuitTimer1->setInterval(1000);

  TCWinWizButton = toolbarButton("TCWinWizButton", 237, 4);
  TCcreateButton = toolbarButton("TCcreateButton", 544, 4);
  TCHelpButton = toolbarButton("TCHelpButton", 704, 1);

  DeleteButton = bevel("DeleteButton", pictures::remove(), 188, 608, kLB, "Remove a folder or file from your widget");

  Editfield1 = Named(new SyntaxColorField(page0), "Editfield1");
  Editfield1->setFont(MonacoFont());
  // Tab moves the focus instead of typing a tab character into the text.
  Editfield1->setTabChangesFocus(true);
  Editfield1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Editfield1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  place(Editfield1, 228, 104, 595, 532, kLTRB);

  TCBackgroundMGR = toolbarButton("TCBackgroundMGR", 390, 9);
}

void Main::AttachHandlers() {
  // A folder change relists that folder's files in FileBox and FilePop and resets FilePop to its
  // first row.
  connect(FolderPop, &platform::PopupMenu::Change, this, [this] { FolderPop_Change(); });
  FileBox->CellClick = [this](int row, int column, int x, int y) { return FileBox_CellClick(row, column, x, y); };
  connect(UpBevel, &QToolButton::clicked, this, [this] { UpBevel_Action(); });
  connect(BevelButton1, &QToolButton::clicked, this, [this] { BevelButton1_Action(); });
  connect(BevelButton2, &QToolButton::clicked, this, [this] { BevelButton2_Action(); });
  connect(BevelButton3, &QToolButton::clicked, this, [this] { BevelButton3_Action(); });
  connect(SaveFileButton, &QPushButton::clicked, this, [this] { SaveFileButton_Action(); });
  connect(DeleteButton, &QToolButton::clicked, this, [this] { DeleteButton_Action(); });
  Editfield1->OnKeyDown = [this](const QString& key) { return Editfield1_KeyDown(key); };
  // The "Please Save" label follows the document's modified flag directly. ClearEditor's
  // setModified(false) hides it, and the first edit shows it.
  connect(Editfield1->document(), &QTextDocument::modificationChanged, RememberText, &QWidget::setVisible);
  connect(QuitTimer1, &QTimer::timeout, this, [this] { QuitTimer1_Action(); });
  connect(TCLoadAppleButton, &platform::ESToolbarButton::Action, this, [this] { TCLoadAppleButton_Action(); });
  connect(TCSaveButton, &platform::ESToolbarButton::Action, this, [this] { TCSaveButton_Action(); });
  connect(TCSaveAsButton, &platform::ESToolbarButton::Action, this, [this] { TCSaveAsButton_Action(); });
  connect(TCWinWizButton, &platform::ESToolbarButton::Action, this, [this] { TCWinWizButton_Action(); });
  connect(TCWinMgrButton, &platform::ESToolbarButton::Action, this, [this] { TCWinMgrButton_Action(); });
  connect(TCBackgroundMGR, &platform::ESToolbarButton::Action, this, [this] { TCBackgroundMGR_Action(); });
  connect(TCPreviewButton, &platform::ESToolbarButton::Action, this, [this] { TCPreviewButton_Action(); });
  connect(TCcreateButton, &platform::ESToolbarButton::Action, this, [this] { TCcreateButton_Action(); });
  connect(TCHelpButton, &platform::ESToolbarButton::Action, this, [this] { TCHelpButton_Action(); });
  ESToolbarButton1->GetSubWidth = [this] { return ESToolbarButton1_GetSubWidth(); };
}

// AskToSaveChanges and AskToSaveChangesInside call this before deciding, so the session never acts
// on a stale flag.
bool Main::SyncUnsaved() {
  // The text's own state is the truth (an undo may take it back to what was
  // saved, and the text field settles it without always saying so); the
  // session decides with it.
  session_.SetUnsaved(Editfield1->document()->isModified());
  return session_.Unsaved();
}

void Main::PagePanel1_Open() { PagePanel1->SetValue(3); }

void Main::Open() {
  TraceStartup(QStringLiteral("Main.Open"));
  // Any exception during setup lands below. An unwritable program folder quits the program;
  // otherwise only a message is shown and the window stays.
  try {
    // Folders and four image kinds; AcceptsDrop tests each dropped path against these in turn.
    acceptedDropTypes_ = {QStringLiteral("special/folder"), QStringLiteral("image/jpeg"),
                          QStringLiteral("image/gif"), QStringLiteral("image/png"),
                          QStringLiteral("image/tiff")};
    setAcceptDrops(true);
    VersionText->SetText(AppState::Instance() ? AppState::Instance()->CurrentVersionBrenvik : QString());
    PagePanel1->SetValue(3);
    ToolbarControl->InitWithView(0);
    // Editing controls stay off until LoadWidget enables them with EnableAll(true).
    EnableAll(false);

    session_.SetLibraries(SettleWidgetLibraries());

    SetSyntaxWords(0);
    // The one-shot check runs after the window has had a second to appear.
    QuitTimer1->start(1000);
  } catch (...) {
    if (!ApplicationFolderWriteable()) {
      platform::MsgBox(QStringLiteral(
          "Please copy the program's folder to your hard drive and run again. The program will quit now"));
      QCoreApplication::quit();
    } else {
      platform::MsgBox(QStringLiteral("Error in Main.open"));
    }
  }
}

// An exception from the check counts as not writable, which leads both callers to their quit
// message.
bool ApplicationFolderWriteable() {
  try {
    return platform::GetFolderItem(QString()).IsWriteable();
  } catch (...) {
    return false;
  }
}

// The same test as Open's error path, so an unwritable folder quits even when setup succeeded.
void Main::QuitTimer1_Action() {
  if (!ApplicationFolderWriteable()) {
    platform::MsgBox(QStringLiteral("Please copy this program to your applications folder and run again"));
    QCoreApplication::quit();
  }
}

// Only these six controls change: the toolbar, FileBox, the bevel buttons other than UpBevel, and
// Editfield1 keep their state.
void Main::EnableAll(bool enable) {
  platform::Guard(QStringLiteral("Error in enableall"), [&] {
    FileNameText->setEnabled(enable);
    FilePop->setEnabled(enable);
    FolderPop->setEnabled(enable);
    WidgetNameText->setEnabled(enable);
    SaveFileButton->setEnabled(enable);
    UpBevel->setEnabled(enable);
  });
}

void Main::Activate() {
  ToolbarControl->Enable(true);
  update();
}

void Main::Deactivate() {}

// The locks move every placed control for the new size. The toolbar is stretched by hand to the
// full width at x 0, not its design x of 7, then told to lay out its items again.
void Main::Resized() {
  platform::Guard(QStringLiteral("error in main.resized"), [&] {
    const QSize size = content_->size();
    locks_->Apply(size);
    ToolbarControl->setGeometry(0, ToolbarControl->y(), size.width(), ToolbarControl->height());
    update();
    ToolbarControl->Resized();
    ToolbarControl->update();
  });
}

void Main::Closed() { QCoreApplication::quit(); }

// Without an application state the throw is reported through Guard's message and nothing is
// processed.
void Main::DropObject(const FolderItem& item) {
  platform::Guard(QStringLiteral("Error in main.dropobject"), [&] {
    if (!AppState::Instance()) throw platform::RuntimeError("no application");
    AppState::Instance()->ProcessDrop(item);
  });
}

// True at the first matching type; an empty type list accepts nothing.
bool Main::AcceptsDrop(const QString& path) const {
  for (const QString& type : acceptedDropTypes_)
    if (platform::MatchesFileType(path, type)) return true;
  return false;
}

// Only resizes of content_ are acted on, and every event still goes on to the base class, so
// nothing is consumed here.
bool Main::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) Resized();
  return QMainWindow::eventFilter(watched, event);
}

// The base class handles the change first; only activation changes switch the toolbar on or leave
// it alone.
void Main::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) Activate();
    else Deactivate();
  }
}

// All or nothing: one URL that is not a local file or matches no type rejects the whole drag, and
// so does an empty URL list.
void Main::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  for (const QUrl& url : urls)
    if (!url.isLocalFile() || !AcceptsDrop(url.toLocalFile())) return;
  event->acceptProposedAction();
}

// Each acceptable file is dropped on its own; the others are skipped silently, and the drop is
// accepted either way.
void Main::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && AcceptsDrop(url.toLocalFile())) DropObject(FolderItem(url.toLocalFile()));
  event->acceptProposedAction();
}
