#pragma once
// The main window: the widget being edited, the library folders, the file
// tree, the editor and the toolbar.
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <memory>

#include "editor/editsession.h"
#include "kit/controls.h"
#include "platform/folderitem.h"
#include "kit/toolbar.h"
#include "kit/windows.h"

class EditSelectAllField;
class SyntaxColorField;

class Main : public platform::Window<QMainWindow> {
  Q_OBJECT
 public:
  // The main window, created on first use. Its Open follows the
  // application's (start-up queues both), not its creation.
  static Main& Get();
  static Main* Existing();
  static constexpr bool kOpenOnFirstUse = false;

  Main();
  ~Main() override;

  static constexpr int kDesignWidth = 837;
  static constexpr int kDesignHeight = 650;
  static constexpr int kMinWidth = 805;
  static constexpr int kMinHeight = 325;

  // Properties. The widget being edited and the library folders are the
  // session's (editor/editsession.h); the window shows them.
  QString NewWidgetName;   // the name prompt's answer
  platform::FolderItem NewWidgetItem;  // the load chooser's answer
  const platform::FolderItem& Widget() const { return session_.Widget(); }
  const platform::FolderItem& SandBoxFolder() const { return session_.Libraries().sandbox; }
  const platform::FolderItem& AppleWidgets() const { return session_.Libraries().system; }
  const platform::FolderItem& ThirdPartyWidgets() const { return session_.Libraries().personal; }
  const platform::FolderItem& DevExamples() const { return session_.Libraries().examples; }
  const EditSession& Session() const { return session_; }

  // The control array StaticTextx: only member 1 exists.
  platform::StaticText* StaticTextx(int index) const { return index == 1 ? StaticTextx1 : nullptr; }
  // The window's content area (below the menu bar).
  QWidget* Content() const { return content_; }
  const platform::EdgeLockLayout& Locks() const { return *locks_; }

  // Window events.
  void PagePanel1_Open();
  void AddMenuHandlers();
  void Deactivate();
  void Resized();
  void EnableMenuItems();
  void Activate();
  void DropObject(const platform::FolderItem& item);
  void Open();
  bool _EditFind_Action();
  bool _EditReplace_Action();
  bool _ToolbarHelp_Action();
  void QuitTimer1_Action();

  // Toolbar.
  void ToolbarControl_Open();
  void TCLoadAppleButton_Open();
  void TCLoadAppleButton_Action();
  void TCSaveButton_Open();
  void TCSaveButton_Action();
  void TCSaveAsButton_Open();
  void TCSaveAsButton_Action();
  void TCWinWizButton_Open();
  void TCWinWizButton_Action();
  void TCWinMgrButton_Open();
  void TCWinMgrButton_Action();
  void TCBackgroundMGR_Open();
  void TCBackgroundMGR_Action();
  void TCPreviewButton_Open();
  void TCPreviewButton_Action();
  void TCcreateButton_Open();
  void TCcreateButton_Action();
  void TCHelpButton_Open();
  void TCHelpButton_Action();
  int ESToolbarButton1_GetSubWidth();
  void ESToolbarButton1_Open();

  // Loading, saving and previewing a widget.
  void EnableAll(bool enable);
  void reloadFilePop();
  void LoadWidget(const platform::FolderItem& item);
  void SaveWidget();
  void SaveWidgetAs();
  void LoadWidgetFolders(const platform::FolderItem& folder);
  void PreviewWidget();
  void BuildAndPreview();
  void FolderPop_Change();
  QPixmap addIconToFile(const platform::FolderItem& item);

  // File tree and file operations.
  bool FileBox_CellClick(int row, int column, int x, int y);
  void UpBevel_Action();
  void BevelButton1_Action();
  void BevelButton2_Action();
  void BevelButton3_Action();
  void SaveFileButton_Action();
  void DeleteButton_Action();
  bool Editfield1_KeyDown(const QString& key);

  // Keyword sets and find and replace.
  void SetSyntaxWords(int kind);
  void Find(const QString& findText, const QString& replaceText, int mode);

 protected:
  // Unsaved edits are asked about before the window closes (main_unsaved.cpp).
  bool CancelClose() override;
  // The window's Close event: closing the main window ends the program.
  void Closed() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  // Loading, saving and previewing (main_widget.cpp, main_unsaved.cpp).
 public:
  // When the editor holds changes not yet saved, asks whether to save them
  // first: Save (saves as the Save button does; true only when that worked),
  // Don't Save (true) or Cancel (false: the caller leaves everything as it
  // was). True at once when there is nothing unsaved (main_unsaved.cpp).
  bool AskToSaveChanges();
  // The same question, but only when the widget being edited lies inside
  // folder, which is about to go away: Don't Save then drops the changes
  // from the editor, so nothing asks about them again or saves them into
  // the folder's successor. True when the folder may go.
  bool AskToSaveChangesInside(const platform::FolderItem& folder);
  // After the folder from has moved to to elsewhere (the widget manager):
  // when the widget being edited was from or lay in it, the editor goes on
  // with it at its new place, text and file name as they were, when that is
  // in the sandbox; anywhere else it closes the widget (only sandbox copies
  // are edited) and says so. Nothing names the old place afterwards.
  void FollowMovedFolder(const platform::FolderItem& from, const platform::FolderItem& to);

