#pragma once
// The load-widget chooser; its answer goes to Main.NewWidgetItem.
#include <QDialog>

class LoadWidgetWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LoadWidgetWindow(QWidget* parent = nullptr);

  static LoadWidgetWindow* Existing();
  // Makes a fresh chooser, shows it modally within parent and returns when
  // it has closed; Main.NewWidgetItem then holds the choice or nil.
  static void ShowModalWithin(QWidget* parent);
};
