#pragma once
// The modeless "Widget Manager": lists one of three widget libraries, shows
// the row the user clicks, enables and disables a widget by renaming its
// bundle, copies, renames and reveals bundles, and switches the widget host.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

#include "kit/controls.h"
#include "kit/windows.h"

class ManagerWin : public platform::Window<QWidget> {
  Q_OBJECT
  // Window<>'s forwarding constructor would otherwise pose as a copy.
  Q_DISABLE_COPY_MOVE(ManagerWin)

 public:
  ManagerWin();

  static constexpr int kDesignWidth = 578;
  static constexpr int kDesignHeight = 542;

  platform::Listbox* LibraryBox = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  platform::StaticText* StaticText1 = nullptr;
  platform::StaticText* StaticText2 = nullptr;
  platform::StaticText* StaticText3 = nullptr;
  platform::StaticText* Nametext = nullptr;
  platform::StaticText* modDateText = nullptr;
  QCheckBox* EnableBox = nullptr;
  platform::PopupMenu* PopupMenu1 = nullptr;
  platform::StaticText* StaticText6 = nullptr;
  QPushButton* deleteButton = nullptr;
  QPushButton* ShowButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* PushButton1 = nullptr;
  platform::StaticText* StaticText4 = nullptr;
  QPushButton* PushButton2 = nullptr;
  QPushButton* PushButton3 = nullptr;

  // Lists library index (0 personal, 1 sandbox, 2 system) in LibraryBox.
  void loadLibrary(int index);

  void Open();
  bool LibraryBox_CellClick(int row, int column, int x, int y);
  void PopupMenu1_Change();
  void EnableBox_Action();
  void PushButton2_Action();
  void PushButton3_Action();
  void SaveButton_Action();
  void PushButton1_Action();
  void ShowButton_Action();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Change { Copy, Move };
  // Save As and Rename: the same steps, a copy or a move at the end.
  void ChangeBundle(Change change);
  // The widget host's switch and its message.
  void SwitchWidgetHost(bool disabled, const QString& success);
  // Ticks the box when the widget in the name field is enabled: after a
  // failed rename it shows what is on disk, not the click.
  void ShowRealState();
  // A row is selected: the one widget Save As, Rename and the box act on
  // (after a listing, the one the details show, see KeepDetailsWithTheList).
  bool WidgetSelected() const;
  // Back to the initial texts, the box unticked.
  void ClearDetails();
  // After a listing: the widget the details show is selected again, with
  // its row's date and state, or the details go when it is no longer listed.
  void KeepDetailsWithTheList();

  platform::EdgeLockLayout layout_{this, QSize(kDesignWidth, kDesignHeight)};
};
