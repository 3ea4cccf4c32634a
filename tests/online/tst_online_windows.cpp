// "Check for updates" and "User Feedback" on the real windows, opened from
// the Help menu's handlers, against a small server on 127.0.0.1 that answers
// well and badly.
#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "online/feedbackwin.h"
#include "online/protocol.h"
#include "online/serviceaddress.h"
#include "online/update_reply.h"
#include "online/updateprojectwin.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "kit/windows.h"
#include "app/app.h"
#include "support/fixture.h"
#include "support/scripted_http_server.h"

namespace {

// Shown when the check or post gets no usable reply: refused, silent past the time-out, or a 100
// MB body.
const QString kConnection = QStringLiteral("Unable to connect to the internet. Please connect to the internet first");
const QString kThanks =
    QStringLiteral("The feedback was recieved. We will be getting back in touch with you. Thanks");
// Shown before any connection is made when the email is blank; compared exactly, spacing included.
const QString kNoEmail = QStringLiteral("Please enter your  email address so that we can get back to you");

// Flushes deferred deletions at once, so closed windows are destroyed before the next check;
// windowClosedBeforeTheReply and commandWCloses rely on this to see a nulled QPointer.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Every handler used here is expected to return false. A failed check returns from this helper
// only, so the calling test goes on after recording the failure.
void RunMenu(const char* name) {
  auto handler = App::Instance()->MenuHandler(QString::fromLatin1(name));
  QVERIFY2(handler, name);
  QCOMPARE(handler(), false);
}

// Keeps names in order and with duplicates, so a comparison catches a field that is sent twice,
// missing or out of place.
QStringList Names(const QList<QPair<QString, QString>>& fields) {
  QStringList names;
  for (const auto& f : fields) names << f.first;
  return names;
}

// Returns the first value with that name, or "<missing>" so an absent field never equals an empty
// one.
QString Field(const QList<QPair<QString, QString>>& fields, const QString& name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return QStringLiteral("<missing>");
}

// A control that is missing or of an unhandled type yields a text naming it, so the comparison
// fails with that name shown.
QString Text(QWidget* root, const char* name) {
  QWidget* w = platform::FindControl(root, QString::fromLatin1(name));
  if (auto* l = qobject_cast<platform::StaticText*>(w)) return l->Text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
  return QStringLiteral("<no control %1>").arg(QLatin1String(name));
}

}  // namespace

class OnlineWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void updateWindowLayout();
  void checkPostsTheFiveFields_data();
  void checkPostsTheFiveFields();
  void replies_data();
  void replies();
  void repliedAddressesOpenOnlyOnTheWeb_data();
  void repliedAddressesOpenOnlyOnTheWeb();
  void checkAgainKeepsTheWindowAndItsButtons();
  void checkFailures_data();
  void checkFailures();
  void windowClosedBeforeTheReply_data();
  void windowClosedBeforeTheReply();

  void feedbackLayout();
  void blankEmailSendsNothing_data();
  void blankEmailSendsNothing();
  void submitPostsTheElevenFields_data();
  void submitPostsTheElevenFields();
  void feedbackOutcomes_data();
  void feedbackOutcomes();
  void secondSubmitWhileSendingSendsOnce();
  void feedbackBodyLimit_data();
  void feedbackBodyLimit();

  void menuHandlersOpenTheWindows_data();
  void menuHandlersOpenTheWindows();
  void commandWCloses_data();
  void commandWCloses();

 private:
  // Both helpers point the service-address setting at the scripted server and run a Help menu
  // handler, returning the window it left open, or null if there is none.
  UpdateProjectWin* StartCheck(ScriptedHttpServer& server);
  FeedbackWin* FilledForm(ScriptedHttpServer& server);

  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
  // The app's version as found at start, restored after each test since tests overwrite it.
  QString version_;
};

void OnlineWindowsTest::initTestCase() {
  env_ = std::make_unique<TestEnvironment>();
  app_ = std::make_unique<RunningApp>();
  version_ = App::Instance()->CurrentVersionBrenvik;
}

void OnlineWindowsTest::cleanupTestCase() {
  app_.reset();
  env_.reset();
}

void OnlineWindowsTest::init() {
  env_->messages.messages.clear();
  env_->opener.urls.clear();
  // Each test starts from version "1.2.3 " and XAvailable true, the value that gives the "mac X"
  // system name.
  App::Instance()->CurrentVersionBrenvik = QStringLiteral("1.2.3 ");
  App::Instance()->XAvailable = true;
}

void OnlineWindowsTest::cleanup() {
  if (auto* w = platform::ExistingInstance<UpdateProjectWin>()) w->Close();
  if (auto* w = platform::ExistingInstance<FeedbackWin>()) w->Close();
  DeleteClosedWindows();
  // The HTTP time-out setting is removed too, since the silent-server rows shorten it.
  for (const char* key : {online::kServiceAddressSetting, online::kFeedbackMarkerSetting,
                          platform::HttpClient::kTimeoutSetting})
    platform::RemoveSetting(QLatin1String(key));
  App::Instance()->CurrentVersionBrenvik = version_;
}

UpdateProjectWin* OnlineWindowsTest::StartCheck(ScriptedHttpServer& server) {
  // url(QString()) gives the server's base address; the windows post to /ver/update.php and
  // /ver/feedback.php below it.
  platform::SetSetting(online::kServiceAddressSetting, server.url(QString()));
  RunMenu("HelpCheckforupdates");
  return platform::ExistingInstance<UpdateProjectWin>();
}

