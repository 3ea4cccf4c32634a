// The update check's logic without a window: versions compared as versions,
// the tagged reply read as flat text, the verdict and its one message, and
// where the posts go.
#include <QtTest>
#include <memory>

#include "online/protocol.h"
#include "online/serviceaddress.h"
#include "online/update_reply.h"
#include "platform/settings.h"
#include "support/fixture.h"

using namespace online;

// Qt data-driven test: each slot ending in _data fills a table of rows, and the slot of the same
// name without _data runs once per row, fetching the columns by name.
class UpdateReplyTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before any test slot; env_ keeps the fixture alive until the test object is
  // destroyed.
  void initTestCase() { env_ = std::make_unique<TestEnvironment>(); }
  void versions_data();
  void versions();
  void stripTags_data();
  void stripTags();
  void verdict_data();
  void verdict();
  void downloadAddressIsTheOsxTag();
  void serviceAddress_data();
  void serviceAddress();
  void feedbackMarker();

 private:
  std::unique_ptr<TestEnvironment> env_;
};

// Each row pairs an offered version text with the running version string, and gives both expected
// answers: whether the offer beats the running build as a release offer, and whether it does as a
// beta offer.
void UpdateReplyTest::versions_data() {
  QTest::addColumn<QString>("offered");
  QTest::addColumn<QString>("running");
  QTest::addColumn<bool>("release");  // newer as a release offer
  QTest::addColumn<bool>("beta");     // newer as a beta offer

  // Running versions as the application writes them: a trailing blank for a
  // release, two blanks before "Beta".
  QTest::newRow("equal") << "1.2.3" << "1.2.3 " << false << false;
  QTest::newRow("major greater") << "2.0.0" << "1.5.0 " << true << false;
  QTest::newRow("major smaller") << "0.9.9" << "1.0.0 " << false << false;
  QTest::newRow("minor greater") << "1.3.0" << "1.2.9 " << true << false;
  QTest::newRow("minor smaller") << "1.1.9" << "1.2.0 " << false << false;
  QTest::newRow("bug greater") << "1.2.4" << "1.2.3 " << true << false;
  QTest::newRow("bug smaller") << "1.2.2" << "1.2.3 " << false << false;
  // Fields compare as numbers, not as text: 1.10.0 beats 1.9.0 although "1" sorts before "9"
  // character by character.
  QTest::newRow("two-digit minor") << "1.10.0" << "1.9.0 " << true << false;
  QTest::newRow("two-digit minor running") << "1.9.0" << "1.10.0 " << false << false;
  QTest::newRow("two-digit major") << "10.0.0" << "9.99.99 " << true << false;
  QTest::newRow("nine digits") << "999999999.0.0" << "1.0.0 " << true << false;
  // A release outranks every pre-release of the same number, so 1.2.3 beats 1.2.3 Beta 1, while a
  // 1.2.3 beta offer does not beat the 1.2.3 release.
  QTest::newRow("release above its beta") << "1.2.3" << "1.2.3  Beta 1" << true << false;
  QTest::newRow("release above its alpha") << "1.2.3" << "1.2.3  Alpha 4" << true << false;
  QTest::newRow("beta below its release") << "1.2.3 beta 2" << "1.2.3 " << false << false;
  // A newer offer that carries the word beta counts as newer under both rules; one without that
  // word, such as an alpha or a bare number, is newer only as a release.
  QTest::newRow("beta of the next bug") << "1.2.4 beta 2" << "1.2.3 " << true << true;
  QTest::newRow("later beta") << "1.2.3 beta 3" << "1.2.3  Beta 2" << true << true;
  // Beta numbers compare as numbers too, so beta 10 follows beta 9.
  QTest::newRow("beta 10 after beta 9") << "1.2.3 beta 10" << "1.2.3  Beta 9" << true << true;
  QTest::newRow("same beta") << "1.2.3 beta 2" << "1.2.3  Beta 2" << false << false;
  QTest::newRow("earlier beta") << "1.2.3 beta 1" << "1.2.3  Beta 2" << false << false;
  // Stages rank alpha below beta below release, so beta 1 beats Alpha 7 whatever the stage numbers
  // are.
  QTest::newRow("beta above alpha") << "1.2.3 beta 1" << "1.2.3  Alpha 7" << true << true;
  QTest::newRow("alpha is not a beta") << "1.2.4 alpha 1" << "1.2.3 " << true << false;
  // Letter case and extra blanks are ignored, and the stage word may touch the digits.
  QTest::newRow("letter case and blanks") << "  1.2.4   BETA   1 " << "1.2.3 " << true << true;
  QTest::newRow("beta word without blanks") << "1.2.4beta1" << "1.2.3 " << true << true;
  QTest::newRow("beta without the word") << "1.2.4" << "1.2.3 " << true << false;
  // From here on every offer fails to parse, and an unparsed offer is never newer under either
  // rule.
  QTest::newRow("leading v") << "v1.2.4" << "1.2.3 " << false << false;
  QTest::newRow("two fields") << "1.3" << "1.2.3 " << false << false;
  QTest::newRow("four fields") << "1.2.3.4" << "1.2.3 " << false << false;
  QTest::newRow("empty field") << "1..4" << "1.2.3 " << false << false;
  // Nine digits per field are accepted, but a tenth makes the field unreadable, so 1000000000.0.0
  // loses to 1.0.0.
  QTest::newRow("ten digits") << "1000000000.0.0" << "1.0.0 " << false << false;
  QTest::newRow("letters in a field") << "1.2.x" << "1.2.3 " << false << false;
  // A stage word needs its number, and only alpha and beta are known; either fault makes the whole
  // offer unreadable rather than a plain release.
  QTest::newRow("beta without number") << "1.2.4 beta" << "1.2.3 " << false << false;
  QTest::newRow("another stage word") << "1.2.4 gamma 1" << "1.2.3 " << false << false;
  // Only ASCII digits count; a digit from another script makes the field unreadable.
  QTest::newRow("non-ASCII digits") << QString::fromUtf8("\xD9\xA2.2.4") << "1.2.3 " << false << false;
  QTest::newRow("sign") << "+1.2.4" << "1.2.3 " << false << false;
  QTest::newRow("empty") << "" << "1.2.3 " << false << false;
  // An unreadable running version makes both answers false, even against a much higher offer.
  QTest::newRow("running unreadable") << "9.9.9" << "1.2" << false << false;
}

