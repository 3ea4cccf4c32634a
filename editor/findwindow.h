#pragma once
// The modeless "Find and Replace" window: collects the search and replacement
// texts and hands them to Main.Find with one of its three modes.
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "kit/controls.h"
#include "kit/windows.h"

class FindWindow : public platform::Window<QWidget> {
  Q_OBJECT
 public:
  FindWindow();

  // The open instance, or a new one made from the layout.
  static FindWindow& Instance();
  static FindWindow* Existing();

  static constexpr int kDesignWidth = 455;
  static constexpr int kDesignHeight = 110;
  static constexpr int kMinWidth = 340;
  static constexpr int kMinHeight = 140;

  platform::StaticText* StaticText2 = nullptr;
  QLineEdit* SearchText = nullptr;
  QLineEdit* ReplaceText = nullptr;
  QPushButton* FindButton = nullptr;
  platform::StaticText* StaticText3 = nullptr;
  QPushButton* ReplaceButton = nullptr;
  QPushButton* ReplaceAllButton = nullptr;

  void SearchText_TextChange();
  void ReplaceText_TextChange();
  void FindButton_Action();
  void ReplaceButton_Action();
  void ReplaceAllButton_Action();
  void AddMenuHandlers();
  // Raised for every key pressed in the window; a key that closes the
  // window goes no further.
  bool KeyDown(const QString& key);
  void Open();

 protected:
  // The window's Close event: the texts are remembered for the next opening.
  void Closed() override;
};
