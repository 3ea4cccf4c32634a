#pragma once
// The one-line name prompt; its answer goes to Main.NewWidgetName.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "kit/controls.h"
#include "kit/windows.h"

class WidgetSaveAsWin : public platform::Window<QDialog> {
  Q_OBJECT
 public:
  WidgetSaveAsWin();

  // The one instance, made from the layout when none is open. Shown with
  // ShowModal, which returns when the prompt has closed; every answer closes
  // it, so each showing starts from the layout.
  static WidgetSaveAsWin& Instance();
  static WidgetSaveAsWin* Existing();

  platform::StaticText* StaticText1 = nullptr;
  QLineEdit* EditField1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  QPushButton* SaveButton = nullptr;

  void SaveButton_Action();
  void PushButton2_Action();

 protected:
  // Esc is Cancel.
  void reject() override;
  // Closing it any other way than with Save (the close box too) is Cancel.
  void Closed() override;

 private:
  bool saved_ = false;
};
