// The HTTP client against a real server on 127.0.0.1 that answers well and
// badly: form encoding, replies of any status, no redirects, the size cap
// whatever the server keeps sending, the time-out for the whole exchange,
// and requests dropped with their owner.
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "platform/http.h"
#include "platform/settings.h"
#include "support/doubles/environment.h"
#include "support/scripted_http_server.h"

using platform::HttpClient;

namespace {

// This process's resident memory, from the kernel's own count.
qint64 ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // Takes the first field after "VmRSS:"; for "VmRSS:   12345 kB" that is 12345. Gives -1 when the
  // file or the line is absent.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// How much more the process may hold after an endless reply than before it.
// The address sanitizer keeps freed blocks in quarantine, so there every
// allocation shows; the margin still sits far below a reply read on.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kGrowthKiB = 48 * 1024;
#else
// The ordinary margin is 8 MiB; the sanitizer build allows 48 MiB.
constexpr qint64 kGrowthKiB = 8 * 1024;
#endif

// How each scripted peer of the reply table behaves.
FloodHttpServer::Script ReplyScript(const QString& kind) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
  const QByteArray x64k(64 * 1024, 'x');
  // Every size row is built around this cap, so moving the cap moves the rows with it.
  const qint64 cap = HttpClient::kReplyCap;
  FloodHttpServer::Script s;
  if (kind == "small") {
    s.head = ok + "Content-Length: 5\r\n\r\n";
    s.piece = "hello";
    s.total = 5;
  } else if (kind == "cap chunked" || kind == "over chunked" || kind == "endless chunked") {
    s.head = ok + "Transfer-Encoding: chunked\r\n\r\n";
    s.piece = x64k;
    s.chunked = true;
    // Exactly the cap, one byte over it, or -1 for the endless row; replies are sent as 64 KiB
    // pieces of 'x'.
    s.total = kind == "cap chunked" ? cap : kind == "over chunked" ? cap + 1 : -1;
  } else if (kind == "cap no length" || kind == "endless no length") {
    s.head = ok + "Connection: close\r\n\r\n";
    s.piece = x64k;
    s.total = kind == "cap no length" ? cap : -1;
  } else if (kind == "huge length") {
    // Declares a length far above the cap while the pieces keep coming, so the client has to
    // refuse on the declaration or on the count, not by waiting for the end.
    s.head = ok + "Content-Length: 1000000000000\r\n\r\n";
    s.piece = x64k;
    s.total = -1;
  } else if (kind == "endless header line") {
    // The head is left open inside one header value that grows by 64 KiB a piece and never gets a
    // line end.
    s.head = ok + "X-Filler: ";
    s.piece = QByteArray(64 * 1024, 'a');
    s.total = -1;
  } else if (kind == "endless header lines") {
    s.head = ok;
    // Each piece adds 4096 complete header lines, and no blank line ever closes the head.
    s.piece = QByteArray("X-Filler: a\r\n").repeated(4096);
    s.total = -1;
  } else if (kind == "trickle") {
    s.head = ok + "Transfer-Encoding: chunked\r\n\r\n";
    s.piece = "x";
    s.chunked = true;
    s.total = -1;
    // With a one-byte piece this sends a byte a second, so no single wait between reads ever runs
    // long.
    s.trickleMs = 1000;
  } else if (kind == "redirect") {
    // A 302 with its own five-byte body, which the table expects to be delivered as the reply.
    s.head = "HTTP/1.1 302 Found\r\nLocation: /ver/elsewhere.php\r\nContent-Length: 5\r\n\r\n";
    s.piece = "moved";
    s.total = 5;
  }
  // Kinds not listed here, "refused" among them, get a default Script; the refused row gets its
  // behaviour from the server's second constructor argument instead.
  return s;
}

}  // namespace

class HttpTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { env_ = std::make_unique<TestEnvironment>(); }
  // Removed after every test, so a short time-out set by one test or row never carries into the
  // next.
  void cleanup() { platform::RemoveSetting(QLatin1String(HttpClient::kTimeoutSetting)); }

  void formEncode_data();
  void formEncode();
  void formBodyKeepsOrder();
  void postsTheFormAndDeliversTheReply();
  void anyStatusIsAReply_data();
  void anyStatusIsAReply();
  void failures_data();
  void failures();
  void silentServerTimesOut();
  void oversizedReplyIsCutOff_data();
  void oversizedReplyIsCutOff();
  void replies_data();
  void replies();
  void ownerGoneDropsTheRequest();
  void newPostDropsTheOld();

 private:
  std::unique_ptr<TestEnvironment> env_;
};

