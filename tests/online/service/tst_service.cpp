// pellora-service over real HTTP on loopback: the two paths, every kind of
// bad input, time-outs, re-reading the offers and the access log.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include "online/service/offers.h"
#include "online/service/storage.h"
#include "rows.h"
#include "service_harness.h"

using namespace svctest;

namespace {

// Counts the feedback rows stored in the database file at `db`. Tests take it before and after a
// request and compare the difference with the rows they expect to be added, so rows left by
// earlier tests in the shared database do not matter.
size_t RowCount(const QString& db) { return FeedbackRows(db).size(); }

// Builds a whole raw POST to the feedback path with chunked coding. It cuts `body` into pieces of
// at most `chunk` bytes and writes each as its size in hex, CRLF, the bytes and CRLF. For example,
// 250 bytes with chunk 100 give pieces of 64, 64 and 32 hex. Connection: close lets the reader
// take the end of the reply at close.
QByteArray Chunked(const QByteArray& body, int chunk) {
  QByteArray out =
      "POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // mid clips the last piece, so the final chunk may be shorter than `chunk`; an empty body yields
  // only the terminating chunk.
  for (qsizetype i = 0; i < body.size(); i += chunk) {
    QByteArray part = body.mid(i, chunk);
    out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
  }
  // The zero-size chunk and the empty trailer section end the body; without them the service would
  // keep waiting for more.
  return out + "0\r\n\r\n";
}

}  // namespace

// Most rows share the service in svc_. Tests that need other options, or that stop the process,
// start their own Service, so svc_ stays up with its defaults.
class TestService : public QObject {
  Q_OBJECT

  Service svc_;

 private slots:
  // Fails the run at once, with the expected binary path or the service's stderr as the message,
  // rather than letting every test fail alone.
  void initTestCase() {
    QVERIFY2(QFile::exists(ServiceBinary()), qPrintable(ServiceBinary()));
    QVERIFY2(svc_.Start(), svc_.stderrText().constData());
  }

