// The update check and the feedback form end to end against the real
// pellora-service, started by each test on 127.0.0.1 with a temporary offers
// file and database; feedback rows are read back from the database.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "online/feedbackwin.h"
#include "online/serviceaddress.h"
#include "online/update_reply.h"
#include "online/updateprojectwin.h"
#include "platform/settings.h"
#include "kit/windows.h"
#include "app/app.h"
#include "support/fixture.h"

namespace {

// The exact text the app shows once a feedback post has been accepted; it is compared whole, so
// the app's wording and this line must agree.
const QString kThanks =
    QStringLiteral("The feedback was recieved. We will be getting back in touch with you. Thanks");
// Shown when the service cannot be reached at all; serviceDown expects it once for the update
// check and once for the form.
const QString kConnection = QStringLiteral("Unable to connect to the internet. Please connect to the internet first");

// Flushes pending deferred deletions at once, so a window closed in cleanup is destroyed before
// the next test starts.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// One pellora-service process with its own offers file and SQLite database.
class Service {
 public:
  // A failing step stores its reason in error and returns early, leaving address empty, so callers
  // check error before using address; the temporary directory and its files go away with the
  // object.
  explicit Service(const QByteArray& offers, const QStringList& extra = {}) {
    offersPath_ = dir_.filePath("offers.txt");
    database_ = dir_.filePath("feedback.db");
    QFile f(offersPath_);
    if (f.open(QIODevice::WriteOnly)) f.write(offers);
    f.close();
    // The binary is looked up in the directory named by PELLORA_BINARY_DIR; if that variable is
    // unset the path starts with a bare slash, the check fails and error names the path tried.
    const QString binary = qEnvironmentVariable("PELLORA_BINARY_DIR") + "/pellora-service";
    if (!QFileInfo(binary).isExecutable()) {
      error = "pellora-service not found at " + binary;
      return;
    }
    process_.setProgram(binary);
    // Port 0 lets the system pick a free port; the real address is learned from the service's
    // first line of standard output, and extra arguments follow the fixed ones.
    process_.setArguments(QStringList{"--listen", "127.0.0.1:0", "--offers", offersPath_, "--database", database_} +
                          extra);
    // With standard error kept apart, the first stdout line is the listening line, and stderr can
    // still be quoted when that line is missing.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) {
      error = "pellora-service did not start";
      return;
    }
    QByteArray line;
    QDeadlineTimer deadline(20000);
    // Reads in 200 ms steps until a newline arrives, the 20 s deadline passes or the process
    // exits, whichever comes first.
    while (!line.contains('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
      process_.waitForReadyRead(200);
      line += process_.readAllStandardOutput();
    }
    line = line.left(line.indexOf('\n')).trimmed();
    if (!line.startsWith("listening on ")) {
      error = "no listening line: " + QString::fromUtf8(line) + " " +
              QString::fromUtf8(process_.readAllStandardError());
      return;
    }
    address = "http://" + QString::fromLatin1(line.mid(13));
  }
  ~Service() { Stop(); }
  // Returns at once when the process has already ended, so serviceDown can stop early and the
  // destructor can call this again; a process still running 10 s after terminate is killed.
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // Every stored row, each column's bytes exactly (read as hex by sqlite3).
  QList<QList<QByteArray>> Rows(const QStringList& columns) const {
    QStringList hex;
    // Columns go through hex() so a '|' or newline inside stored text cannot break the split
    // below; fromHex restores the exact bytes.
    for (const QString& c : columns) hex << "hex(" + c + ")";
    QProcess sqlite;
    sqlite.start("sqlite3", {"-readonly", "-separator", "|", database_,
                             "SELECT " + hex.join(", ") + " FROM feedback ORDER BY id"});
    QList<QList<QByteArray>> rows;
    // A sqlite3 failure or time-out yields an empty list, the same result as a table with no rows.
    if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0) return rows;
    for (const QByteArray& line : sqlite.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      QList<QByteArray> row;
      for (const QByteArray& cell : line.split('|')) row << QByteArray::fromHex(cell);
      rows << row;
    }
    return rows;
  }

  QString address;
  QString error;

 private:
  // Declared first, so it is destroyed last, after process_ has been stopped and destroyed.
  QTemporaryDir dir_;
  QString offersPath_, database_;
  QProcess process_;
};

