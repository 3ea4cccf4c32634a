#pragma once
// "Check for updates": posts the running version to the maker's web service
// and shows what it offers on a release and a beta tab. Opened only by the
// Help menu, which starts the check at once through PushButton1_Action, the
// action of the hidden PushButton1.
#include <QByteArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include "kit/controls.h"
#include "platform/http.h"
#include "kit/windows.h"

class UpdateProjectWin : public platform::Window<QWidget> {
  Q_OBJECT
 public:
  UpdateProjectWin();
  Q_DISABLE_COPY_MOVE(UpdateProjectWin)

  static constexpr int kWidth = 554;
  static constexpr int kHeight = 295;

  // Properties, all empty at creation; each reply replaces them.
  QString UpdateData;
  QString VersionData, httpURL, DownloadURL, ChangesData;
  QString bVersionData, bhttpURL, bDownloadURL, bChangesData;

  QTabWidget* TabPanel1 = nullptr;
  platform::StaticText* StaticText1 = nullptr;
  QPushButton* PushButton1 = nullptr;
  platform::StaticText* VersionText = nullptr;
  platform::StaticText* StaticText3 = nullptr;
  QPlainTextEdit* ChangeField = nullptr;
  QPushButton* DownloadButton = nullptr;
  QPushButton* GoButton = nullptr;
  platform::StaticText* StaticText4 = nullptr;
  platform::HttpClient* TCPSocket1 = nullptr;
  platform::StaticText* StaticText2 = nullptr;
  platform::StaticText* bVersionText = nullptr;
  platform::StaticText* StaticText6 = nullptr;
  QPlainTextEdit* bChangeField = nullptr;
  QPushButton* bDownloadButton = nullptr;
  QPushButton* bGoButton = nullptr;

  // Posts the check; the hidden PushButton1 does this when pushed.
  void PushButton1_Action();
  void TCPSocket1_Error(int code);
  void TCPSocket1_PageReceived(const QString& url, int httpStatus, const QByteArray& content);
  QString StripTags(const QString& tag) const;
  void ParseUpdateData();
  void DownloadButton_Action();
  void GoButton_Action();
  void bDownloadButton_Action();
  void bGoButton_Action();

 protected:
  void Closed() override;
};