// ---------------------------------------------------------------- update check

void OnlineWindowsTest::updateWindowLayout() {
  // Taken directly, not through the menu handler; the last check shows that it holds no reply
  // data.
  UpdateProjectWin& w = platform::Instance<UpdateProjectWin>();
  w.Show();
  QCOMPARE(w.windowTitle(), QString("Check for updates"));
  QCOMPARE(w.size(), QSize(554, 295));
  // Unlike the feedback form, this window can be resized, down to 64 by 64.
  QCOMPARE(w.minimumSize(), QSize(64, 64));
  QCOMPARE(w.TabPanel1->count(), 2);
  QCOMPARE(w.TabPanel1->tabText(0), QString("Release Version"));
  QCOMPARE(w.TabPanel1->tabText(1), QString("Beta Version"));
  QCOMPARE(w.TabPanel1->currentIndex(), 0);
  const QList<QPair<const char*, QString>> texts = {
      {"StaticText1", "Current Downloadable Version:"},
      {"PushButton1", "Check for updates"},
      {"VersionText", "NA"},
      {"StaticText3", "Changes:"},
      {"ChangeField", ""},
      {"DownloadButton", "Download"},
      {"GoButton", "Go to website"},
      {"StaticText4",
       "The first step is to click the check for updates button. Then if there is an update you can download it."},
      {"StaticText2", "Current Downloadable Version:"},
      {"bVersionText", "NA"},
      {"StaticText6", "Changes:"},
      {"bChangeField", ""},
      {"bDownloadButton", "Download"},
      {"bGoButton", "Go to website"},
  };
  for (const auto& [name, text] : texts) QCOMPARE(Text(&w, name), text);
  // Release controls on the first page, beta controls on the second.
  QVERIFY(w.TabPanel1->widget(0)->isAncestorOf(w.ChangeField));
  QVERIFY(w.TabPanel1->widget(1)->isAncestorOf(w.bChangeField));
  // The check button exists but is hidden; checks are started by the menu handler instead.
  QVERIFY(!w.PushButton1->isVisibleTo(&w));
  QVERIFY(w.PushButton1->isEnabled());
  QVERIFY(!w.DownloadButton->isEnabled());
  QVERIFY(!w.bDownloadButton->isEnabled());
  QVERIFY(w.GoButton->isEnabled());
  QVERIFY(w.bGoButton->isEnabled());
  // Plain text, so markup in a reply shows as characters; the "markup shown as text" row relies on
  // this.
  QCOMPARE(w.VersionText->textFormat(), Qt::PlainText);
  QCOMPARE(w.TCPSocket1->objectName(), QString("TCPSocket1"));
  for (const QString* p : {&w.UpdateData, &w.VersionData, &w.httpURL, &w.DownloadURL, &w.ChangesData,
                           &w.bVersionData, &w.bhttpURL, &w.bDownloadURL, &w.bChangesData})
    QVERIFY(p->isEmpty());
}

// The two rows cover both values of XAvailable and a version with a beta suffix and two blanks.
void OnlineWindowsTest::checkPostsTheFiveFields_data() {
  QTest::addColumn<bool>("xAvailable");
  QTest::addColumn<QString>("version");
  QTest::newRow("release build on mac X") << true << "3.0.0 ";
  QTest::newRow("beta build on mac classic") << false << "3.0.0  Beta 1";
}

void OnlineWindowsTest::checkPostsTheFiveFields() {
  QFETCH(bool, xAvailable);
  QFETCH(QString, version);
  App::Instance()->XAvailable = xAvailable;
  App::Instance()->CurrentVersionBrenvik = version;
  ScriptedHttpServer server;
  // A silent server records the request and never answers, so the body can be checked while the
  // window waits.
  server.answer = ScriptedHttpServer::Silent();
  UpdateProjectWin* w = StartCheck(server);
  QVERIFY(w && w->isVisible());
  QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  const ReceivedRequest& r = server.requests.first();
  QCOMPARE(r.method, QByteArray("POST"));
  QCOMPARE(r.path, QByteArray("/ver/update.php"));
  QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
  const auto fields = DecodeForm(r.body);
  // Exactly these five fields, in this order.
  QCOMPARE(Names(fields), QStringList({"sProNum", "sUTime", "sUMs1", "sUMs2", "sUMs3"}));
  QCOMPARE(Field(fields, "sProNum"), QString("9"));
  // The time field is only checked to be non-blank.
  QVERIFY(!Field(fields, "sUTime").trimmed().isEmpty());
  // sUMs1 follows XAvailable: "mac X" when true, "mac classic" when false.
  QCOMPARE(Field(fields, "sUMs1"), xAvailable ? QString("mac X") : QString("mac classic"));
  QCOMPARE(Field(fields, "sUMs2"), version);  // untrimmed
  QCOMPARE(Field(fields, "sUMs3"), QString("empty"));
  // Nothing in the window shows that a check is under way.
  QCOMPARE(w->VersionText->Text(), QString("NA"));
  QVERIFY(env_->messages.messages.isEmpty());
}

