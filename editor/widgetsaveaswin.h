#pragma once
// The one-line name prompt; its answer goes to Main.NewWidgetName.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "platform/controls.h"

class WidgetSaveAsWin : public QDialog {
  Q_OBJECT
 public:
  WidgetSaveAsWin();

  // The one instance, made from the layout when none is open.
  static WidgetSaveAsWin& Instance();
  static WidgetSaveAsWin* Existing();

  platform::StaticText* StaticText1 = nullptr;
  QLineEdit* EditField1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  QPushButton* SaveButton = nullptr;

  // Shows the prompt modally; returns when it has closed (and is destroyed).
  void ShowModal();

  void SaveButton_Action();
  void PushButton2_Action();

 protected:
  // Esc and the close box are Cancel.
  void reject() override;
};