void HttpTest::formEncode_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("encoded");
  QTest::newRow("empty") << "" << QByteArray("");
  QTest::newRow("letters and digits") << "azAZ09" << QByteArray("azAZ09");
  QTest::newRow("the four kept marks") << "*-._" << QByteArray("*-._");
  QTest::newRow("blank") << "a b" << QByteArray("a+b");
  // A literal plus has to be escaped, because an unescaped plus in a form body reads back as a
  // blank.
  QTest::newRow("plus is not a blank") << "1+1" << QByteArray("1%2B1");
  QTest::newRow("form syntax") << "a&b=c%d" << QByteArray("a%26b%3Dc%25d");
  // Unlike the four kept marks, tilde and slash are escaped too.
  QTest::newRow("tilde and slash") << "~/" << QByteArray("%7E%2F");
  QTest::newRow("line ends") << "a\r\nb" << QByteArray("a%0D%0Ab");
  QTest::newRow("two-byte UTF-8") << QString::fromUtf8("é") << QByteArray("%C3%A9");
  QTest::newRow("four-byte UTF-8") << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("%F0%9F%98%80");
  QTest::newRow("NUL") << QString(QChar(0)) << QByteArray("%00");
  // Each blank becomes its own plus: runs are not collapsed and nothing is trimmed.
  QTest::newRow("version with its blanks") << "3.0.0  Beta 1" << QByteArray("3.0.0++Beta+1");
}

void HttpTest::formEncode() {
  QFETCH(QString, text);
  QFETCH(QByteArray, encoded);
  QCOMPARE(platform::FormEncode(text), encoded);
}

void HttpTest::formBodyKeepsOrder() {
  const platform::FormFields fields = {{"z", "1"}, {"a b", "x=y"}, {"m", ""}};
  // Fields keep the order given, not sorted order; an empty value still gets its "=", and no
  // fields give an empty body.
  QCOMPARE(platform::FormBody(fields), QByteArray("z=1&a+b=x%3Dy&m="));
  QCOMPARE(platform::FormBody({}), QByteArray());
}

void HttpTest::postsTheFormAndDeliversTheReply() {
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Reply(200, "hello <b>there</b>");
  QObject owner;
  // Owned by owner through its QObject parent, so it is deleted when owner goes out of scope.
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);
  client->PostForm(server.url("/ver/update.php"), {{"sProNum", "9"}, {"sUMs2", "1.2.3 "}});
  // Busy holds as soon as PostForm returns, before the event loop has run.
  QVERIFY(client->Busy());
  QVERIFY(pages.wait(10000));
  // PageReceived carries the address, the status and the body, in that order.
  QCOMPARE(pages.first().at(0).toString(), server.url("/ver/update.php"));
  QCOMPARE(pages.first().at(1).toInt(), 200);
  QCOMPARE(pages.first().at(2).toByteArray(), QByteArray("hello <b>there</b>"));
  QCOMPARE(errors.count(), 0);
  QVERIFY(!client->Busy());
  QCOMPARE(server.requests.size(), 1);
  const ReceivedRequest& r = server.requests.first();
  QCOMPARE(r.method, QByteArray("POST"));
  QCOMPARE(r.path, QByteArray("/ver/update.php"));
  QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
  QCOMPARE(r.header("Accept-Encoding"), QByteArray("identity"));
  // The trailing blank of "1.2.3 " arrives as a final plus.
  QCOMPARE(r.body, QByteArray("sProNum=9&sUMs2=1.2.3+"));
}

void HttpTest::anyStatusIsAReply_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("extraHeaders");
  QTest::newRow("204 no content") << 204 << QByteArray();
  QTest::newRow("404") << 404 << QByteArray();
  QTest::newRow("413") << 413 << QByteArray();
  QTest::newRow("500") << 500 << QByteArray();
  QTest::newRow("503") << 503 << QByteArray();
  QTest::newRow("redirect to a local file") << 302 << QByteArray("Location: file:///etc/passwd\r\n");
  QTest::newRow("redirect to another host") << 301 << QByteArray("Location: http://elsewhere.example/x\r\n");
  QTest::newRow("redirect keeping the method") << 307 << QByteArray("Location: /ver/other.php\r\n");
}