// An empty message means none may appear; the two bools are the expected states of the release and
// beta download buttons.
void OnlineWindowsTest::replies_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("headers");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("message");  // "" for none
  QTest::addColumn<bool>("release");      // DownloadButton enabled
  QTest::addColumn<bool>("beta");         // bDownloadButton enabled
  QTest::addColumn<QString>("versionText");
  QTest::addColumn<QString>("changes");
  // The two messages are joined by a carriage return and "and ".
  const QString both = online::kReleaseMessage + "\rand " + online::kBetaMessage;

  // A carriage return in the notes must show as a newline in the field.
  QTest::newRow("new release") << 200 << QByteArray()
                               << QByteArray("<version>1.2.4</version><changes>Fixes\rMore</changes>")
                               << online::kReleaseMessage << true << false << "1.2.4" << "Fixes\nMore";
  QTest::newRow("new beta") << 200 << QByteArray()
                            << QByteArray("<version>1.2.3</version><beta version>1.3.0 beta 1</beta version>")
                            << online::kBetaMessage << false << true << "1.2.3" << "";
  QTest::newRow("both") << 200 << QByteArray()
                        << QByteArray("<version>2.0.0</version><beta version>2.1.0 beta 3</beta version>") << both
                        << true << true << "2.0.0" << "";
  QTest::newRow("up to date closes") << 200 << QByteArray() << QByteArray("<version>1.2.3</version>")
                                     << online::kUpToDateMessage << false << false << "1.2.3" << "";
  // A body without tags gives no message and empty labels, and both buttons stay disabled.
  QTest::newRow("500 error page") << 500 << QByteArray()
                                  << QByteArray("<html><body>Internal Server Error</body></html>") << "" << false
                                  << false << "" << "";
  QTest::newRow("413 with a body") << 413 << QByteArray() << QByteArray("Payload Too Large") << "" << false << false
                                   << "" << "";
  // The status is not looked at: a 500 whose body holds a newer version is read like a 200.
  QTest::newRow("status not looked at") << 500 << QByteArray() << QByteArray("<version>1.2.4</version>")
                                        << online::kReleaseMessage << true << false << "1.2.4" << "";
  // Redirects, to a local file or to another host, are not followed; the request count at the end
  // proves it.
  QTest::newRow("redirect to a local file")
      << 302 << QByteArray("Location: file:///etc/passwd\r\n") << QByteArray() << "" << false << false << "" << "";
  QTest::newRow("redirect to another host")
      << 301 << QByteArray("Location: http://elsewhere.example/ver/update.php\r\n") << QByteArray("Moved") << ""
      << false << false << "" << "";
  // Tags and entities inside the notes and the beta version must appear as literal text.
  QTest::newRow("markup shown as text")
      << 200 << QByteArray()
      << QByteArray("<version>1.2.4</version><changes><img src=x onerror=alert(1)> & <i>more</i></changes>"
                    "<beta version><b>1.3.0</b> beta 1</beta version>")
      << online::kReleaseMessage << true << false << "1.2.4" << "<img src=x onerror=alert(1)> & <i>more</i>";
  // A version that cannot be read counts as not newer, so the window reports up to date and
  // closes.
  QTest::newRow("unreadable version: up to date")
      << 200 << QByteArray() << QByteArray("<version>v1.2.4</version>") << online::kUpToDateMessage << false
      << false << "v1.2.4" << "";
  // When a tag appears twice only the first is used: 1.2.4, not 9.9.9.
  QTest::newRow("a tag twice: the first counts")
      << 200 << QByteArray() << QByteArray("<version>1.2.4</version><version>9.9.9</version>")
      << online::kReleaseMessage << true << false << "1.2.4" << "";
  // An unclosed tag runs to the end of the body, with the trailing blank dropped and the carriage
  // return shown as a newline.
  QTest::newRow("a tag never closed")
      << 200 << QByteArray() << QByteArray("<version>1.2.4</version><changes>runs\rto the end ")
      << online::kReleaseMessage << true << false << "1.2.4" << "runs\nto the end";
  QTest::newRow("UTF-8 change notes") << 200 << QByteArray()
                                      << QByteArray("<version>1.2.4</version><changes>caf\xC3\xA9</changes>")
                                      << online::kReleaseMessage << true << false << "1.2.4"
                                      << QString::fromUtf8("caf\xC3\xA9");
}

void OnlineWindowsTest::replies() {
  QFETCH(int, status);
  QFETCH(QByteArray, headers);
  QFETCH(QByteArray, body);
  QFETCH(QString, message);
  QFETCH(bool, release);
  QFETCH(bool, beta);
  QFETCH(QString, versionText);
  QFETCH(QString, changes);
  ScriptedHttpServer server;
  // Reply sends the status, the body and the raw extra header lines from the row.
  server.answer = ScriptedHttpServer::Reply(status, body, headers);
  QPointer<UpdateProjectWin> w = StartCheck(server);
  QVERIFY(w);
  // The labels lose "NA" with every reply, whatever it holds.
  QTRY_VERIFY_WITH_TIMEOUT(!w || w->VersionText->Text() != "NA", 10000);
  QCOMPARE(env_->messages.messages, message.isEmpty() ? QStringList() : QStringList({message}));
  if (message == online::kUpToDateMessage) {
    QVERIFY(!w || w->IsClosed());  // closed once the message was dismissed
    return;
  }
  QVERIFY(w && !w->IsClosed());
  // UpdateData keeps the whole body, decoded as UTF-8.
  QCOMPARE(w->UpdateData, QString::fromUtf8(body));
  QCOMPARE(w->VersionText->Text(), versionText);
  QCOMPARE(w->VersionText->text(), versionText);  // as text, not markup
  QCOMPARE(w->ChangeField->toPlainText(), changes);
  // Only this row has markup in the beta version, which must also show literally.
  if (QTest::currentDataTag() == QLatin1String("markup shown as text")) {
    QCOMPARE(w->bVersionText->text(), QString("<b>1.3.0</b> beta 1"));
    QCOMPARE(w->bVersionText->textFormat(), Qt::PlainText);
  }
  QCOMPARE(w->DownloadButton->isEnabled(), release);
  QCOMPARE(w->bDownloadButton->isEnabled(), beta);
  // Nothing was followed.
  QTest::qWait(50);
  QCOMPARE(server.requests.size(), 1);
}

