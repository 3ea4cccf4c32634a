#pragma once
// The modeless "Find and Replace" window: collects the search and replacement
// texts and hands them to Main.Find with one of its three modes.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/controls.h"

class FindWindow : public QWidget {
  Q_OBJECT
 public:
  FindWindow();

  // The open instance, or a new one made from the layout.
  static FindWindow& Instance();
  static FindWindow* Existing();
  // Shows the window and brings it to the front.
  void Show();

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
  bool KeyDown(const QString& key);
  void Close();
  void Open();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Raises KeyDown for a key press; true when the key closed the window.
  bool HandleKey(QKeyEvent* event);
  // Whether the Command key (Control here) is held for the key being handled.
  bool commandKey_ = false;
};
