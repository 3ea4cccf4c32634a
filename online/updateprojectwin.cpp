/*
 * Builds the "Check for updates" window, with a release tab and a beta tab laid out at fixed pixel
 * positions, and drives one exchange with the update service. PushButton1_Action posts a form
 * through TCPSocket1, and the client answers with either Error or PageReceived. PageReceived
 * stores the reply body in UpdateData and calls ParseUpdateData. That method leaves the reading
 * and the verdict to online::ParseUpdateData, copies the tag values into the window's properties,
 * fills the labels and change fields, and may enable the Download buttons and show one message.
 * The Go and Download buttons open whatever addresses the latest reply stored, and closing the
 * window aborts a pending request.
 */
#include "online/updateprojectwin.h"

#include <QDateTime>
#include <QLocale>

#include "online/protocol.h"
#include "online/serviceaddress.h"
#include "online/update_reply.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/opener.h"
#include "shell/appstate.h"

namespace {

// Shown for every client error, whatever its code.
const QString kConnectionMessage =
    QStringLiteral("Unable to connect to the internet. Please connect to the internet first");

// Returns the application state, or throws so that the surrounding Guard gets an error instead of
// a null object being dereferenced.
AppState& TheApp() {
  AppState* app = AppState::Instance();
  if (!app) throw platform::RuntimeError("no application object");
  return *app;
}

// Server text goes into the fields as plain text; a carriage return is a line break.
void SetFieldText(QPlainTextEdit* field, const QString& text) { field->setPlainText(platform::DisplayText(text)); }

// Opens an address that the reply gave: only a web address with a host.
void OpenOffered(const QString& address) {
  if (!address.isEmpty()) platform::ShowNetworkURL(address);
}

}  // namespace

// Release and beta controls are built by the same lambdas, so the two tabs line up control for
// control; every control is parented to its tab page or to the window.
UpdateProjectWin::UpdateProjectWin() {
  using platform::PlaceControl;
  setObjectName(QStringLiteral("UpdateProjectWin"));
  // The program ends with its main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);
  setWindowTitle(QStringLiteral("Check for updates"));
  resize(kWidth, kHeight);
  setMinimumSize(64, 64);

  // The tab panel sits below StaticText4, which takes the top 44 pixels.
  TabPanel1 = PlaceControl(new QTabWidget(this), "TabPanel1", 20, 50, 514, 232);
  auto* release = new QWidget;
  auto* beta = new QWidget;
  TabPanel1->addTab(release, QStringLiteral("Release Version"));
  TabPanel1->addTab(beta, QStringLiteral("Beta Version"));
  TabPanel1->setCurrentIndex(0);

  auto label = [](QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* l = PlaceControl(new platform::StaticText(parent), name, left, top, width, 18);
    l->SetText(text);
    return l;
  };
  auto changes = [](QWidget* parent, const char* name) {
    auto* field = PlaceControl(new QPlainTextEdit(parent), name, 12, 58, 484, 102);
    field->setFont(platform::SystemFont(11));
    return field;
  };
  // Every button created here sits on the bottom row at top 168; setAutoDefault(false) stops a
  // focused button from becoming the default one.
  auto button = [](QWidget* parent, const char* name, const QString& caption, int left, int width) {
    auto* b = PlaceControl(new QPushButton(caption, parent), name, left, 168, width, 26);
    b->setAutoDefault(false);
    return b;
  };
  const QString current = QStringLiteral("Current Downloadable Version:");
  const QString notAvailable = QStringLiteral("NA");

  StaticText1 = label(release, "StaticText1", current, 12, 14, 216);
  PushButton1 = button(release, "PushButton1", QStringLiteral("Check for updates"), 300, 140);
  // Moves PushButton1 from the bottom row to the version line at top 10.
  PushButton1->move(300, 10);
  // Only the Help menu pushes it.
  PushButton1->setVisible(false);
  VersionText = label(release, "VersionText", notAvailable, 236, 14, 260);
  StaticText3 = label(release, "StaticText3", QStringLiteral("Changes:"), 12, 38, 200);
  ChangeField = changes(release, "ChangeField");
  DownloadButton = button(release, "DownloadButton", QStringLiteral("Download"), 386, 110);
  // Stays disabled until a reply reports a newer release.
  DownloadButton->setEnabled(false);
  GoButton = button(release, "GoButton", QStringLiteral("Go to website"), 12, 130);

  StaticText4 = PlaceControl(new platform::StaticText(this), "StaticText4", 20, 8, 514, 36);
  StaticText4->setWordWrap(true);
  StaticText4->SetText(
      QStringLiteral("The first step is to click the check for updates button. Then if there is an update you can "
                     "download it."));

  // Parented to the window, so it is deleted along with it.
  TCPSocket1 = new platform::HttpClient(this);
  TCPSocket1->setObjectName(QStringLiteral("TCPSocket1"));

  StaticText2 = label(beta, "StaticText2", current, 12, 14, 216);
  bVersionText = label(beta, "bVersionText", notAvailable, 236, 14, 260);
  StaticText6 = label(beta, "StaticText6", QStringLiteral("Changes:"), 12, 38, 200);
  bChangeField = changes(beta, "bChangeField");
  bDownloadButton = button(beta, "bDownloadButton", QStringLiteral("Download"), 386, 110);
  bDownloadButton->setEnabled(false);
  bGoButton = button(beta, "bGoButton", QStringLiteral("Go to website"), 12, 130);

  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(DownloadButton, &QPushButton::clicked, this, [this] { DownloadButton_Action(); });
  connect(GoButton, &QPushButton::clicked, this, [this] { GoButton_Action(); });
  connect(bDownloadButton, &QPushButton::clicked, this, [this] { bDownloadButton_Action(); });
  connect(bGoButton, &QPushButton::clicked, this, [this] { bGoButton_Action(); });
  connect(TCPSocket1, &platform::HttpClient::Error, this, [this](int code) { TCPSocket1_Error(code); });
  connect(TCPSocket1, &platform::HttpClient::PageReceived, this,
          [this](const QString& url, int status, const QByteArray& content) {
            TCPSocket1_PageReceived(url, status, content);
          });
  platform::CloseOnCommandW(this);
}