// Only http and https addresses with a host may open; the other rows must open nothing.
void OnlineWindowsTest::repliedAddressesOpenOnlyOnTheWeb_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("opens");
  QTest::newRow("http") << "http://www.brenvik.example/pellora/" << true;
  QTest::newRow("https") << "https://www.brenvik.example/dl/Pellora.dmg" << true;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false;
  QTest::newRow("local file") << "file:///etc/passwd" << false;
  QTest::newRow("no host") << "http:///etc/passwd" << false;
  QTest::newRow("other scheme") << "smb://host/share" << false;
}

// The same address fills the site and OSX tags for release and beta; the Mac tag holds another
// address, and the expected list, four copies or none, leaves no room for it.
void OnlineWindowsTest::repliedAddressesOpenOnlyOnTheWeb() {
  QFETCH(QString, address);
  QFETCH(bool, opens);
  const QByteArray a = address.toUtf8();
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Reply(
      200, "<version>1.2.4</version><URL>" + a + "</URL><Mac>http://mac.example/</Mac><OSX>" + a +
               "</OSX><beta version>1.3.0 beta 1</beta version><beta URL>" + a + "</beta URL><beta OSX>" + a +
               "</beta OSX>");
  UpdateProjectWin* w = StartCheck(server);
  // The buttons are enabled by the newer versions alone; the addresses are judged only when a
  // button is clicked.
  QTRY_VERIFY_WITH_TIMEOUT(w->DownloadButton->isEnabled(), 10000);
  QVERIFY(w->bDownloadButton->isEnabled());
  for (QPushButton* b : {w->GoButton, w->DownloadButton, w->bGoButton, w->bDownloadButton}) b->click();
  QCOMPARE(env_->opener.urls, opens ? QStringList({address, address, address, address}) : QStringList());
  // Nothing may be opened as a local file either.
  QVERIFY(env_->opener.files.isEmpty());
}

void OnlineWindowsTest::checkAgainKeepsTheWindowAndItsButtons() {
  ScriptedHttpServer server;
  // Odd-numbered requests get a download address, even-numbered ones only a beta version; the
  // counter is static, so it carries over between calls.
  server.answer = [](QTcpSocket* s, const ReceivedRequest& r) {
    static int n = 0;
    const QByteArray body = ++n % 2 ? "<version>1.2.4</version><OSX>http://dl.example/a</OSX>"
                                    : "<version>1.2.4</version><beta version>9</beta version>";
    ScriptedHttpServer::Reply(200, body)(s, r);
  };
  UpdateProjectWin* w = StartCheck(server);
  QTRY_VERIFY_WITH_TIMEOUT(w->DownloadButton->isEnabled(), 10000);
  // Running the handler again reuses the open window and sends a second request.
  RunMenu("HelpCheckforupdates");
  QCOMPARE(platform::ExistingInstance<UpdateProjectWin>(), w);
  // One message for each of the two replies.
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages.size(), 2, 10000);
  QCOMPARE(server.requests.size(), 2);
  QCOMPARE(w->bVersionText->Text(), QString("9"));
  // The second reply gave no download address; the button stays enabled and does nothing.
  QVERIFY(w->DownloadButton->isEnabled());
  // The second reply cleared the download address, so the enabled button's click opens nothing.
  QCOMPARE(w->DownloadURL, QString());
  w->DownloadButton->click();
  QVERIFY(env_->opener.urls.isEmpty());
}

void OnlineWindowsTest::checkFailures_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("connection refused") << "refused";
  QTest::newRow("no reply (time-out)") << "silent";
  QTest::newRow("100 MB body") << "huge";
}

// Each row must end in a single connection message with the window left open and untouched.
void OnlineWindowsTest::checkFailures() {
  QFETCH(QString, how);
  ScriptedHttpServer server;
  // Stopping the listener before the check makes the connection be refused.
  if (how == "refused") server.stopListening();
  if (how == "silent") {
    // A short time-out makes the silent server be given up on quickly.
    platform::SetSetting(QLatin1String(platform::HttpClient::kTimeoutSetting), 300);
    server.answer = ScriptedHttpServer::Silent();
  }
  // A 100,000,000-byte body must be treated as a failure, not shown.
  if (how == "huge") server.answer = server.Stream(qint64(100) * 1000 * 1000, false);
  UpdateProjectWin* w = StartCheck(server);
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({kConnection}), 20000);
  // The wait gives a second message time to arrive before the count is checked.
  QTest::qWait(50);
  QCOMPARE(env_->messages.messages.size(), 1);
  QVERIFY(w->isVisible());
  // Nothing from the failed attempt may reach the labels or the buttons.
  QCOMPARE(w->VersionText->Text(), QString("NA"));
  QCOMPARE(w->bVersionText->Text(), QString("NA"));
  QVERIFY(!w->DownloadButton->isEnabled());
  QVERIFY(!w->bDownloadButton->isEnabled());
}