void HttpTest::anyStatusIsAReply() {
  QFETCH(int, status);
  QFETCH(QByteArray, extraHeaders);
  ScriptedHttpServer server;
  // A 204 carries no body, so the expected body is empty for that row.
  const QByteArray body = status == 204 ? QByteArray() : "page for " + QByteArray::number(status);
  server.answer = ScriptedHttpServer::Reply(status, body, extraHeaders);
  QObject owner;
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);
  client->PostForm(server.url("/ver/feedback.php"), {{"a", "b"}});
  QVERIFY(pages.wait(10000));
  QCOMPARE(pages.first().at(1).toInt(), status);
  QCOMPARE(pages.first().at(2).toByteArray(), body);
  QCOMPARE(errors.count(), 0);
  // Nothing was followed: the one request is all the server saw.
  QTest::qWait(100);
  QCOMPARE(server.requests.size(), 1);
  // One connection as well as one request: no second connection was opened for a redirect target.
  QCOMPARE(server.connections, 1);
}

void HttpTest::failures_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("code");
  QTest::newRow("connection refused") << "refused" << int(QNetworkReply::ConnectionRefusedError);
  // -1 accepts any error code; the code is compared only when the row gives one of 0 or more.
  QTest::newRow("closed without a reply") << "close" << -1;
  QTest::newRow("body broken off") << "short" << -1;
  QTest::newRow("not HTTP at all") << "garbage" << -1;
  // Addresses that are not http ones are turned down with the client's own code instead of a
  // network error.
  QTest::newRow("file address") << "file:///etc/passwd" << int(HttpClient::kNotAWebAddress);
  QTest::newRow("other scheme") << "ftp://127.0.0.1/x" << int(HttpClient::kNotAWebAddress);
  QTest::newRow("no host") << "http:///ver/update.php" << int(HttpClient::kNotAWebAddress);
  QTest::newRow("javascript") << "javascript:alert(1)" << int(HttpClient::kNotAWebAddress);
}

void HttpTest::failures() {
  QFETCH(QString, how);
  QFETCH(int, code);
  ScriptedHttpServer server;
  QString url = server.url("/ver/update.php");
  if (how == "refused") server.stopListening();
  else if (how == "close") server.answer = ScriptedHttpServer::Raw(QByteArray());
  else if (how == "short")
    server.answer = ScriptedHttpServer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
  else if (how == "garbage") server.answer = ScriptedHttpServer::Raw("<html>hello</html>\r\n\r\n");
  else url = how;
  QObject owner;
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);
  client->PostForm(url, {{"a", "b"}});
  QVERIFY(errors.wait(10000));
  if (code >= 0) QCOMPARE(errors.first().at(0).toInt(), code);
  QCOMPARE(pages.count(), 0);
  QVERIFY(!client->Busy());
  // The pause lets a second, late report show up before the count is checked.
  QTest::qWait(50);
  QCOMPARE(errors.count(), 1);
}

void HttpTest::silentServerTimesOut() {
  // A 300 ms limit keeps this test short while the server stays silent.
  platform::SetSetting(QLatin1String(HttpClient::kTimeoutSetting), 300);
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Silent();
  QObject owner;
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);
  client->PostForm(server.url(), {{"a", "b"}});
  QVERIFY(errors.wait(10000));
  QCOMPARE(errors.first().at(0).toInt(), int(HttpClient::kTimedOut));
  QCOMPARE(pages.count(), 0);
  // The request did reach the server, so the failure comes from the missing reply and not from
  // connecting.
  QCOMPARE(server.requests.size(), 1);
  // After timing out, the client's connection is closed, which the server counts as a
  // disconnection.
  QTRY_COMPARE_WITH_TIMEOUT(server.disconnections, 1, 10000);
}

void HttpTest::oversizedReplyIsCutOff_data() {
  QTest::addColumn<qint64>("size");
  QTest::addColumn<bool>("declared");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("exactly the cap") << HttpClient::kReplyCap << true << true;
  QTest::newRow("exactly the cap, length not declared") << HttpClient::kReplyCap << false << true;
  QTest::newRow("one byte over") << HttpClient::kReplyCap + 1 << true << false;
  QTest::newRow("one byte over, length not declared") << HttpClient::kReplyCap + 1 << false << false;
  // 100 MB counted in decimal, 100,000,000 bytes, far above the cap.
  QTest::newRow("100 MB declared") << qint64(100) * 1000 * 1000 << true << false;
  QTest::newRow("100 MB streamed") << qint64(100) * 1000 * 1000 << false << false;
}