// Checks both predicates against the row's flags, then checks that the comparison is
// antisymmetric.
void UpdateReplyTest::versions() {
  QFETCH(QString, offered);
  QFETCH(QString, running);
  QFETCH(bool, release);
  QFETCH(bool, beta);
  QCOMPARE(ReleaseIsNewer(offered, running), release);
  QCOMPARE(BetaIsNewer(offered, running), beta);
  // The comparison is an order: swapping the sides turns it round.
  const auto o = ParseVersion(offered);
  const auto r = ParseVersion(running);
  // Only when both sides parse: whatever CompareVersions returns for offered against running, the
  // swapped call must return its negation, and for equal versions both sides are zero.
  if (o && r) QCOMPARE(CompareVersions(*r, *o), -CompareVersions(*o, *r));
}

// Each row gives reply text, a tag name, and the text expected between that tag's opening and
// closing, with surrounding white space such as blanks and CR LF trimmed.
void UpdateReplyTest::stripTags_data() {
  QTest::addColumn<QString>("data");
  QTest::addColumn<QString>("tag");
  QTest::addColumn<QString>("value");
  QTest::newRow("plain") << "<version>1.2.3</version>" << "version" << "1.2.3";
  QTest::newRow("trimmed") << "<version>\n  1.2.3 \r\n</version>" << "version" << "1.2.3";
  QTest::newRow("missing") << "<URL>x</URL>" << "version" << "";
  QTest::newRow("empty reply") << "" << "version" << "";
  // Tag names match without regard to letter case, and the closing tag may differ in case from the
  // opening.
  QTest::newRow("letter case") << "<VERSION>1.2.3</Version>" << "version" << "1.2.3";
  QTest::newRow("blank in the name") << "<beta version>1.3.0 beta 1</beta version>" << "beta version"
                                     << "1.3.0 beta 1";
  // A tag matches only as the whole name inside the brackets, so "version" skips "<beta version>"
  // and "URL" finds nothing in "<beta URL>".
  QTest::newRow("version is not beta version") << "<beta version>9.9.9</beta version><version>1.0.0</version>"
                                               << "version" << "1.0.0";
  QTest::newRow("URL is not beta URL") << "<beta URL>http://b/</beta URL>" << "URL" << "";
  // Only the first occurrence of a tag is read.
  QTest::newRow("first of two") << "<URL>http://a/</URL><URL>http://b/</URL>" << "URL" << "http://a/";
  // Without a closing tag the value runs up to the next opening of the same tag, or to the end of
  // the reply; inner line breaks stay and outer blanks go.
  QTest::newRow("never closed: up to the next opening")
      << "<changes>one<changes>two</changes>" << "changes" << "one";
  QTest::newRow("never closed: to the end") << "<changes>one\rtwo " << "changes" << "one\rtwo";
  // The content comes back as raw text: nothing inside is parsed, escaped or removed.
  QTest::newRow("markup inside stays text") << "<changes><b>bold</b> & <script>x()</script></changes>"
                                            << "changes" << "<b>bold</b> & <script>x()</script>";
  // A closing tag before any opening is skipped; the value starts at the opening.
  QTest::newRow("closing before opening") << "</version>x<version>1.2.3" << "version" << "1.2.3";
}

