/*
 * Declares a window built on platform::Window<QWidget> with fixed size constants, public pointers
 * to its labels, text fields, popup menu, two buttons and an HTTP client, and handlers for the
 * buttons' actions and for the client's received pages and errors. Copying and moving the window
 * are disabled.
 */
#pragma once
// "User Feedback": the user's feature request, bug report or comment, posted
// with a few facts about the program to the maker's web service.
#include <QByteArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "kit/controls.h"
#include "platform/http.h"
#include "kit/windows.h"

class FeedbackWin : public platform::Window<QWidget> {
  Q_OBJECT
 public:
  FeedbackWin();
  Q_DISABLE_COPY_MOVE(FeedbackWin)

  static constexpr int kWidth = 529;
  static constexpr int kHeight = 503;

  // Every widget and client pointer starts null, so anything that uses one before the constructor
  // has set it meets a null pointer.
  platform::StaticText* StaticText4 = nullptr;
  platform::StaticText* StaticText1 = nullptr;
  QLineEdit* nameField = nullptr;
  platform::StaticText* StaticText2 = nullptr;
  QLineEdit* EmailField = nullptr;
  platform::StaticText* StaticText3 = nullptr;
  QLineEdit* Countryfield = nullptr;
  platform::StaticText* StaticText6 = nullptr;
  platform::PopupMenu* TypePop = nullptr;
  platform::StaticText* StaticText5 = nullptr;
  QPlainTextEdit* BuyField = nullptr;
  platform::StaticText* StaticText7 = nullptr;
  QPlainTextEdit* CommentField = nullptr;
  QPushButton* PushButton1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  platform::HttpClient* HTTPSocket1 = nullptr;

  void PushButton1_Action();
  void PushButton2_Action();
  // Takes the requested URL, the HTTP status and the raw reply body as separate arguments.
  void HTTPSocket1_PageReceived(const QString& url, int httpStatus, const QByteArray& content);
  void HTTPSocket1_Error(int code);

 protected:
  void Closed() override;
};