void OnlineWindowsTest::windowClosedBeforeTheReply_data() {
  QTest::addColumn<bool>("feedback");
  QTest::newRow("update check") << false;
  QTest::newRow("feedback form") << true;
}

void OnlineWindowsTest::windowClosedBeforeTheReply() {
  QFETCH(bool, feedback);
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Silent();
  QPointer<QWidget> w;
  if (feedback) {
    FeedbackWin* f = FilledForm(server);
    f->PushButton2->click();
    w = f;
  } else {
    w = StartCheck(server);
  }
  // Waits for the request to arrive, so the window is closed while the request is still open.
  QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  w->close();
  DeleteClosedWindows();
  QVERIFY(w.isNull());
  // The request went with the window: the server sees the connection drop,
  // and nothing is shown afterwards.
  QTRY_COMPARE_WITH_TIMEOUT(server.disconnections, 1, 10000);
  // The wait gives a late handler time to show a message, which must not happen.
  QTest::qWait(100);
  QVERIFY(env_->messages.messages.isEmpty());
}

// ---------------------------------------------------------------- feedback

FeedbackWin* OnlineWindowsTest::FilledForm(ScriptedHttpServer& server) {
  // Only the email is filled, because a blank one stops the form from sending; the other fields
  // keep their defaults.
  platform::SetSetting(online::kServiceAddressSetting, server.url(QString()));
  RunMenu("HelpSendbugreport");
  FeedbackWin* f = platform::ExistingInstance<FeedbackWin>();
  if (f) f->EmailField->setText(QStringLiteral("user@example.org"));
  return f;
}

void OnlineWindowsTest::feedbackLayout() {
  FeedbackWin& f = platform::Instance<FeedbackWin>();
  f.Show();
  QCOMPARE(f.windowTitle(), QString("User Feedback"));
  QCOMPARE(f.size(), QSize(529, 503));
  // Not resizable, no maximise button.
  QCOMPARE(f.minimumSize(), QSize(529, 503));
  QCOMPARE(f.maximumSize(), QSize(529, 503));
  QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(f.windowFlags() & Qt::WindowCloseButtonHint);
  const QList<QPair<const char*, QString>> texts = {
      {"StaticText4",
       "Please send us feedback on what you think. Please specify if this is a bug report or a feature report."},
      {"StaticText1", "Name"},
      {"nameField", ""},
      {"StaticText2", "Email   *(required)"},
      {"EmailField", ""},
      {"StaticText3", "Country"},
      {"Countryfield", ""},
      {"StaticText6", "Type"},
      {"StaticText5",
       "if one feature could be added to this program so that you would purchase it, what is that feature?"},
      {"BuyField", ""},
      {"StaticText7", "Comment"},
      {"CommentField", ""},
      {"PushButton1", "Close"},
      {"PushButton2", "Submit"},
  };
  for (const auto& [name, text] : texts) QCOMPARE(Text(&f, name), text);
  // Four types in this order; index 1 is the "Bug Report" used by other tests.
  QCOMPARE(f.TypePop->ListCount(), 4);
  QCOMPARE(QStringList({f.TypePop->List(0), f.TypePop->List(1), f.TypePop->List(2), f.TypePop->List(3)}),
           QStringList({"Feature Request", "Bug Report", "Comment", "other"}));
  // The first type is chosen by default.
  QCOMPARE(f.TypePop->ListIndex(), 0);
  QCOMPARE(f.HTTPSocket1->objectName(), QString("HTTPSocket1"));
  for (QPushButton* b : {f.PushButton1, f.PushButton2}) {
    QVERIFY(b->isEnabled());
    // Neither button is a default or auto-default button.
    QVERIFY(!b->isDefault() && !b->autoDefault());
  }
}

void OnlineWindowsTest::blankEmailSendsNothing_data() {
  QTest::addColumn<QString>("email");
  QTest::newRow("empty") << "";
  QTest::newRow("blanks") << "   ";
  QTest::newRow("tab") << "\t";
}

// The warning comes before any connection is made, and the form keeps what was typed, blanks
// included.
void OnlineWindowsTest::blankEmailSendsNothing() {
  QFETCH(QString, email);
  ScriptedHttpServer server;
  FeedbackWin* f = FilledForm(server);
  f->EmailField->setText(email);
  f->CommentField->setPlainText("kept");
  f->PushButton2->click();
  // Compared without waiting: the warning is already there when click() returns.
  QCOMPARE(env_->messages.messages, QStringList({kNoEmail}));
  QTest::qWait(100);
  QCOMPARE(server.connections, 0);
  QVERIFY(f->isVisible());
  QCOMPARE(f->EmailField->text(), email);
  QCOMPARE(f->CommentField->toPlainText(), QString("kept"));
}

