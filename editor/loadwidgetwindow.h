#pragma once
// The load-widget chooser; its answer goes to Main.NewWidgetItem.
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include "kit/controls.h"
#include "kit/windows.h"

class LoadWidgetWindow : public platform::Window<QDialog> {
  Q_OBJECT
 public:
  // Made within the main window, modal to it.
  LoadWidgetWindow();
  ~LoadWidgetWindow() override;

  static LoadWidgetWindow* Existing();
  // Makes a fresh chooser, shows it modally within parent and returns when
  // it has closed; Main.NewWidgetItem then holds the choice or nil.
  static void ShowModalWithin(QWidget* parent);

  // Controls, in layout order.
  platform::StaticText* StaticText1 = nullptr;
  QRadioButton* RadioButtonX[5] = {};
  platform::Listbox* ListBox1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  QPushButton* PushButton1 = nullptr;

  void PushButton1_Action();
  void RadioButtonX_Action(int index);
  void PushButton2_Action();
  void Open();
  void LoadFolder(int index);

 protected:
  // Esc is Cancel.
  void reject() override;
};