void UpdateReplyTest::stripTags() {
  QFETCH(QString, data);
  QFETCH(QString, tag);
  QFETCH(QString, value);
  QCOMPARE(StripTags(data, tag), value);
}

// Each row gives the running version, the whole reply, and the expected silent flag, both newer
// flags and the message.
void UpdateReplyTest::verdict_data() {
  QTest::addColumn<QString>("running");
  QTest::addColumn<QString>("data");
  QTest::addColumn<bool>("silent");
  QTest::addColumn<bool>("release");
  QTest::addColumn<bool>("beta");
  QTest::addColumn<QString>("message");
  // When both offers are newer, the message is the release message, a carriage return, "and ",
  // then the beta message.
  const QString both = kReleaseMessage + QChar(13) + "and " + kBetaMessage;

  QTest::newRow("up to date") << "1.2.3 " << "<version>1.2.3</version>" << false << false << false
                              << kUpToDateMessage;
  QTest::newRow("new release") << "1.2.3 " << "<version>1.2.4</version>" << false << true << false
                               << kReleaseMessage;
  QTest::newRow("2.0.0 over 1.5.0") << "1.5.0 " << "<version>2.0.0</version>" << false << true << false
                                    << kReleaseMessage;
  QTest::newRow("1.10.0 over 1.9.0") << "1.9.0 " << "<version>1.10.0</version>" << false << true << false
                                     << kReleaseMessage;
  QTest::newRow("new beta only") << "1.2.3 "
                                 << "<version>1.2.3</version><beta version>1.2.4 beta 2</beta version>" << false
                                 << false << true << kBetaMessage;
  QTest::newRow("beta of the running release is older")
      << "1.2.3 " << "<version>1.2.3</version><beta version>1.2.3 beta 2</beta version>" << false << false
      << false << kUpToDateMessage;
  // A beta offer counts only if it is newer than the running build and carries the word beta;
  // otherwise the verdict is up to date.
  QTest::newRow("beta offer without the word beta")
      << "1.2.3 " << "<version>1.2.3</version><beta version>1.2.4</beta version>" << false << false << false
      << kUpToDateMessage;
  QTest::newRow("both newer") << "1.2.3 "
                              << "<version>1.3.0</version><beta version>1.4.0 beta 1</beta version>" << false
                              << true << true << both;
  QTest::newRow("release of the running beta") << "1.2.3  Beta 1" << "<version>1.2.3</version>" << false << true
                                               << false << kReleaseMessage;
  // For a beta build, an older release paired with a later beta of the same number gives only the
  // beta message.
  QTest::newRow("later beta for a beta build")
      << "1.2.3  Beta 1" << "<version>1.2.2</version><beta version>1.2.3 beta 2</beta version>" << false
      << false << true << kBetaMessage;
  // Without a non-blank version tag the reply is silent, with no flags and an empty message even
  // when the beta offer is newer; error pages land here too.
  QTest::newRow("no version, newer beta: silence")
      << "1.2.3 " << "<beta version>1.3.0 beta 1</beta version>" << true << false << false << "";
  QTest::newRow("empty version: silence") << "1.2.3 " << "<version> </version><beta version>1.3.0 beta 1</beta version>"
                                          << true << false << false << "";
  QTest::newRow("error page: silence") << "1.2.3 " << "<html><body>500 Internal Server Error</body></html>" << true
                                       << false << false << "";
  // A version that is present but unparsable is not silent: it reports up to date.
  QTest::newRow("unreadable offer: up to date") << "1.2.3 " << "<version>v1.2.4</version>" << false << false
                                                << false << kUpToDateMessage;
}