 protected:
  // SaveWidget's work; false (after saying why) when the widget could not be
  // installed whole.
  bool InstallWidget();
  // Empties the editor, the file name and the notice for another widget.
  void ClearEditor();
  // No widget is edited any more: the lists are emptied, the editing
  // controls switched off and the welcome page shown.
  void CloseWidget();
  // Lists the folders of widget anew; the folder that was current (by its
  // name) stays current, so the list and Save go on working on it.
  void ReloadFoldersKeepingCurrent(const platform::FolderItem& widget);
  // While the editor page is shown, highlights the row of the file the text
  // was read from or saved to (none when that file is not listed).
  void HighlightOpenFile();
  // Tells the session whether the text holds unsaved changes; returns that.
  bool SyncUnsaved();

  // The widget, the library folders, the open text file and whether the
  // editor holds unsaved changes, with the decisions taken on them.
  EditSession session_;

  // The toolbar and the menus (main_toolbar.cpp, main_menus.cpp).
 public:
  // The editor operations that the toolbar and the File menu reach. They are
  // this window's own; tests put recorders in their place.
  struct Operations {
    std::function<void()> ShowLoadWidgetChooser;  // returns when the chooser has closed
    std::function<void(const platform::FolderItem&)> LoadWidget;
    std::function<void()> SaveWidget, SaveWidgetAs, PreviewWidget, BuildAndPreview;
  };
  Operations operations = OwnOperations();
  Operations OwnOperations();

 private:
  // Shows the application's menu bar in this window and binds the window's items.
  void ShowMenuBar();

 private:
  // Controls, in creation order. Each is named as its member
  // (objectName), so tests reach them with FindControl; the control
  // array StaticTextx is named "StaticTextx".
  platform::PagePanel* PagePanel1 = nullptr;
  platform::StaticText* StaticTextx1 = nullptr;
  platform::StaticText* VersionText = nullptr;
  platform::ESToolbarController* ToolbarControl = nullptr;
  platform::ESToolbarButton* TCLoadAppleButton = nullptr;
  platform::ESToolbarEndcap* TCEndCap = nullptr;
  platform::ESToolbarButton* TCSaveButton = nullptr;
  platform::ESToolbarButton* TCSaveAsButton = nullptr;
  platform::ESToolbarButton* TCWinMgrButton = nullptr;
  platform::ESToolbarButton* TCPreviewButton = nullptr;
  platform::ESToolbarFlexibleSpace* ESToolbarButton1 = nullptr;
  platform::PopupMenu* FolderPop = nullptr;
  platform::StaticText* RememberText = nullptr;
  platform::Listbox* FileBox = nullptr;
  platform::BevelButton* UpBevel = nullptr;
  platform::BevelButton* BevelButton1 = nullptr;
  platform::BevelButton* BevelButton2 = nullptr;
  platform::BevelButton* BevelButton3 = nullptr;
  platform::Canvas* Canvas1 = nullptr;
  platform::PopupMenu* FilePop = nullptr;
  platform::StaticText* WidgetNameText = nullptr;
  QPushButton* SaveFileButton = nullptr;
  EditSelectAllField* FileNameText = nullptr;
  platform::Canvas* Canvas2 = nullptr;
  platform::StaticText* StaticText13 = nullptr;
  platform::StaticText* StaticText15 = nullptr;
  QTimer* QuitTimer1 = nullptr;
  platform::ESToolbarButton* TCWinWizButton = nullptr;
  platform::ESToolbarButton* TCcreateButton = nullptr;
  platform::ESToolbarButton* TCHelpButton = nullptr;
  platform::BevelButton* DeleteButton = nullptr;
  SyntaxColorField* Editfield1 = nullptr;
  platform::ESToolbarButton* TCBackgroundMGR = nullptr;

  void CreateControls();
  void AttachHandlers();
  bool AcceptsDrop(const QString& path) const;

  QWidget* content_ = nullptr;
  std::unique_ptr<platform::EdgeLockLayout> locks_;
  QStringList acceptedDropTypes_;
};

// Whether a name typed by the user can name a file or folder: not empty,
// "." or "..", and holding no "/", NUL, line break or tab. Says why not.
bool NameIsUsable(const QString& name);

// True when the application's own folder can be written to.
bool ApplicationFolderWriteable();
