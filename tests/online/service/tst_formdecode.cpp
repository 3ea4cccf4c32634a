// The service's plain parts: the form decoder, the offers file, the marker
// check and the feedback and update checks, called directly.
#include <QTest>

#include "online/protocol.h"
#include "online/service/formdecode.h"
#include "online/service/offers.h"
#include "online/service/requests.h"
#include "service_harness.h"

using namespace service;

// Calls the service's decoding and checking functions directly, with no process or socket: the
// form decoder, the feedback, marker and update checks, the version and address rules, and the
// offers parser and loader. Most slots come in pairs, where a `_data` table adds named rows and
// the matching slot fetches one row at a time. The harness's `Encode` and `Form` build request
// bodies the way the client does. `FeedbackPairs` gives a complete, valid feedback form that each
// test trims or extends before passing its text to the function under test.
class TestFormDecode : public QObject {
  Q_OBJECT

 private slots:
  void decode_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    // A row that must fail leaves this column null; it is never compared, because `decode()`
    // returns once the form is empty.
    QTest::addColumn<QByteArray>("pairs");  // "name=value" joined by "|", decoded
    QTest::newRow("plain") << QByteArray("a=1&b=2") << true << QByteArray("a=1|b=2");
    QTest::newRow("plus is a blank") << QByteArray("a=x+y") << true << QByteArray("a=x y");
    QTest::newRow("encoded plus stays") << QByteArray("a=x%2By") << true << QByteArray("a=x+y");
    // Escapes decode after the body is split into pairs, so `%26` and `%3d` become a literal "&="
    // inside the value: the one pair reads "a=\xc3\xa9&=" and no second pair appears.
    QTest::newRow("escapes any case") << QByteArray("a=%c3%A9%26%3d") << true << QByteArray("a=\xc3\xa9&=");
    QTest::newRow("empty body") << QByteArray("") << true << QByteArray("");
    QTest::newRow("empty pairs skipped") << QByteArray("&&a=1&&") << true << QByteArray("a=1");
    // A piece with no "=" gives a name with an empty value, so "a" shows up as "a=" once joined.
    QTest::newRow("no equals sign") << QByteArray("a&b=") << true << QByteArray("a=|b=");
    QTest::newRow("equals in value") << QByteArray("a=b=c") << true << QByteArray("a=b=c");
    QTest::newRow("duplicates kept in order") << QByteArray("a=1&a=2") << true << QByteArray("a=1|a=2");
    QTest::newRow("raw UTF-8") << QByteArray("a=\xc3\xa9") << true << QByteArray("a=\xc3\xa9");
    QTest::newRow("four-byte UTF-8") << QByteArray("a=%F0%9F%98%80") << true << QByteArray("a=\xf0\x9f\x98\x80");
    QTest::newRow("newline") << QByteArray("a=x%0D%0Ay") << true << QByteArray("a=x\r\ny");
    QTest::newRow("percent at end") << QByteArray("a=%") << false << QByteArray();
    QTest::newRow("one hex digit") << QByteArray("a=%4") << false << QByteArray();
    QTest::newRow("one hex digit mid") << QByteArray("a=%4&b=1") << false << QByteArray();
    QTest::newRow("not hex") << QByteArray("a=%zz") << false << QByteArray();
    QTest::newRow("bad escape in name") << QByteArray("%g1=1") << false << QByteArray();
    // Every failing row from here on is either a broken escape, a NUL byte (escaped or raw) or
    // decoded bytes that are not well-formed UTF-8.
    QTest::newRow("NUL") << QByteArray("a=x%00y") << false << QByteArray();
    QTest::newRow("raw NUL") << QByteArray("a=x\0y", 5) << false << QByteArray();
    QTest::newRow("lone continuation byte") << QByteArray("a=%80") << false << QByteArray();
    QTest::newRow("truncated sequence") << QByteArray("a=%C3") << false << QByteArray();
    QTest::newRow("bad second byte") << QByteArray("a=%C3%28") << false << QByteArray();
    // Overlong forms, surrogates and code points above U+10FFFF are refused even though their byte
    // patterns look like valid sequences.
    QTest::newRow("overlong slash") << QByteArray("a=%C0%AF") << false << QByteArray();
    QTest::newRow("overlong three bytes") << QByteArray("a=%E0%80%AF") << false << QByteArray();
    QTest::newRow("surrogate") << QByteArray("a=%ED%A0%80") << false << QByteArray();
    QTest::newRow("above U+10FFFF") << QByteArray("a=%F4%90%80%80") << false << QByteArray();
    QTest::newRow("raw 0xFF") << QByteArray("a=\xff") << false << QByteArray();
  }
  void decode() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QByteArray, pairs);
    // The `string_view` gets its length explicitly, so the "raw NUL" row reaches the decoder whole
    // instead of ending at the NUL byte.
    auto form = DecodeForm(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    QCOMPARE(form.has_value(), ok);
    if (!form) return;
    QByteArray got;
    // The pairs are joined in their decoded order, so the comparison also checks that order is
    // kept and that duplicates survive.
    for (const auto& [n, v] : form->pairs) {
      if (!got.isEmpty()) got += '|';
      got += QByteArray::fromStdString(n) + '=' + QByteArray::fromStdString(v);
    }
    QCOMPARE(got, pairs);
  }

  // The client's encoder and the decoder agree on every byte that can be a
  // character: what goes in comes out.
  void clientEncodingRoundTrips() {
    // The value mixes the encoding's own delimiters (& = + % and a blank), a two-byte UTF-8
    // letter, control characters and SQL-like text. `Encode` passes "*-._" through unchanged but
    // escapes "~" as %7E.
    QByteArray value = "&=+% \xc3\xa9\n\t'\"; DROP TABLE feedback;--<>/?#*-._~";
    auto form = DecodeForm(svctest::Encode("User_comment").toStdString() + "=" + svctest::Encode(value).toStdString());
    QVERIFY(form);
    QCOMPARE(QByteArray::fromStdString(*form->Find("User_comment")), value);
  }

  void marker_data() {
    QTest::addColumn<QByteArray>("aut");
    QTest::addColumn<bool>("accepted");
    const QByteArray m(protocol::kDefaultMarker.data(), protocol::kDefaultMarker.size());
    QTest::newRow("same") << m << true;
    QTest::newRow("last character differs") << m.left(16) + "X" << false;
    QTest::newRow("first character differs") << "X" + m.mid(1) << false;
    QTest::newRow("shorter") << m.left(16) << false;
    QTest::newRow("longer") << m + "9" << false;
    // The "empty" row sends "Aut=" with no value, while the null "missing" row leaves the field
    // out of the form entirely.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("missing") << QByteArray() << false;
  }
  void marker() {
    QFETCH(QByteArray, aut);
    QFETCH(bool, accepted);
    auto pairs = svctest::FeedbackPairs();
    // The default marker is removed first, so each form carries at most one Aut field: the row's
    // own.
    pairs.removeIf([](const auto& p) { return p.first == "Aut"; });
    if (!aut.isNull()) pairs.append(std::pair<QByteArray, QByteArray>("Aut", aut));
    FeedbackCheck c = CheckFeedback(svctest::Form(pairs).toStdString(), protocol::kDefaultMarker);
    // A wrong or absent marker must give 403, which keeps it apart from the 400 that a malformed
    // or incomplete form gets.
    QCOMPARE(c.status, accepted ? 0 : 403);
    // `SameMarker` is checked as well; a null `aut` arrives here as an empty `std::string`.
    QCOMPARE(SameMarker(aut.toStdString(), protocol::kDefaultMarker), accepted);
  }

  void feedbackFields() {
    // Any order, unknown fields ignored, the first occurrence wins.
    auto pairs = svctest::FeedbackPairs();
    // Reversing the pairs shows that field order does not matter. The extra User_name in front
    // then comes before the original "Ann Example", so `values[0]` being "First" shows that the
    // first occurrence wins.
    std::reverse(pairs.begin(), pairs.end());
    pairs.prepend(std::pair<QByteArray, QByteArray>("User_name", "First"));
    pairs.append(std::pair<QByteArray, QByteArray>("User_name", "Second"));
    pairs.append(std::pair<QByteArray, QByteArray>("Unknown", "x"));
    FeedbackCheck c = CheckFeedback(svctest::Form(pairs).toStdString(), protocol::kDefaultMarker);
    QCOMPARE(c.status, 0);
    QCOMPARE(c.row.values[0], std::string("First"));
    QCOMPARE(c.row.values[9], std::string("Works well."));
    // A missing field is a bad form, nothing to store.
    for (auto field : kStoredFields) {
      auto without = svctest::FeedbackPairs();
      without.removeIf([&](const auto& p) { return p.first == QByteArray(field.data(), field.size()); });
      QCOMPARE(CheckFeedback(svctest::Form(without).toStdString(), protocol::kDefaultMarker).status, 400);
    }
    // A body that does not decode is a 400, not a 403, even though the field it names is the
    // marker.
    QCOMPARE(CheckFeedback("Aut=%zz", protocol::kDefaultMarker).status, 400);
    // The update request needs its five fields and nothing else.
    QCOMPARE(CheckUpdate(svctest::UpdateForm().toStdString()), 200);
    // This form lacks sUMs3, so it has only four of the five required fields.
    QCOMPARE(CheckUpdate("sProNum=9&sUTime=x&sUMs1=y&sUMs2=z"), 400);
    // The appended duplicate sUMs3 holds a truncated UTF-8 escape, so the whole body fails to
    // decode and the request is a 400.
    QCOMPARE(CheckUpdate(svctest::UpdateForm().toStdString() + "&sUMs3=%C3"), 400);
  }

  void versions_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("ok");
    QTest::newRow("release") << "3.0.0" << true;
    QTest::newRow("two digits") << "10.12.99" << true;
    QTest::newRow("beta") << "3.1.0 beta 2" << true;
    QTest::newRow("alpha upper case") << "3.1.0 ALPHA 1" << true;
    QTest::newRow("no blanks") << "3.1.0beta2" << true;
    QTest::newRow("extra blanks") << "3.1.0  Beta  12" << true;
    QTest::newRow("nine digits") << "123456789.0.0" << true;
    // A field of nine digits is allowed and ten is refused, so every number field is at most nine
    // digits long.
    QTest::newRow("ten digits") << "1234567890.0.0" << false;
    QTest::newRow("leading v") << "v3.0.0" << false;
    QTest::newRow("two fields") << "3.0" << false;
    QTest::newRow("four fields") << "3.0.0.1" << false;
    QTest::newRow("beta without number") << "3.1.0 beta" << false;
    QTest::newRow("rc") << "3.1.0 rc 1" << false;
    QTest::newRow("empty field") << "3..0" << false;
    // `UpdateForm` sends "3.0.0 " with this same trailing blank, yet `CheckUpdate` gives it 200.
    // The update check therefore does not put sUMs2 through `IsStrictVersion`.
    QTest::newRow("trailing blank") << "3.0.0 " << false;
    QTest::newRow("sign") << "3.-1.0" << false;
  }
  void versions() {
    QFETCH(QString, version);
    QFETCH(bool, ok);
    QCOMPARE(IsStrictVersion(version.toStdString()), ok);
  }

  void addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::newRow("https") << "https://www.brenvik.example/pellora/" << true;
    // Only http and https are accepted, in any letter case. An address needs a host, and a port,
    // when given, must not be empty.
    QTest::newRow("http with port") << "http://host.example:8080/x?y=1#z" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://host.example" << true;
    QTest::newRow("IPv6") << "http://[::1]:80/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "http:///x" << false;
    QTest::newRow("empty port") << "http://host:/" << false;
    QTest::newRow("user name") << "http://user@host/" << false;
    QTest::newRow("blank") << "http://host/a b" << false;
    QTest::newRow("bad host character") << "http://ho_st/" << false;
    QTest::newRow("relative") << "/download" << false;
  }
  void addresses() {
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QCOMPARE(IsWebAddress(address.toStdString()), ok);
  }

  void offersFile_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");  // empty: accepted
    // The least a file may hold: the release channel whole.
    const QByteArray release = "version: 1.2.3\nURL: http://a.example/\nOSX: http://a.example/a.dmg\nchanges: Notes.\n";
    QTest::newRow("test offers") << QByteArray(svctest::kOffers) << "";
    QTest::newRow("release only") << release << "";
    QTest::newRow("CRLF lines") << QByteArray(release).replace("\n", "\r\n") << "";
    // A file read while it is written in place: cut after any line.
    QTest::newRow("version only") << QByteArray("version: 1.2.3\n") << "\"URL\" is missing";
    QTest::newRow("cut before the download") << QByteArray("version: 1.2.3\nURL: http://a.example/\n")
                                             << "\"OSX\" is missing";
    QTest::newRow("empty notes") << QByteArray(release).replace("Notes.", "") << "\"changes\" is missing";
    QTest::newRow("beta cut after its version") << release + "beta version: 1.3.0 beta 1\n"
                                                << "\"beta URL\" is missing";
    QTest::newRow("beta without notes")
        << release + "beta version: 1.3.0 beta 1\nbeta URL: http://a.example/b/\nbeta OSX: http://a.example/b.dmg\n"
        << "\"beta changes\" is missing";
    QTest::newRow("no version") << QByteArray("URL: http://a.example/\n") << "\"version\" is missing";
    QTest::newRow("empty version") << QByteArray("version:\n") << "\"version\" is missing";
    QTest::newRow("bad version") << QByteArray("# c\nversion: v3.0\n") << "line 2: \"version\" is not a version";
    QTest::newRow("bad beta version") << QByteArray("version: 1.0.0\nbeta version: 1.1 beta\n")
                                      << "line 2: \"beta version\" is not a version";
    QTest::newRow("file address") << QByteArray("version: 1.0.0\nOSX: file:///etc/passwd\n")
                                  << "line 2: \"OSX\" is not an http or https address";
    QTest::newRow("javascript address") << QByteArray("version: 1.0.0\nbeta URL: javascript:alert(1)\n")
                                        << "line 2: \"beta URL\" is not an http";
    QTest::newRow("markup in changes") << QByteArray("version: 1.0.0\nchanges: a\n  <b>bold</b>\n")
                                       << "line 2: \"changes\" holds < or >";
    QTest::newRow("closing tag in notes") << QByteArray("version: 1.0.0\nbeta changes: x</beta changes>\n")
                                          << "holds < or >";
    QTest::newRow("unknown tag") << QByteArray("version: 1.0.0\nWindows: http://a.example/\n")
                                 << "line 2: unknown tag \"Windows\"";
    // A repeated tag is an error here, whereas in a form the first occurrence of a field wins.
    QTest::newRow("tag twice") << QByteArray("version: 1.0.0\nversion: 2.0.0\n") << "line 2: tag \"version\" given twice";
    QTest::newRow("no colon") << QByteArray("version 1.0.0\n") << "line 1: expected";
    QTest::newRow("continuation first") << QByteArray("  more\nversion: 1.0.0\n") << "line 1: continuation";
    QTest::newRow("control character") << QByteArray("version: 1.0.0\nchanges: a\x01\n") << "line 2: control";
    QTest::newRow("not UTF-8") << QByteArray("version: 1.0.0\nchanges: \xff\n") << "not UTF-8";
  }
  void offersFile() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    OffersResult r = ParseOffers(text.toStdString());
    QCOMPARE(r.ok, error.isEmpty());
    if (!r.ok) {
      // An expected error only has to appear somewhere in the message, which lets rows give just a
      // distinctive part of it.
      QVERIFY2(QString::fromStdString(r.error).contains(error), r.error.c_str());
      return;
    }
    // Every reply carries the ten tags in order, each closed, and no other
    // angle brackets.
    QString reply = QString::fromStdString(r.offers.reply);
    qsizetype at = 0;
    for (auto tag : protocol::kReplyTags) {
      QString t = QString::fromLatin1(tag.data(), tag.size());
      // Each search starts after the previous closing tag, so a tag found out of order fails this
      // check.
      qsizetype open = reply.indexOf("<" + t + ">", at);
      QVERIFY2(open >= at, qPrintable(t));
      at = reply.indexOf("</" + t + ">", open);
      QVERIFY(at > open);
    }
    // Twenty is one "<" for each opening tag and one for each closing tag of the ten, so any other
    // "<" in the reply raises the count.
    QCOMPARE(reply.count('<'), 20);
  }

  void offersReplyValues() {
    OffersResult r = ParseOffers(svctest::kOffers);
    QVERIFY(r.ok);
    // Continuation lines are joined with "\n" and lose their two leading blanks. The file has no
    // "beta Mac" tag, so that element is sent empty.
    QVERIFY(r.offers.reply.find("<changes>First line.\nSecond line.</changes>") != std::string::npos);
    QVERIFY(r.offers.reply.find("<beta Mac></beta Mac>") != std::string::npos);
    QVERIFY(r.offers.reply.find("<beta version>3.1.0 beta 2</beta version>") != std::string::npos);
  }

  void exampleFileWorks() {
    OffersResult r = LoadOffers(
        (qEnvironmentVariable("PELLORA_SOURCE_DIR") + QStringLiteral("/online/service/offers.example.txt")).toStdString());
    QVERIFY2(r.ok, r.error.c_str());
    // `LoadOffers` must fail both for a path that does not exist and for a folder.
    QVERIFY(!LoadOffers("/nonexistent/offers.txt").ok);
    QVERIFY(!LoadOffers("/tmp").ok);  // a folder is not a file
  }
};

// The test needs no GUI application object. Including the moc file is required because this class
// with `Q_OBJECT` is declared in the .cpp file.
QTEST_GUILESS_MAIN(TestFormDecode)
#include "tst_formdecode.moc"