void UpdateReplyTest::verdict() {
  QFETCH(QString, running);
  QFETCH(QString, data);
  QFETCH(bool, silent);
  QFETCH(bool, release);
  QFETCH(bool, beta);
  QFETCH(QString, message);
  // Parses the reply against the running version and checks all four outputs.
  const UpdateReply r = ParseUpdateData(data, running);
  QCOMPARE(r.silent, silent);
  QCOMPARE(r.releaseNewer, release);
  QCOMPARE(r.betaNewer, beta);
  QCOMPARE(r.message, message);
}

void UpdateReplyTest::downloadAddressIsTheOsxTag() {
  // One reply carries every field, so the test shows which tag fills each member.
  const UpdateReply r = ParseUpdateData(
      "<version>1</version><Mac>http://mac/</Mac><URL>http://site/</URL><changes>c</changes>"
      "<beta version>b</beta version><beta URL>http://bsite/</beta URL><beta Mac>http://bmac/</beta Mac>"
      "<beta OSX>http://bosx/</beta OSX><beta changes>bc</beta changes>",
      "1.0.0 ");
  QCOMPARE(r.VersionData, QString("1"));
  // The beta address comes from <beta OSX>, not <beta Mac>; with only <Mac> present, the release
  // download address stays empty.
  QCOMPARE(r.DownloadURL, QString());  // "Mac" alone gives no download address
  QCOMPARE(r.httpURL, QString("http://site/"));
  QCOMPARE(r.ChangesData, QString("c"));
  QCOMPARE(r.bVersionData, QString("b"));
  QCOMPARE(r.bhttpURL, QString("http://bsite/"));
  QCOMPARE(r.bDownloadURL, QString("http://bosx/"));
  QCOMPARE(r.bChangesData, QString("bc"));
}

// Each row gives the stored setting, where an invalid QVariant means the key is absent, and the
// base address ServiceAddress must return.
void UpdateReplyTest::serviceAddress_data() {
  QTest::addColumn<QVariant>("setting");
  QTest::addColumn<QString>("address");
  const QString fallback = kDefaultServiceAddress;
  QTest::newRow("not set") << QVariant() << fallback;
  QTest::newRow("http with port") << QVariant("http://127.0.0.1:8080") << "http://127.0.0.1:8080";
  // Trailing slashes are trimmed, so the bare host is left, and a path is kept without its final
  // slash.
  QTest::newRow("https, trailing slashes") << QVariant("https://svc.example//") << "https://svc.example";
  QTest::newRow("below a path") << QVariant("https://svc.example/pellora/") << "https://svc.example/pellora";
  // Any scheme but http or https, a missing host, a query or a blank value falls back to
  // kDefaultServiceAddress.
  QTest::newRow("local file") << QVariant("file:///etc/passwd") << fallback;
  QTest::newRow("other scheme") << QVariant("ftp://svc.example") << fallback;
  QTest::newRow("javascript") << QVariant("javascript:alert(1)") << fallback;
  QTest::newRow("no host") << QVariant("http:///ver") << fallback;
  QTest::newRow("query") << QVariant("http://svc.example/?x=") << fallback;
  QTest::newRow("blank") << QVariant("  ") << fallback;
}

void UpdateReplyTest::serviceAddress() {
  QFETCH(QVariant, setting);
  QFETCH(QString, address);
  // Writing or removing the key before every row keeps each row independent of the rows before it.
  if (setting.isValid()) platform::SetSetting(kServiceAddressSetting, setting);
  else platform::RemoveSetting(kServiceAddressSetting);
  QCOMPARE(ServiceAddress(), address);
  // The update URL is the checked base followed by /ver/update.php, so the fallback base also
  // yields a complete update address.
  QCOMPARE(ServiceUrl(protocol::kUpdatePath), address + "/ver/update.php");
  // Removed again so the override does not reach later slots.
  platform::RemoveSetting(kServiceAddressSetting);
}

void UpdateReplyTest::feedbackMarker() {
  // With no setting, the marker is the first 17 bytes of kDefaultMarker read as Latin-1; a stored
  // 17-letter value replaces it until removed.
  QCOMPARE(FeedbackMarker(), QString::fromLatin1(protocol::kDefaultMarker.data(), 17));
  platform::SetSetting(kFeedbackMarkerSetting, "abcdefghijklmnopq");
  QCOMPARE(FeedbackMarker(), QString("abcdefghijklmnopq"));
  platform::RemoveSetting(kFeedbackMarkerSetting);
}

QTEST_MAIN(UpdateReplyTest)
#include "tst_update_reply.moc"