void OnlineWindowsTest::submitPostsTheElevenFields_data() {
  QTest::addColumn<int>("typeIndex");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("marker");  // the setting; "" for the built-in one
  // An empty marker leaves the setting unset, so the form's built-in marker is sent.
  QTest::newRow("feature request, built-in marker") << 0 << "Feature Request" << "";
  QTest::newRow("bug report") << 1 << "Bug Report" << "";
  QTest::newRow("comment, marker from the settings") << 2 << "Comment" << "ABCDEFGHIJKLMNOPQ";
  // The "other" item is sent capitalised, and no choice at all (index -1) is sent as "Other" as
  // well.
  QTest::newRow("other is sent as Other") << 3 << "Other" << "";
  QTest::newRow("nothing chosen") << -1 << "Other" << "";
}

void OnlineWindowsTest::submitPostsTheElevenFields() {
  QFETCH(int, typeIndex);
  QFETCH(QString, type);
  QFETCH(QString, marker);
  if (!marker.isEmpty()) platform::SetSetting(online::kFeedbackMarkerSetting, marker);
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Silent();
  FeedbackWin* f = FilledForm(server);
  f->EmailField->setText("  me@example.org ");  // sent with its blanks
  // Only the first row fills the optional fields, with characters that matter to form encoding;
  // the other rows check that empty fields are still sent by name.
  if (typeIndex == 0) {
    f->nameField->setText(QString::fromUtf8("Zo\xC3\xAB & Co=1+1%"));
    f->Countryfield->setText("NL");
    f->BuyField->setPlainText("a\nb");
    f->CommentField->setPlainText(QString::fromUtf8("line one\nline two \xE2\x82\xAC"));
  }
  f->TypePop->SetListIndex(typeIndex);
  f->PushButton2->click();
  QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  const ReceivedRequest& r = server.requests.first();
  QCOMPARE(r.path, QByteArray("/ver/feedback.php"));
  QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
  const auto fields = DecodeForm(r.body);
  // All eleven fields are sent in this order, empty or not.
  QCOMPARE(Names(fields), QStringList({"User_name", "User_email", "User_country", "Support_Type", "User_OS",
                                       "User_QuickTime", "Aut", "App_main", "App_version", "User_buy_comment",
                                       "User_comment"}));
  const bool filled = typeIndex == 0;
  QCOMPARE(Field(fields, "User_name"), filled ? QString::fromUtf8("Zo\xC3\xAB & Co=1+1%") : QString());
  QCOMPARE(Field(fields, "User_email"), QString("  me@example.org "));
  QCOMPARE(Field(fields, "User_country"), filled ? QString("NL") : QString());
  QCOMPARE(Field(fields, "Support_Type"), type);
  QCOMPARE(Field(fields, "User_OS"), QString("MacOSX"));
  QCOMPARE(Field(fields, "User_QuickTime"), QString("Not Installed"));
  // The setting, when present, replaces the built-in marker.
  QCOMPARE(Field(fields, "Aut"), marker.isEmpty() ? QString("pl7Q-x2vK9mR4tWz8") : marker);
  QCOMPARE(Field(fields, "App_main"), QString("Pellora"));
  // The version is sent with its trailing blank.
  QCOMPARE(Field(fields, "App_version"), QString("1.2.3 "));
  QCOMPARE(Field(fields, "User_buy_comment"), filled ? QString("a\nb") : QString());
  QCOMPARE(Field(fields, "User_comment"),
           filled ? QString::fromUtf8("line one\nline two \xE2\x82\xAC") : QString());
  // Nothing changes while the post is under way.
  QVERIFY(f->isVisible());
  // Submit stays enabled while the post is under way; secondSubmitWhileSendingSendsOnce covers
  // clicking it again.
  QVERIFY(f->PushButton2->isEnabled());
  QVERIFY(env_->messages.messages.isEmpty());
}

// Only 200, 201 and 204 close the form with thanks; any other status, a redirect included, shows
// the status message with its code, and transport failures show the connection message.
void OnlineWindowsTest::feedbackOutcomes_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("closes");
  const QString status = QStringLiteral(
      "The feedback could not be delivered (the service answered with status %1). Please try again later");
  QTest::newRow("200") << "reply" << 200 << kThanks << true;
  QTest::newRow("201") << "reply" << 201 << kThanks << true;
  QTest::newRow("204") << "reply" << 204 << kThanks << true;
  QTest::newRow("500 error page") << "reply" << 500 << status.arg(500) << false;
  QTest::newRow("413 with a body") << "reply" << 413 << status.arg(413) << false;
  QTest::newRow("403 wrong marker") << "reply" << 403 << status.arg(403) << false;
  QTest::newRow("redirect to a local file") << "redirect" << 302 << status.arg(302) << false;
  QTest::newRow("connection refused") << "refused" << 0 << kConnection << false;
  QTest::newRow("no reply (time-out)") << "silent" << 0 << kConnection << false;
  QTest::newRow("100 MB body") << "huge" << 0 << kConnection << false;
}