// Builds the offers text the service reads; the beta block is added only when beta is non-empty,
// and tests check only the start of the release notes.
QByteArray Offers(const QByteArray& release, const QByteArray& beta) {
  QByteArray text = "# test offers\nversion: " + release +
                    "\nURL: http://www.brenvik.example/pellora/\n"
                    "OSX: http://www.brenvik.example/dl/release.dmg\n"
                    "changes: First line of the notes.\n  Second line.\n";
  if (!beta.isEmpty())
    text += "beta version: " + beta +
            "\nbeta URL: http://www.brenvik.example/beta/\n"
            "beta OSX: http://www.brenvik.example/dl/beta.dmg\n"
            "beta changes: Beta notes.\n";
  return text;
}

}  // namespace

class OnlineServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // The environment is built before the app and torn down after it in cleanupTestCase.
  void initTestCase() {
    env_ = std::make_unique<TestEnvironment>();
    app_ = std::make_unique<RunningApp>();
  }
  void cleanupTestCase() {
    app_.reset();
    env_.reset();
  }
  void init() {
    // Captured messages and opened URLs start empty, so each test compares only what it caused.
    env_->messages.messages.clear();
    env_->opener.urls.clear();
    // The trailing blank is part of the version: feedbackLandsAsARow expects "1.2.3 " stored
    // unchanged.
    App::Instance()->CurrentVersionBrenvik = QStringLiteral("1.2.3 ");
  }
  void cleanup() {
    // Both windows are closed and deleted, and both settings removed, so the next test starts
    // fresh against its own service.
    if (auto* w = platform::ExistingInstance<UpdateProjectWin>()) w->Close();
    if (auto* w = platform::ExistingInstance<FeedbackWin>()) w->Close();
    DeleteClosedWindows();
    platform::RemoveSetting(online::kServiceAddressSetting);
    platform::RemoveSetting(online::kFeedbackMarkerSetting);
  }

  void updateCheck_data();
  void updateCheck();
  void feedbackLandsAsARow();
  void feedbackWithAWrongMarkerIsNotStored();
  void serviceDown();

 private:
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
};

void OnlineServiceTest::updateCheck_data() {
  QTest::addColumn<QByteArray>("release");
  QTest::addColumn<QByteArray>("beta");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("releaseButton");
  QTest::addColumn<bool>("betaButton");
  // "both" needs 1.10.0 to rank above 1.2.3, which holds only when parts compare as numbers; "up
  // to date" expects a beta of the same version not to count as newer.
  QTest::newRow("new release") << QByteArray("1.2.4") << QByteArray() << online::kReleaseMessage << true << false;
  QTest::newRow("new beta") << QByteArray("1.2.3") << QByteArray("1.3.0 beta 2") << online::kBetaMessage << false
                            << true;
  QTest::newRow("both") << QByteArray("1.10.0") << QByteArray("2.0.0 beta 1")
                        << online::kReleaseMessage + QChar(13) + "and " + online::kBetaMessage << true << true;
  QTest::newRow("up to date") << QByteArray("1.2.3") << QByteArray("1.2.3 beta 4") << online::kUpToDateMessage
                              << false << false;
}

void OnlineServiceTest::updateCheck() {
  QFETCH(QByteArray, release);
  QFETCH(QByteArray, beta);
  QFETCH(QString, message);
  QFETCH(bool, releaseButton);
  QFETCH(bool, betaButton);
  Service service(Offers(release, beta));
  QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
  platform::SetSetting(online::kServiceAddressSetting, service.address);
  App::Instance()->MenuHandler("HelpCheckforupdates")();
  // A QPointer, because the up-to-date path closes the window and may delete it.
  QPointer<UpdateProjectWin> w = platform::ExistingInstance<UpdateProjectWin>();
  QVERIFY(w);
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({message}), 20000);
  if (message == online::kUpToDateMessage) {
    QVERIFY(!w || w->IsClosed());
    return;
  }
  QCOMPARE(w->VersionText->Text(), QString::fromLatin1(release));
  QCOMPARE(w->bVersionText->Text(), QString::fromLatin1(beta));
  QVERIFY(w->ChangeField->toPlainText().startsWith("First line of the notes."));
  QCOMPARE(w->DownloadButton->isEnabled(), releaseButton);
  QCOMPARE(w->bDownloadButton->isEnabled(), betaButton);
  // Qt ignores click() on a disabled button, so only enabled ones open an address, release first,
  // then beta.
  w->DownloadButton->click();
  w->bDownloadButton->click();
  QStringList opened;
  if (releaseButton) opened << "http://www.brenvik.example/dl/release.dmg";
  if (betaButton) opened << "http://www.brenvik.example/dl/beta.dmg";
  QCOMPARE(env_->opener.urls, opened);
}