void HttpTest::oversizedReplyIsCutOff() {
  QFETCH(qint64, size);
  QFETCH(bool, declared);
  QFETCH(bool, accepted);
  ScriptedHttpServer server;
  server.answer = server.Stream(size, declared);
  QObject owner;
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);
  client->PostForm(server.url(), {{"a", "b"}});
  // Allows up to 30 s, because an accepted reply of exactly the cap has to be read in full first.
  QTRY_VERIFY_WITH_TIMEOUT(pages.count() + errors.count() > 0, 30000);
  if (accepted) {
    QCOMPARE(pages.count(), 1);
    // A reply of exactly kReplyCap bytes arrives whole, not cut short.
    QCOMPARE(pages.first().at(2).toByteArray().size(), size);
  } else {
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), int(HttpClient::kReplyTooLarge));
    // How much the server gets to write before the connection closes is up
    // to the network stack; the client's memory is measured in bench_online.
    QTRY_COMPARE_WITH_TIMEOUT(server.disconnections, 1, 30000);
  }
}

void HttpTest::replies_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("timeoutMs");  // 0: the default
  QTest::addColumn<int>("status");     // the reply's status, or 0 when the exchange fails
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("error");      // the failure code, or 0 when any failure will do
  QTest::addColumn<bool>("endless");   // the server never stops on its own
  // The body expected from the two rows that send exactly the cap: kReplyCap bytes of 'x', as the
  // scripted pieces send them.
  const QByteArray atCap(HttpClient::kReplyCap, 'x');
  const int tooLarge = HttpClient::kReplyTooLarge;
  QTest::newRow("normal small reply") << "small" << 0 << 200 << QByteArray("hello") << 0 << false;
  QTest::newRow("exactly the cap, chunked") << "cap chunked" << 0 << 200 << atCap << 0 << false;
  QTest::newRow("exactly the cap, no length") << "cap no length" << 0 << 200 << atCap << 0 << false;
  QTest::newRow("one byte over, chunked") << "over chunked" << 0 << 0 << QByteArray() << tooLarge << false;
  QTest::newRow("endless chunked") << "endless chunked" << 0 << 0 << QByteArray() << tooLarge << true;
  QTest::newRow("endless, no length") << "endless no length" << 0 << 0 << QByteArray() << tooLarge << true;
  QTest::newRow("huge Content-Length") << "huge length" << 0 << 0 << QByteArray() << tooLarge << true;
  // For the endless header rows only a failure is required, not which one.
  QTest::newRow("endless header line") << "endless header line" << 0 << 0 << QByteArray() << 0 << true;
  QTest::newRow("endless header lines") << "endless header lines" << 0 << 0 << QByteArray() << 0 << true;
  // A byte a second is progress all the time: only a limit on the whole
  // exchange ends it.
  QTest::newRow("trickle a byte a second") << "trickle" << 1500 << 0 << QByteArray() << int(HttpClient::kTimedOut)
                                           << false;
  QTest::newRow("redirect not followed") << "redirect" << 0 << 302 << QByteArray("moved") << 0 << false;
  // The refused row uses no script at all: the server is built so the connection is refused.
  QTest::newRow("connection refused") << "refused" << 0 << 0 << QByteArray()
                                      << int(QNetworkReply::ConnectionRefusedError) << false;
}