  // The two paths as the program's own network client uses them.
  void happyPaths() {
    QNetworkAccessManager nam;
    // The lambda blocks until the reply finishes or 30 s pass, and hands back the reply for
    // reading right after the call.
    auto post = [&](QByteArrayView path, const QByteArray& body) {
      QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(svc_.port()).arg(path.toByteArray())));
      req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(protocol::kFormContentType.data()));
      QNetworkReply* reply = nam.post(req, body);
      QSignalSpy done(reply, &QNetworkReply::finished);
      // The spy records only signals emitted after it was made, so a reply that already finished
      // would otherwise cost the full 30 s wait.
      if (!reply->isFinished()) done.wait(30000);
      reply->deleteLater();
      return reply;
    };
    QNetworkReply* update = post(QByteArrayView(protocol::kUpdatePath.data(), qsizetype(protocol::kUpdatePath.size())),
                                 UpdateForm());
    QCOMPARE(update->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(update->header(QNetworkRequest::ContentTypeHeader).toString(), "text/plain; charset=utf-8");
    // The body must equal, byte for byte, the reply text that ParseOffers builds from the same
    // kOffers the service was given. The check therefore follows any change to the offers format.
    QCOMPARE(update->readAll().toStdString(), service::ParseOffers(kOffers).offers.reply);

    size_t before = RowCount(svc_.sqlitePath());
    QNetworkReply* feedback = post(
        QByteArrayView(protocol::kFeedbackPath.data(), qsizetype(protocol::kFeedbackPath.size())), Form(FeedbackPairs()));
    QCOMPARE(feedback->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    auto rows = FeedbackRows(svc_.sqlitePath());
    QCOMPARE(rows.size(), before + 1);
    // The stored values are indexed by column position. Index 7 keeps the trailing blank, so the
    // value is expected exactly as submitted, not trimmed.
    QCOMPARE(rows.back().values[1], std::string("ann@example.org"));
    QCOMPARE(rows.back().values[7], std::string("3.0.0 "));
    // The received time must end in 'Z', a UTC timestamp.
    QVERIFY(rows.back().receivedAt.ends_with('Z'));
  }

  // Each row holds the raw bytes sent, the expected status, and how many feedback rows the request
  // may add (0 or 1).
  void badInput_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stored");  // rows added
    const QByteArray fb = Form(FeedbackPairs());
    const QByteArray up = UpdateForm();
    // Replaces the value of every pair named `field`; a name that is not in FeedbackPairs leaves
    // the form unchanged.
    auto feedbackWith = [](QByteArray field, QByteArray value) {
      auto pairs = FeedbackPairs();
      for (auto& p : pairs)
        if (p.first == field) p.second = value;
      return Form(pairs);
    };
    QTest::newRow("feedback stored") << Post("/ver/feedback.php", fb) << 200 << 1;
    // The target is compared as raw bytes. Dot segments, a query, other letter case and
    // percent-encoding are not normalised and get 404. An absolute-form target that names the
    // exact path is accepted.
    QTest::newRow("dot segments") << Post("/ver/../ver/update.php", up) << 404 << 0;
    QTest::newRow("dot segments feedback") << Post("/ver/./feedback.php", fb) << 404 << 0;
    QTest::newRow("query string") << Post("/ver/feedback.php?x=1", fb) << 404 << 0;
    QTest::newRow("letter case") << Post("/ver/Update.php", up) << 404 << 0;
    QTest::newRow("encoded path") << Post("/ver/update%2Ephp", up) << 404 << 0;
    QTest::newRow("absolute form") << Post("http://127.0.0.1/ver/feedback.php", fb) << 200 << 1;
    QTest::newRow("root") << Post("/", up) << 404 << 0;
    // A known path with the wrong method gets 405, not 404. badInput also requires Allow: POST on
    // every 405.
    QTest::newRow("GET") << QByteArray("GET /ver/update.php HTTP/1.1\r\nHost: x\r\n\r\n") << 405 << 0;
    QTest::newRow("HEAD") << QByteArray("HEAD /ver/update.php HTTP/1.1\r\nHost: x\r\n\r\n") << 405 << 0;
    // Overwrites the four bytes "POST" with "PUT", leaving the rest of the request as it was.
    QTest::newRow("PUT feedback") << Post("/ver/feedback.php", fb).replace(0, 4, "PUT") << 405 << 0;
    // Any media type other than the form type is 415, and so is a missing Content-Type. The
    // charset row shows that the match ignores case and allows parameters.
    QTest::newRow("text/plain") << Post("/ver/feedback.php", fb, "text/plain") << 415 << 0;
    QTest::newRow("multipart") << Post("/ver/feedback.php", fb, "multipart/form-data; boundary=x") << 415 << 0;
    QTest::newRow("no content type")
        << QByteArray("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                      QByteArray::number(fb.size()) + "\r\n\r\n" + fb)
        << 415 << 0;
    QTest::newRow("content type with charset")
        << Post("/ver/feedback.php", fb, "Application/X-WWW-Form-Urlencoded; charset=UTF-8") << 200 << 1;
    // The length alone refuses it: the body is never sent.
    QTest::newRow("length over 1 MiB")
        << QByteArray("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                      "application/x-www-form-urlencoded\r\nContent-Length: 1048577\r\n\r\n")
        << 413 << 0;
    // Appends "&pad=" and kMaxFormBodyBytes letters to a valid form, so the body is over the cap
    // by fb.size()+5 bytes, whatever the cap is.
    const QByteArray overCap = fb + "&pad=" + QByteArray(protocol::kMaxFormBodyBytes, 'a');
    QTest::newRow("body over 1 MiB") << Post("/ver/feedback.php", overCap) << 413 << 0;
    // Long comments pass: the form's limit is 1 MiB, not 64 KiB.
    QTest::newRow("body of 70 000 bytes") << Post("/ver/feedback.php", fb + "&pad=" + QByteArray(70000, 'a')) << 200
                                          << 1;
    // The length is fb.size() + 5 for "&pad=" + (cap - fb.size() - 5) = the cap exactly. With a
    // 300-byte form that is 1048271 letters for 1048576 in all. The unknown pad field is ignored,
    // so the row is stored.
    const QByteArray atCap = fb + "&pad=" + QByteArray(protocol::kMaxFormBodyBytes - fb.size() - 5, 'a');
    QTest::newRow("body of exactly 1 MiB") << Post("/ver/feedback.php", atCap) << 200 << 1;
    // Chunked bodies are held to the same cap after decoding. They are accepted below it and
    // refused with 413 above it, whether in 64 KiB chunks or in one chunk larger than the cap.
    QTest::newRow("chunked under the cap") << Chunked(fb, 100) << 200 << 1;
    QTest::newRow("chunked of 70 000 bytes") << Chunked(fb + "&pad=" + QByteArray(70000, 'a'), 4096) << 200 << 1;
    QTest::newRow("chunked over the cap") << Chunked(overCap, 65536) << 413 << 0;
    QTest::newRow("one huge chunk") << Chunked(overCap, overCap.size()) << 413 << 0;
    // One 10000-byte header line, or 3000 short fields, both get 431 before any body is read.
    QTest::newRow("header too large")
        << QByteArray("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(10000, 'a') + "\r\n\r\n")
        << 431 << 0;
    QByteArray many = "POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 3000; ++i) many += "X" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("too many header fields") << many + "\r\n" << 431 << 0;
    // A line that is not method, target and version gets 400, and so does a Content-Length with
    // trailing non-digits.
    QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << 400 << 0;
    QTest::newRow("bad content length")
        << QByteArray("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n") << 400 << 0;
    // Bad percent escapes get 400: "%" at the end, a single hex digit, or non-hex letters.
    QTest::newRow("percent at end") << Post("/ver/feedback.php", fb + "&x=%") << 400 << 0;
    // Relies on the default name value holding the replaced text. If FeedbackPairs changes, this
    // row would send an unaltered form and get 200.
    QTest::newRow("one hex digit") << Post("/ver/feedback.php", QByteArray(fb).replace("Ann", "%4nn")) << 400 << 0;
    QTest::newRow("not hex") << Post("/ver/feedback.php", "User_comment=%zz&" + Form(FeedbackPairs())) << 400 << 0;
    // The escape is appended to the end of the form, so it lands in the last pair's value. Its two
    // bytes are a UTF-8 lead byte followed by a non-continuation byte.
    QTest::newRow("invalid UTF-8") << Post("/ver/feedback.php", feedbackWith("User_comment", "") + "%C3%28") << 400
                                   << 0;
    // Invalid UTF-8 in a field the service does not know (x) still refuses the whole request.
    // %C0%AF is an overlong encoding, and a raw 0xFF byte is never valid UTF-8.
    QTest::newRow("overlong UTF-8") << Post("/ver/feedback.php", "x=%C0%AF&" + Form(FeedbackPairs())) << 400 << 0;
    QTest::newRow("raw 0xFF") << Post("/ver/feedback.php", "x=\xff&" + Form(FeedbackPairs())) << 400 << 0;
    // The explicit length keeps the NUL byte; without it the constructor would stop at the NUL.
    QTest::newRow("NUL in a value") << Post("/ver/feedback.php", feedbackWith("User_name", QByteArray("a\0b", 3)))
                                    << 400 << 0;
    // Keeps only the first ten pairs, dropping the required fields after them.
    QTest::newRow("field missing") << Post("/ver/feedback.php", Form(FeedbackPairs().mid(0, 10))) << 400 << 0;
    QTest::newRow("unknown field ignored") << Post("/ver/feedback.php", "Other=1&" + fb) << 200 << 1;
    // The marker must match exactly. One character changed, removed or added, or an empty value,
    // gets 403 rather than 400.
    QTest::newRow("marker wrong") << Post("/ver/feedback.php", feedbackWith("Aut", "pl7Q-x2vK9mR4tWz9")) << 403 << 0;
    QTest::newRow("marker shorter") << Post("/ver/feedback.php", feedbackWith("Aut", "pl7Q-x2vK9mR4tWz")) << 403 << 0;
    QTest::newRow("marker longer") << Post("/ver/feedback.php", feedbackWith("Aut", "pl7Q-x2vK9mR4tWz88")) << 403 << 0;
    QTest::newRow("marker empty") << Post("/ver/feedback.php", feedbackWith("Aut", "")) << 403 << 0;
    auto noMarker = FeedbackPairs();
    // Assumes the marker pair is seventh in FeedbackPairs. A missing marker gets 403, unlike other
    // missing fields, which get 400.
    noMarker.removeAt(6);
    QTest::newRow("marker missing") << Post("/ver/feedback.php", Form(noMarker)) << 403 << 0;
    // The first marker counts, so a right one after a wrong one does not help.
    QTest::newRow("marker second") << Post("/ver/feedback.php", "Aut=wrong&" + fb) << 403 << 0;
    QTest::newRow("update field missing") << Post("/ver/update.php", "sProNum=9") << 400 << 0;
    QTest::newRow("update bad escape") << Post("/ver/update.php", up + "&x=%G0") << 400 << 0;
  }
  // Each row uses a fresh Exchange. Every reply, refusals included, must carry the plain-text
  // UTF-8 content type.
  void badInput() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(int, stored);
    size_t before = RowCount(svc_.sqlitePath());
    RawReply r = Exchange(svc_.port(), request);
    QCOMPARE(r.status, status);
    QVERIFY(r.headers.contains("Content-Type: text/plain; charset=utf-8"));
    if (status == 405) QVERIFY(r.headers.contains("Allow: POST"));
    // An exact count: a refused request adds no row, and an accepted one adds exactly one.
    QCOMPARE(RowCount(svc_.sqlitePath()), before + static_cast<size_t>(stored));
  }

  // Framing as peers expect it: one Host, only plain chunked coding, no
  // interim reply to HTTP/1.0, and an absolute-form target naming the same
  // path. Replies are read as they come, an interim one included.
  void httpFraming_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stored");
    const QByteArray fb = Form(FeedbackPairs());
    const QByteArray up = UpdateForm();
    // Builds the request line, then `headers` (empty or ending in CRLF), then the form type, the
    // body's length and Connection: close.
    auto request = [](QByteArray line, QByteArray headers, const QByteArray& body) {
      return line + "\r\n" + headers + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    // Rewrites the Transfer-Encoding value in Chunked's output. A value holding CRLF adds a second
    // field line.
    auto chunked = [&](QByteArray coding) {
      return Chunked(fb, 64).replace("Transfer-Encoding: chunked", "Transfer-Encoding: " + coding);
    };
    // HTTP/1.1 needs exactly one Host, and two are refused even when equal. HTTP/1.0 may leave
    // Host out, but two are still 400.
    QTest::newRow("no Host") << request("POST /ver/feedback.php HTTP/1.1", "", fb) << 400 << 0;
    QTest::newRow("two Host") << request("POST /ver/feedback.php HTTP/1.1", "Host: a\r\nHost: b\r\n", fb) << 400
                              << 0;
    QTest::newRow("two Host, same value")
        << request("POST /ver/update.php HTTP/1.1", "Host: a\r\nHost: a\r\n", up) << 400 << 0;
    // Update rows expect 0 stored: the update path never adds a feedback row.
    QTest::newRow("HTTP/1.0 without Host") << request("POST /ver/update.php HTTP/1.0", "", up) << 200 << 0;
    QTest::newRow("HTTP/1.0 two Host") << request("POST /ver/update.php HTTP/1.0", "Host: a\r\nHost: b\r\n", up)
                                       << 400 << 0;
    // The coding name is matched without regard to case. Any coding list other than a single
    // chunked gets 501.
    QTest::newRow("chunked") << chunked("chunked") << 200 << 1;
    QTest::newRow("CHUNKED in capitals") << chunked("CHUNKED") << 200 << 1;
    QTest::newRow("gzip, chunked") << chunked("gzip, chunked") << 501 << 0;
    QTest::newRow("gzip") << chunked("gzip") << 501 << 0;
    QTest::newRow("identity") << chunked("identity") << 501 << 0;
    QTest::newRow("chunked, chunked") << chunked("chunked, chunked") << 501 << 0;
    QTest::newRow("two coding fields")
        << chunked("gzip\r\nTransfer-Encoding: chunked") << 501 << 0;
    // Two framings at once could be read two ways: refused as malformed.
    QTest::newRow("chunked and a length")
        << Chunked(fb, 64).replace("Connection: close", "Content-Length: 5\r\nConnection: close") << 400 << 0;
    // HTTP/1.0 knows no interim reply: the client sends its body at once
    // and the first thing it reads is the answer.
    QTest::newRow("HTTP/1.0 with Expect")
        << request("POST /ver/feedback.php HTTP/1.0", "Host: x\r\nExpect: 100-continue\r\n", fb) << 200 << 1;
    // Only the path in an absolute-form target counts. Host, port and an http or https scheme in
    // any case are accepted. The path must be exact, with no query, and ftp gets 404.
    QTest::newRow("absolute form, update")
        << request("POST http://127.0.0.1/ver/update.php HTTP/1.1", "Host: 127.0.0.1\r\n", up) << 200 << 0;
    QTest::newRow("absolute form, feedback, other host and port")
        << request("POST http://www.brenvik.example:8080/ver/feedback.php HTTP/1.1", "Host: x\r\n", fb) << 200
        << 1;
    QTest::newRow("absolute form, scheme in capitals")
        << request("POST HTTP://127.0.0.1/ver/update.php HTTP/1.1", "Host: x\r\n", up) << 200 << 0;
    QTest::newRow("absolute form, https")
        << request("POST https://127.0.0.1/ver/update.php HTTP/1.1", "Host: x\r\n", up) << 200 << 0;
    QTest::newRow("absolute form, other path")
        << request("POST http://127.0.0.1/ver/other.php HTTP/1.1", "Host: x\r\n", up) << 404 << 0;
    // With no path, or with the path only after "?", the target names no known path.
    QTest::newRow("absolute form, no path")
        << request("POST http://127.0.0.1 HTTP/1.1", "Host: x\r\n", up) << 404 << 0;
    QTest::newRow("absolute form, path in the query")
        << request("POST http://127.0.0.1?/ver/update.php HTTP/1.1", "Host: x\r\n", up) << 404 << 0;
    QTest::newRow("absolute form, query kept")
        << request("POST http://127.0.0.1/ver/update.php?x=1 HTTP/1.1", "Host: x\r\n", up) << 404 << 0;
    QTest::newRow("other scheme") << request("POST ftp://127.0.0.1/ver/update.php HTTP/1.1", "Host: x\r\n", up)
                                  << 404 << 0;
  }
  // Read(false) hands back the first reply as it comes. An interim 100 sent wrongly to an HTTP/1.0
  // client would therefore show up as status 100 and fail.
  void httpFraming() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(int, stored);
    size_t before = RowCount(svc_.sqlitePath());
    RawConnection c(svc_.port());
    QVERIFY(c.connected());
    c.Send(request);
    RawReply r = c.Read(false);
    QCOMPARE(r.status, status);
    // Every refusal must end the connection, either with an HTTP/1.0 status line or with
    // Connection: close.
    if (status >= 400) QVERIFY(r.headers.startsWith("HTTP/1.0") || r.headers.contains("Connection: close"));
    QCOMPARE(RowCount(svc_.sqlitePath()), before + static_cast<size_t>(stored));
  }

  // Several requests on one connection, an interim reply for a client that
  // asks before sending its body, and an HTTP/1.0 client.
  void connectionHandling() {
    RawConnection c(svc_.port());
    QVERIFY(c.connected());
    // Swaps the Connection: close that Post writes for keep-alive, so one connection carries
    // several requests.
    QByteArray keep = Post("/ver/update.php", UpdateForm()).replace("Connection: close", "Connection: keep-alive");
    for (int i = 0; i < 3; ++i) {
      c.Send(keep);
      RawReply r = c.Read();
      QCOMPARE(r.status, 200);
      QVERIFY(r.body.startsWith("<version>3.0.0</version>"));
    }
    // Two requests in one write; their replies must come back in order, each with status 200.
    c.Send(keep + keep);  // pipelined
    QCOMPARE(c.Read().status, 200);
    QCOMPARE(c.Read().status, 200);
    // A refusal on the same connection closes it after the reply.
    c.Send(Post("/nowhere", "a=1").replace("Connection: close", "Connection: keep-alive"));
    RawReply refused = c.Read();
    QCOMPARE(refused.status, 404);
    QVERIFY(refused.headers.contains("Connection: close"));
    // After the 404 the service must close the socket itself, not only announce that it will.
    QVERIFY(c.WaitClosed());
  }

  void expectContinue() {
    RawConnection e(svc_.port());
    QByteArray body = Form(FeedbackPairs());
    // Sends only the headers. The 100 must arrive before any body byte, then the body is sent and
    // the final 200 is read.
    e.Send("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Expect: 100-continue\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n");
    // The interim reply comes before any body byte is sent.
    RawReply interim = e.Read(false);
    QCOMPARE(interim.status, 100);
    e.Send(body);
    QCOMPARE(e.Read().status, 200);
    // HTTP/1.0 without keep-alive is answered and closed.
    RawConnection old(svc_.port());
    QByteArray req = Post("/ver/update.php", UpdateForm()).replace("HTTP/1.1", "HTTP/1.0");
    old.Send(req);
    RawReply r = old.Read();
    QCOMPARE(r.status, 200);
    QVERIFY(old.WaitClosed());
  }

  // Slow or silent clients are cut off: a header that never ends, a body
  // that stops halfway, and an idle kept-alive connection.
  void timeouts() {
    // A separate service with 1-second read and keep-alive timeouts, so svc_ keeps its defaults.
    // It cuts off four clients: an unfinished header, 10 of 100 body bytes, an idle kept-alive
    // connection, and one that never sent anything.
    Service quick;
    QVERIFY(quick.Start(QString(), {QStringLiteral("--read-timeout"), QStringLiteral("1"),
                                    QStringLiteral("--keepalive-timeout"), QStringLiteral("1")}));
    RawConnection header(quick.port());
    header.Send("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\n");
    RawConnection body(quick.port());
    body.Send("POST /ver/feedback.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 100\r\n\r\nUser_name=");
    RawConnection idle(quick.port());
    idle.Send(Post("/ver/update.php", UpdateForm()).replace("Connection: close", "Connection: keep-alive"));
    QCOMPARE(idle.Read().status, 200);
    RawConnection silent(quick.port());
    QVERIFY(header.WaitClosed());
    QVERIFY(body.WaitClosed());
    QVERIFY(idle.WaitClosed());
    QVERIFY(silent.WaitClosed());
    // Exactly 0, since this service has its own database and the half-sent body was never
    // complete.
    QCOMPARE(RowCount(quick.sqlitePath()), size_t(0));
  }

  // SIGHUP re-reads the offers; a bad file keeps the ones in use.
  void reloadOffers() {
    Service s;
    QVERIFY(s.Start());
    auto version = [&] {
      RawReply r = Exchange(s.port(), Post("/ver/update.php", UpdateForm()));
      // Keeps the body up to the first newline; with no newline, indexOf gives -1 and left(-1)
      // returns the whole body.
      return r.body.left(r.body.indexOf('\n'));
    };
    QCOMPARE(version(), QByteArray("<version>3.0.0</version>"));
    WriteFile(s.offersPath(), QByteArray(kOffers).replace("3.0.0", "3.0.1"));
    ::kill(static_cast<pid_t>(s.pid()), SIGHUP);
    // The reload runs after the signal arrives, so the test polls until the new version is served.
    QTRY_COMPARE_WITH_TIMEOUT(version(), QByteArray("<version>3.0.1</version>"), 30000);
    // An OSX value that is a file address is refused; the service logs the reason and keeps
    // serving 3.0.1.
    WriteFile(s.offersPath(), "version: 3.0.2\nOSX: file:///etc/passwd\n");
    ::kill(static_cast<pid_t>(s.pid()), SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(s.stderrText().contains("keeping the previous offers"), 30000);
    QVERIFY(s.stderrText().contains("\"OSX\" is not an http or https address"));
    QCOMPARE(version(), QByteArray("<version>3.0.1</version>"));
    // Caught half-written in place: the first line alone is no offer.
    WriteFile(s.offersPath(), "# offers\nversion: 3.0.3\n");
    ::kill(static_cast<pid_t>(s.pid()), SIGHUP);
    // Waits for the second "keeping" line, so the earlier one cannot satisfy this check.
    QTRY_COMPARE_WITH_TIMEOUT(s.stderrText().count("keeping the previous offers"), 2, 30000);
    QVERIFY(s.stderrText().contains("\"URL\" is missing"));
    QCOMPARE(version(), QByteArray("<version>3.0.1</version>"));
    // A removed file also keeps the previous offers, and the service still stops with exit status
    // 0.
    QFile::remove(s.offersPath());
    ::kill(static_cast<pid_t>(s.pid()), SIGHUP);
    QTRY_COMPARE_WITH_TIMEOUT(s.stderrText().count("keeping the previous offers"), 3, 30000);
    QCOMPARE(version(), QByteArray("<version>3.0.1</version>"));
    QCOMPARE(s.Stop(), 0);
  }

  void refusedStart_data() {
    QTest::addColumn<QByteArray>("offers");  // null: no offers file
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    // Each row must make the service exit with status 2 and the given stderr text before it prints
    // "listening". A null offers array means no offers file is written.
    QTest::newRow("bad version") << QByteArray("version: 3.0\n") << QStringList() << "line 1: \"version\" is not a version";
    QTest::newRow("markup") << QByteArray("version: 3.0.0\nchanges: <script>\n") << QStringList() << "holds < or >";
    QTest::newRow("javascript") << QByteArray("version: 3.0.0\nURL: javascript:x\n") << QStringList()
                                << "is not an http or https address";
    QTest::newRow("no offers file") << QByteArray() << QStringList() << "not a readable regular file";
    QTest::newRow("database folder missing") << QByteArray(kOffers)
                                             << QStringList{QStringLiteral("--database"),
                                                            QStringLiteral("/nonexistent/x/feedback.db")}
                                             << "cannot open SQLite database";
    QTest::newRow("marker with a blank") << QByteArray(kOffers) << QStringList{QStringLiteral("--aut"), QStringLiteral("a b")}
                                         << "bad value for --aut";
    QTest::newRow("unknown option") << QByteArray(kOffers) << QStringList{QStringLiteral("--verbose"), QStringLiteral("1")}
                                    << "unknown option --verbose";
  }
  void refusedStart() {
    QFETCH(QByteArray, offers);
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    Service s;
    QVERIFY(!s.Start(QString(), extra, offers));
    QCOMPARE(s.WaitExit(), 2);
    QVERIFY2(s.stderrText().contains(message.toUtf8()), s.stderrText().constData());
    QVERIFY(!s.stdoutText().contains("listening"));
  }

  // One line per request with method, path, status, bytes and time; never a
  // body, an e-mail address, the marker or a stranger's path.
  void accessLog() {
    Service s;
    // A marker of its own makes the later post with the default marker get 403, and lets the test
    // check that neither marker is logged.
    QVERIFY(s.Start(QString(), {QStringLiteral("--aut"), QStringLiteral("Other-Marker-1234")}));
    auto pairs = FeedbackPairs();
    for (auto& p : pairs) {
      if (p.first == "Aut") p.second = "Other-Marker-1234";
      if (p.first == "User_email") p.second = "private.person@example.org";
      if (p.first == "User_comment") p.second = "SECRET-COMMENT-TEXT";
    }
    QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(pairs))).status, 200);
    QCOMPARE(Exchange(s.port(), Post("/ver/update.php", UpdateForm())).status, 200);
    QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 403);
    QCOMPARE(Exchange(s.port(), Post("/mail/private.person@example.org", "a=1")).status, 404);
    QCOMPARE(s.Stop(), 0);
    QByteArray log = s.stdoutText();
    const QList<QByteArray> lines = log.trimmed().split('\n');
    // One "listening" line plus one line per request; any extra line, such as an echoed body,
    // breaks the count.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0].left(13), QByteArray("listening on "));
    // The unknown path is logged as "-", so the address inside it is never written out.
    const char* expected[] = {"POST /ver/feedback.php 200 9 ", "POST /ver/update.php 200 ",
                              "POST /ver/feedback.php 403 ", "POST - 404 "};
    for (int i = 0; i < 4; ++i) {
      QVERIFY2(lines[i + 1].contains(expected[i]), lines[i + 1].constData());
      QVERIFY(lines[i + 1].endsWith("ms"));
    }
    // Each item is searched in both stdout and stderr: addresses, the comment, both markers, a
    // name value, a form field name and the reply text.
    for (QByteArray secret : {QByteArray("private.person"), QByteArray("example.org"), QByteArray("SECRET-COMMENT"),
                              QByteArray("Other-Marker-1234"), QByteArray(protocol::kDefaultMarker.data()),
                              QByteArray("Ann"), QByteArray("sProNum"), QByteArray("<version>")})
      QVERIFY2(!log.contains(secret) && !s.stderrText().contains(secret), secret.constData());
  }

  void cleanupTestCase() { QCOMPARE(svc_.Stop(), 0); }
};

// Creates the application object whose event loop QSignalSpy::wait and the QTRY macros run while
// they wait.
QTEST_MAIN(TestService)
#include "tst_service.moc"