void OnlineServiceTest::feedbackLandsAsARow() {
  Service service(Offers("1.2.3", ""));
  QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
  platform::SetSetting(online::kServiceAddressSetting, service.address);
  App::Instance()->MenuHandler("HelpSendComment")();
  FeedbackWin* f = platform::ExistingInstance<FeedbackWin>();
  QVERIFY(f);
  // These fields carry '&', '=', '+' and '%', which have meaning in form encoding; the row must
  // hold their UTF-8 bytes unchanged.
  const QString name = QString::fromUtf8("Ren\xC3\xA9 & Co = 1+1 100%");
  const QString email = QStringLiteral(" rene@example.org ");
  const QString country = QString::fromUtf8("C\xC3\xB4te d'Ivoire");
  // The literal "%2B" must arrive as those three characters, not as a decoded '+'.
  const QString buy = QStringLiteral("a=b&c=d\nsecond line +%2B");
  QString comment = QString::fromUtf8("&=+%\xC3\xA9\n");
  while (comment.toUtf8().size() < 50 * 1024) comment += QStringLiteral("The quick brown fox 0123456789.\n");
  comment.truncate(50 * 1024 - 1);  // "é" takes two bytes: 50 KiB of UTF-8
  f->nameField->setText(name);
  f->EmailField->setText(email);
  f->Countryfield->setText(country);
  // Index 1 is "Bug Report", the support type expected in the row.
  f->TypePop->SetListIndex(1);
  f->BuyField->setPlainText(buy);
  f->CommentField->setPlainText(comment);
  f->PushButton2->click();
  // Thanks appear only after the service accepted the post, so the row can be read right away.
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({kThanks}), 20000);
  const auto rows = service.Rows({"user_name", "user_email", "user_country", "support_type", "user_os",
                                  "user_quicktime", "app_main", "app_version", "user_buy_comment", "user_comment"});
  QCOMPARE(rows.size(), 1);
  const QList<QByteArray> expected = {name.toUtf8(),        email.toUtf8(),   country.toUtf8(),
                                      "Bug Report",         "MacOSX",         "Not Installed",
                                      "Pellora",            "1.2.3 ",         buy.toUtf8(),
                                      comment.toUtf8()};
  QCOMPARE(rows.first().size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) QCOMPARE(rows.first().at(i), expected.at(i));
  // 50 × 1024 = 51200 bytes: the stored comment was not cut short on the way.
  QCOMPARE(rows.first().last().size(), 50 * 1024);
}

// A marker the service does not accept must be refused with 403: the message names the status, the
// form stays open with its text, and nothing is stored.
void OnlineServiceTest::feedbackWithAWrongMarkerIsNotStored() {
  Service service(Offers("1.2.3", ""));
  QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
  platform::SetSetting(online::kServiceAddressSetting, service.address);
  platform::SetSetting(online::kFeedbackMarkerSetting, "not-the-marker-17");
  App::Instance()->MenuHandler("HelpSendbugreport")();
  FeedbackWin* f = platform::ExistingInstance<FeedbackWin>();
  f->EmailField->setText("a@example.org");
  f->CommentField->setPlainText("kept");
  f->PushButton2->click();
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages.size(), 1, 20000);
  QVERIFY(env_->messages.messages.first().contains("403"));
  QVERIFY(f->isVisible());
  QCOMPARE(f->CommentField->toPlainText(), QString("kept"));
  QCOMPARE(service.Rows({"user_comment"}).size(), 0);
}

// Started and then stopped, so its address is real but refuses connections; both the update check
// and the form must show the connection message.
void OnlineServiceTest::serviceDown() {
  Service service(Offers("1.2.4", ""));
  QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
  platform::SetSetting(online::kServiceAddressSetting, service.address);
  service.Stop();
  App::Instance()->MenuHandler("HelpCheckforupdates")();
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({kConnection}), 20000);
  App::Instance()->MenuHandler("HelpRequestNewFeature")();
  FeedbackWin* f = platform::ExistingInstance<FeedbackWin>();
  f->EmailField->setText("a@example.org");
  f->PushButton2->click();
  // The list accumulates over both attempts, hence two equal entries.
  QTRY_COMPARE_WITH_TIMEOUT(env_->messages.messages, QStringList({kConnection, kConnection}), 20000);
  QVERIFY(f->isVisible());
}

QTEST_MAIN(OnlineServiceTest)
#include "tst_online_service.moc"