// Each call posts a new request. sUTime is the local date and time in the system locale's long
// format, joined by a space. sUMs1 depends on XAvailable, and sUMs2 carries the running version
// text.
void UpdateProjectWin::PushButton1_Action() {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.PushButton1"), [this] {
    const AppState& app = TheApp();
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const platform::FormFields form = {
        {QStringLiteral("sProNum"), QStringLiteral("9")},
        {QStringLiteral("sUTime"),
         locale.toString(now.date(), QLocale::LongFormat) + u' ' + locale.toString(now.time(), QLocale::LongFormat)},
        {QStringLiteral("sUMs1"), app.XAvailable ? QStringLiteral("mac X") : QStringLiteral("mac classic")},
        {QStringLiteral("sUMs2"), app.CurrentVersionBrenvik},
        {QStringLiteral("sUMs3"), QStringLiteral("empty")},
    };
    // The result comes back through TCPSocket1_PageReceived or TCPSocket1_Error.
    TCPSocket1->PostForm(online::ServiceUrl(protocol::kUpdatePath), form);
  });
}

void UpdateProjectWin::TCPSocket1_Error(int) {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.TCPSocket1"), [] { platform::MsgBox(kConnectionMessage); });
}

// The URL and HTTP status are ignored: any page received is decoded as UTF-8 and parsed.
void UpdateProjectWin::TCPSocket1_PageReceived(const QString&, int, const QByteArray& content) {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.TCPSocket1"), [&] {
    UpdateData = QString::fromUtf8(content);
    ParseUpdateData();
  });
}

// Reads from the last stored reply, so it gives empty values before any page has arrived.
QString UpdateProjectWin::StripTags(const QString& tag) const { return online::StripTags(UpdateData, tag); }

void UpdateProjectWin::ParseUpdateData() {
  const online::UpdateReply reply = online::ParseUpdateData(UpdateData, TheApp().CurrentVersionBrenvik);
  VersionData = reply.VersionData;
  DownloadURL = reply.DownloadURL;
  httpURL = reply.httpURL;
  ChangesData = reply.ChangesData;
  bVersionData = reply.bVersionData;
  bhttpURL = reply.bhttpURL;
  bDownloadURL = reply.bDownloadURL;
  bChangesData = reply.bChangesData;

  // The labels and fields are filled before the silent check, so even a silent reply replaces what
  // an earlier reply showed.
  VersionText->SetText(VersionData);
  SetFieldText(ChangeField, ChangesData);
  bVersionText->SetText(bVersionData);
  SetFieldText(bChangeField, bChangesData);
  // A silent reply shows no message and leaves the buttons as they are.
  if (reply.silent) return;

  // A Download button once enabled stays so while the window is open.
  if (reply.releaseNewer) DownloadButton->setEnabled(true);
  if (reply.betaNewer) bDownloadButton->setEnabled(true);
  platform::MsgBox(reply.message);
  // The window closes only on the up-to-date message; after an offer it stays open so the user can
  // press Download.
  if (reply.message == online::kUpToDateMessage) Close();
}

void UpdateProjectWin::DownloadButton_Action() {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.DownloadButton"), [this] { OpenOffered(DownloadURL); });
}

void UpdateProjectWin::GoButton_Action() {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.GoButton"), [this] { OpenOffered(httpURL); });
}

void UpdateProjectWin::bDownloadButton_Action() {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.bDownloadButton"), [this] { OpenOffered(bDownloadURL); });
}

void UpdateProjectWin::bGoButton_Action() {
  platform::Guard(QStringLiteral("Error in UpdateProjectWin.bGoButton"), [this] { OpenOffered(bhttpURL); });
}

void UpdateProjectWin::Closed() {
  // A reply that arrives after the window closed has nowhere to go.
  TCPSocket1->Abort();
}