void OnlineWindowsTest::feedbackOutcomes() {
  QFETCH(QString, how);
  QFETCH(int, status);
  QFETCH(QString, message);
  QFETCH(bool, closes);
  ScriptedHttpServer server;
  if (how == "reply")
    server.answer = ScriptedHttpServer::Reply(status, status == 204 ? "" : "<html>page " + QByteArray::number(status));
  if (how == "redirect")
    server.answer = ScriptedHttpServer::Reply(302, "moved", "Location: file:///etc/passwd\r\n");
  if (how == "refused") server.stopListening();
  if (how == "silent") {
    platform::SetSetting(QLatin1String(platform::HttpClient::kTimeoutSetting), 300);
    server.answer = ScriptedHttpServer::Silent();
  }
  if (how == "huge") server.answer = server.Stream(qint64(100) * 1000 * 1000, false);
  QPointer<FeedbackWin> f = FilledForm(server);
  f->CommentField->setPlainText("my words");
  // Index 2 is "Comment"; the form must still show it after a failure.
  f->TypePop->SetListIndex(2);
  f->PushButton2->click();
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({message}), 20000);
  if (closes) {
    // On success the window is closed and may already be deleted.
    QVERIFY(!f || f->IsClosed());
    return;
  }
  // What the user wrote is still there to send again.
  QVERIFY(f && f->isVisible());
  QCOMPARE(f->CommentField->toPlainText(), QString("my words"));
  QCOMPARE(f->EmailField->text(), QString("user@example.org"));
  QCOMPARE(f->TypePop->ListIndex(), 2);
  // The form is no longer busy, so the user can submit again.
  QVERIFY(!f->HTTPSocket1->Busy());
}

// Clicks while the first post is still open must send nothing; the post is then answered by hand,
// and thanks appear once.
void OnlineWindowsTest::secondSubmitWhileSendingSendsOnce() {
  ScriptedHttpServer server;
  QTcpSocket* waiting = nullptr;
  // The handler keeps the socket without replying, holding the first post open.
  server.answer = [&](QTcpSocket* s, const ReceivedRequest&) { waiting = s; };
  FeedbackWin* f = FilledForm(server);
  f->PushButton2->click();
  QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  f->PushButton2->click();
  f->PushButton2->click();
  QTest::qWait(200);
  QCOMPARE(server.connections, 1);
  QCOMPARE(server.requests.size(), 1);
  QVERIFY(waiting);
  // Answers the held post through the saved socket.
  ScriptedHttpServer::Reply(200, "stored")(waiting, server.requests.first());
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({kThanks}), 10000);
}

void OnlineWindowsTest::feedbackBodyLimit_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("sent");
  // 50 KB of UTF-8 in two- and three-byte letters: about 150 KB once encoded.
  QTest::newRow("50 KB of letters beyond ASCII") << "50 KB" << true;
  // Here the body is built to land exactly on the limit, or one byte over it.
  QTest::newRow("body of exactly the limit") << "limit" << true;
  QTest::newRow("body one byte over the limit") << "over" << false;
  // Once encoded, 400 KB of these letters is roughly three times as large, well over 1 MiB.
  QTest::newRow("400 KB of letters beyond ASCII") << "400 KB" << false;
}

void OnlineWindowsTest::feedbackBodyLimit() {
  QFETCH(QString, kind);
  QFETCH(bool, sent);
  constexpr qsizetype kLimit = qsizetype(protocol::kMaxFormBodyBytes);
  // The limit is 1 MiB, which the message below states as 1024 KB.
  QCOMPARE(kLimit, qsizetype(1048576));
  // Every field but the comment, as the form sends them for FilledForm.
  const platform::FormFields others = {
      {"User_name", ""},       {"User_email", "user@example.org"}, {"User_country", ""},
      {"Support_Type", "Feature Request"},                          {"User_OS", "MacOSX"},
      {"User_QuickTime", "Not Installed"},                          {"Aut", "pl7Q-x2vK9mR4tWz8"},
      {"App_main", "Pellora"}, {"App_version", "1.2.3 "},           {"User_buy_comment", ""},
      {"User_comment", ""}};
  // The body with an empty comment; since a letter 'a' encodes to one byte, a comment of n such
  // letters gives a body of overhead + n bytes.
  const qsizetype overhead = platform::FormBody(others).size();
  QString comment;
  if (kind.endsWith("KB")) {
    // Lines of Cyrillic (2 bytes a letter) and Japanese (3 bytes a letter).
    const QString line = QString::fromUtf8("\xD0\xB6\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C \xE8\xAA\x9E\xE3\x81\xA7\n");
    const qsizetype target = (kind == "50 KB" ? 50 : 400) * 1024;
    const qsizetype lineBytes = line.toUtf8().size();
    // Adds whole lines only while they fit, so the comment never exceeds the target in UTF-8
    // bytes.
    for (qsizetype bytes = 0; bytes + lineBytes <= target; bytes += lineBytes) comment += line;
  } else {
    // Lines of 97 letters and a break encode to 100 bytes each.
    qsizetype rest = kLimit - overhead + (kind == "over" ? 1 : 0);
    const QString line = QString(97, u'a') + u'\n';
    comment.reserve(rest);
    for (; rest >= 100; rest -= 100) comment += line;
    // The remainder, fewer than 100 bytes, as single letters.
    comment += QString(rest, u'a');
  }
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Silent();
  QPointer<FeedbackWin> f = FilledForm(server);
  f->CommentField->setPlainText(comment);
  f->PushButton2->click();
  if (sent) {
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
    const QByteArray& body = server.requests.first().body;
    QVERIFY2(body.size() <= kLimit, qPrintable(QString::number(body.size())));
    if (kind == "limit") QCOMPARE(body.size(), kLimit);
    // Beyond what the service once took (64 KiB), and whole.
    QVERIFY(body.size() > 64 * 1024);
    // The comment decodes back whole, not cut short.
    QVERIFY(Field(DecodeForm(body), "User_comment") == comment);
    QVERIFY(env_->messages.messages.isEmpty());
    return;
  }
  // A body over the limit is refused inside the click, so the message is already there without
  // waiting.
  QCOMPARE(env_->messages.messages.size(), 1);
  const QString message = env_->messages.messages.first();
  QVERIFY2(message.startsWith("The feedback was not sent: it is too long.") &&
               message.contains("at most 1024 KB can be sent") && message.endsWith("Please shorten it and submit again"),
           qPrintable(message));
  // Sizes are shown rounded up: 1048577 bytes is just over 1024 KB and shows as 1025 KB.
  if (kind == "over") QVERIFY2(message.contains("It takes 1025 KB to send"), qPrintable(message));
  // Nothing went out, and what the user wrote is all still there.
  QTest::qWait(100);
  // After the wait the server has still seen no connection, and the form keeps everything that was
  // typed.
  QCOMPARE(server.connections, 0);
  QVERIFY(f && f->isVisible());
  QVERIFY(!f->HTTPSocket1->Busy());
  QVERIFY(f->CommentField->toPlainText() == comment);
  QCOMPARE(f->EmailField->text(), QString("user@example.org"));
}