void HttpTest::replies() {
  QFETCH(QString, kind);
  QFETCH(int, timeoutMs);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(int, error);
  QFETCH(bool, endless);
  if (timeoutMs > 0) platform::SetSetting(QLatin1String(HttpClient::kTimeoutSetting), timeoutMs);
  QObject owner;
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);

  // A first exchange loads whatever the network code loads once, so that
  // what follows measures the reply alone.
  {
    FloodHttpServer warm(ReplyScript("small"));
    client->PostForm(warm.url(), {{"a", "b"}});
    QVERIFY(pages.wait(10000));
    // Cleared so that only the measured exchange's report is counted from here on.
    pages.clear();
  }

  FloodHttpServer::Script script = ReplyScript(kind);
  script.lifetimeMs = 8000;
  // The second argument is true only for the refused row.
  FloodHttpServer server(script, kind == "refused");
  const qint64 before = ResidentKiB();
  qint64 peak = before;
  QTimer sampler;
  connect(&sampler, &QTimer::timeout, this, [&] { peak = std::max(peak, ResidentKiB()); });
  // Memory is sampled every 5 ms to catch a peak that is freed again before the answer arrives.
  sampler.start(5);
  QElapsedTimer clock;
  clock.start();
  client->PostForm(server.url("/ver/update.php"), {{"a", "b"}});
  // Gives false after 10 s instead of failing at once, so the figures still get printed and
  // attached to the failing check.
  const bool answered = QTest::qWaitFor([&] { return pages.count() + errors.count() > 0; }, 10000);
  const qint64 answeredMs = clock.elapsed();
  // The client stopped reading at the cap: it closed the connection soon
  // after giving up, and holds no more than the reply it was allowed.
  const bool closed = !endless || QTest::qWaitFor([&] { return server.peerGone.load(); }, 2000);
  // A pause lets buffers be freed after the close before the last memory sample.
  QTest::qWait(300);
  sampler.stop();
  const qint64 after = ResidentKiB();
  // The last reading counts toward the peak as well, since the sampler may have missed it.
  peak = std::max(peak, after);
  // Printed for every row and attached to each checked condition, so a failure shows timing,
  // memory and bytes written.
  const QByteArray figures = "answered after " + QByteArray::number(answeredMs) + " ms; memory before " +
                             QByteArray::number(before) + " KiB, peak " + QByteArray::number(peak) + " KiB, after " +
                             QByteArray::number(after) + " KiB; the server wrote " +
                             QByteArray::number(server.written.load()) + " bytes";
  qInfo("%s", figures.constData());
  QVERIFY2(answered, figures);
  if (status > 0) {
    QCOMPARE(errors.count(), 0);
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.first().at(1).toInt(), status);
    // Sizes are compared first, so a wrong cap-sized body reports its length before its content.
    QCOMPARE(pages.first().at(2).toByteArray().size(), body.size());
    QCOMPARE(pages.first().at(2).toByteArray(), body);
  } else {
    QCOMPARE(pages.count(), 0);
    QCOMPARE(errors.count(), 1);
    if (error) QCOMPARE(errors.first().at(0).toInt(), error);
  }
  QVERIFY(!client->Busy());
  // The limit holds for the exchange as a whole, not for each read (a coarse
  // timer may fire up to 5% early).
  if (timeoutMs > 0) QVERIFY2(answeredMs >= timeoutMs * 9 / 10 && answeredMs < timeoutMs + 3000, figures);
  if (endless) {
    QVERIFY2(closed, figures);
    // The peak may exceed the growth limit by 4 MiB more: under 12 MiB above the start in the
    // ordinary build.
    QVERIFY2(peak - before < kGrowthKiB + 4 * 1024, figures);
    QVERIFY2(after - before < kGrowthKiB, figures);
  }
  if (kind == "redirect") {
    QTest::qWait(100);
    // The flood server's counters are atomics and are read with load.
    QCOMPARE(server.connections.load(), 1);
    QCOMPARE(server.requests.load(), 1);
  }
  QTest::qWait(50);
  // Exactly one report in all, and none arrived late.
  QCOMPARE(pages.count() + errors.count(), 1);
}

void HttpTest::ownerGoneDropsTheRequest() {
  ScriptedHttpServer server;
  server.answer = ScriptedHttpServer::Silent();
  // Held by a unique_ptr so the owner, and the client with it as its child, can be deleted while
  // the request is still open.
  auto owner = std::make_unique<QObject>();
  auto* client = new HttpClient(owner.get());
  int reports = 0;
  QObject counter;
  connect(client, &HttpClient::PageReceived, &counter, [&] { ++reports; });
  connect(client, &HttpClient::Error, &counter, [&] { ++reports; });
  client->PostForm(server.url(), {{"a", "b"}});
  // Waits until the request has reached the server, so the deletion happens in the middle of the
  // exchange.
  QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  owner.reset();
  // Deleting the client closes its connection, which the server sees as a disconnection.
  QTRY_COMPARE_WITH_TIMEOUT(server.disconnections, 1, 10000);
  QTest::qWait(50);
  // counter outlives owner, so a report sent after the deletion would still have been counted.
  QCOMPARE(reports, 0);
}

void HttpTest::newPostDropsTheOld() {
  ScriptedHttpServer server;
  server.answer = [](QTcpSocket* socket, const ReceivedRequest& r) {
    // The first post is never answered and stays open.
    if (r.body == "n=1") return;  // the first post waits forever
    ScriptedHttpServer::Reply(200, "second")(socket, r);
  };
  QObject owner;
  auto* client = new HttpClient(&owner);
  QSignalSpy pages(client, &HttpClient::PageReceived);
  QSignalSpy errors(client, &HttpClient::Error);
  client->PostForm(server.url(), {{"n", "1"}});
  // The first request has to be at the server before the second post, so the second one replaces
  // an exchange already under way.
  QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
  client->PostForm(server.url(), {{"n", "2"}});
  QVERIFY(pages.wait(10000));
  QCOMPARE(pages.first().at(2).toByteArray(), QByteArray("second"));
  QTest::qWait(50);
  // The dropped first exchange reports nothing later, neither a page nor an error.
  QCOMPARE(pages.count(), 1);
  QCOMPARE(errors.count(), 0);
}

QTEST_MAIN(HttpTest)
#include "tst_http.moc"