// ---------------------------------------------------------------- both

void OnlineWindowsTest::menuHandlersOpenTheWindows_data() {
  // Two names differ only in letter case, and one has no menu item; every name but the first opens
  // the feedback form.
  QTest::addColumn<QString>("handler");
  QTest::addColumn<bool>("feedback");
  QTest::newRow("Check for updates") << "HelpCheckforupdates" << false;
  QTest::newRow("Request new feature (item name)") << "HelpRequestnewfeature" << true;
  QTest::newRow("HelpRequestNewFeature") << "HelpRequestNewFeature" << true;
  QTest::newRow("Send Comment") << "HelpSendComment" << true;
  QTest::newRow("Send bug report") << "HelpSendbugreport" << true;
  QTest::newRow("HelpSubmitaBug (no menu item)") << "HelpSubmitaBug" << true;
}

// A silent server lets the update request be seen without a reply, and would catch any feedback
// post.
void OnlineWindowsTest::menuHandlersOpenTheWindows() {
  QFETCH(QString, handler);
  QFETCH(bool, feedback);
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Silent();
  platform::SetSetting(online::kServiceAddressSetting, server.url(QString()));
  RunMenu(handler.toLatin1().constData());
  if (feedback) {
    FeedbackWin* f = platform::ExistingInstance<FeedbackWin>();
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->TypePop->ListIndex(), 0);  // no type chosen by the item
    f->nameField->setText("typed");
    f->TypePop->SetListIndex(3);
    // Again: the same form, as the user left it, and nothing sent.
    RunMenu(handler.toLatin1().constData());
    // Running the handler again gives back the same window object.
    QCOMPARE(platform::ExistingInstance<FeedbackWin>(), f);
    QCOMPARE(f->nameField->text(), QString("typed"));
    QCOMPARE(f->TypePop->ListIndex(), 3);
    QTest::qWait(100);
    // Opening the form, even twice, sends nothing.
    QCOMPARE(server.connections, 0);
  } else {
    UpdateProjectWin* w = platform::ExistingInstance<UpdateProjectWin>();
    QVERIFY(w && w->isVisible());
    // The check started at once.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  }
  // Neither handler shows a message on its own.
  QVERIFY(env_->messages.messages.isEmpty());
}

void OnlineWindowsTest::commandWCloses_data() {
  QTest::addColumn<bool>("feedback");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<bool>("closes");
  // Qt maps ControlModifier to the Command key on macOS, so Ctrl+W there is Command-W; a bare W
  // must not close.
  QTest::newRow("update: Ctrl+W") << false << int(Qt::ControlModifier) << true;
  QTest::newRow("update: W") << false << int(Qt::NoModifier) << false;
  QTest::newRow("feedback: Ctrl+W") << true << int(Qt::ControlModifier) << true;
  QTest::newRow("feedback: W") << true << int(Qt::NoModifier) << false;
}

void OnlineWindowsTest::commandWCloses() {
  QFETCH(bool, feedback);
  QFETCH(int, modifiers);
  QFETCH(bool, closes);
  // The window is opened directly, without the menu handler.
  QWidget* w = feedback ? static_cast<QWidget*>(&platform::Instance<FeedbackWin>())
                        : static_cast<QWidget*>(&platform::Instance<UpdateProjectWin>());
  w->show();
  w->activateWindow();
  // Waits until the window is active, so the key event goes to it.
  QVERIFY(QTest::qWaitForWindowActive(w));
  // The guard becomes null only when the window is deleted, which the flush below brings about if
  // the key closed it.
  QPointer<QWidget> guard(w);
  QTest::keyClick(w, Qt::Key_W, Qt::KeyboardModifiers(modifiers));
  DeleteClosedWindows();
  QCOMPARE(guard.isNull(), closes);
}

QTEST_MAIN(OnlineWindowsTest)
#include "tst_online_windows.moc"
