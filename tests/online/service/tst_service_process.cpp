// pellora-service when things around it fail: a stdout nobody reads, a
// start without stdout or stderr, SIGTERM with posts waiting for the
// database, descriptors running out, a burst of connections, and the marker
// kept out of the command line.
#include <sqlite3.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <atomic>
#include <memory>
#include <signal.h>
#include <thread>
#include <vector>

#include "online/service/storage.h"
#include "rows.h"
#include "service_harness.h"

using namespace svctest;

namespace {

QByteArray KeepAlive(const QByteArray& request) {
  return QByteArray(request).replace("Connection: close", "Connection: keep-alive");
}

// Resident size of a process in KiB, 0 when it cannot be read.
long ResidentKiB(qint64 pid) {
  const QByteArray status = ReadFile(QStringLiteral("/proc/%1/status").arg(pid));
  for (const QByteArray& line : status.split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// Lets this test process open at least n descriptors; false when the hard
// limit does not allow it.
bool AllowDescriptors(rlim_t n) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  if (lim.rlim_cur >= n) return true;
  if (lim.rlim_max < n) return false;
  lim.rlim_cur = n;
  return ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

// Sends `total` update requests over four kept-alive connections, a batch
// pipelined at a time; returns how many were answered 200.
int SendUpdates(int port, int total) {
  const QByteArray one = KeepAlive(Post("/ver/update.php", UpdateForm()));
  constexpr int kBatch = 100;
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (int i = 0; i < 4; ++i) conns.push_back(std::make_unique<RawConnection>(port, 10000));
  int answered = 0;
  for (int sent = 0; sent < total;) {
    for (auto& c : conns) {
      int n = qMin(kBatch, total - sent);
      if (n <= 0) break;
      c->Send(one.repeated(n));
      for (int i = 0; i < n; ++i) {
        RawReply r = c->Read();
        if (r.status != 200) return answered;
        ++answered;
      }
      sent += n;
    }
  }
  return answered;
}

// Feedback posts over `connections` kept-alive connections for about
// `ms` milliseconds, one post in flight on each; returns how many were
// answered 200. Sixteen threads share the connections.
int PostFeedbackFor(int port, int connections, int ms) {
  const QByteArray one = KeepAlive(Post("/ver/feedback.php", Form(FeedbackPairs())));
  constexpr int kThreads = 16;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<RawConnection>> conns;
      for (int i = t; i < connections; i += kThreads) conns.push_back(std::make_unique<RawConnection>(port, 20000));
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < ms) {
        for (auto& c : conns) c->Send(one);
        for (auto& c : conns)
          if (c->Read().status == 200) ++answered;
          else return;
      }
    });
  for (auto& t : threads) t.join();
  return answered;
}

}  // namespace

class TestServiceProcess : public QObject {
  Q_OBJECT

  // Started by the first test that wants PostgreSQL.
  std::unique_ptr<PgCluster> pg_;
  bool pgUp_ = false;

 private slots:
  void initTestCase() { QVERIFY2(QFile::exists(ServiceBinary()), qPrintable(ServiceBinary())); }

  // Started with some of stdin, stdout and stderr closed: /dev/null stands
  // in for them, so the log and error lines never go into the database
  // connection that would otherwise take the free number. (SQLite keeps
  // its own files off descriptors 0-2; libpq's socket takes any.)
  void closedStandardDescriptors_data() {
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("stdout") << QList<int>{1};
    QTest::newRow("stderr") << QList<int>{2};
    QTest::newRow("stdin, stdout and stderr") << QList<int>{0, 1, 2};
  }
  void closedStandardDescriptors() {
    QFETCH(QList<int>, closed);
    if (!pg_) {
      pg_ = std::make_unique<PgCluster>();
      pgUp_ = pg_->Start();
    }
    if (!pgUp_) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + pg_->error()));
    Service s;
    const QString db = pg_->url();
    service::OpenStorage(db.toStdString());  // the table, to count its rows
    const size_t rowsBefore = FeedbackRows(db).size();
    const qsizetype logBefore = pg_->serverLog().size();
    s.CloseAtStart(closed);
    QVERIFY2(s.Start(db), s.stderrText().constData());
    for (int fd : closed) {
      char target[64] = {};
      QVERIFY(::readlink(qPrintable(QStringLiteral("/proc/%1/fd/%2").arg(s.pid()).arg(fd)), target, 63) > 0);
      QCOMPARE(QByteArray(target), QByteArray("/dev/null"));
    }
    // Access-log lines on stdout, and an error line on stderr: a re-read
    // offers file that is bad.
    constexpr int kPosts = 20;
    for (int i = 0; i < kPosts; ++i) {
      QCOMPARE(Exchange(s.port(), Post("/ver/update.php", UpdateForm())).status, 200);
      QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 200);
      if (i == kPosts / 2) {
        WriteFile(s.offersPath(), "no offers here\n");
        ::kill(static_cast<pid_t>(s.pid()), SIGHUP);
        QTest::qWait(200);
      }
    }
    QCOMPARE(s.Stop(), 0);
    QCOMPARE(FeedbackRows(db).size(), rowsBefore + kPosts);
    const QByteArray log = pg_->serverLog().mid(logBefore);
    QVERIFY2(!log.contains("invalid frontend message"), log.constData());
  }

  // stdout is a pipe that nobody reads after the first line: requests are
  // still answered, the log says how many lines it had to drop once the
  // pipe is read again, and SIGTERM ends the service while it is full.
  void unreadLog() {
    Service s;
    s.UseStdoutPipe();
    QVERIFY2(s.Start(), s.stderrText().constData());
    // Far more log than the pipe and the service's own queue hold.
    constexpr int kRequests = 12000;
    QCOMPARE(SendUpdates(s.port(), kRequests), kRequests);

    // Read the pipe again: every request is either a log line or counted
    // as dropped.
    QByteArray log;
    long lines = 0, dropped = 0;
    QElapsedTimer t;
    t.start();
    while (lines + dropped < kRequests && t.elapsed() < 60000) {
      log += s.ReadStdoutPipe(200);
      qsizetype nl;
      while ((nl = log.indexOf('\n')) >= 0) {
        QByteArray line = log.left(nl);
        log.remove(0, nl + 1);
        if (line.endsWith(" log lines dropped")) dropped += line.split(' ').first().toLong();
        else if (line.contains(" POST /ver/update.php 200 ")) ++lines;
      }
    }
    QVERIFY2(dropped > 0, qPrintable(QStringLiteral("%1 lines, none dropped").arg(lines)));
    QCOMPARE(lines + dropped, long(kRequests));

    // Fill it again and stop while it is full.
    QCOMPARE(SendUpdates(s.port(), kRequests), kRequests);
    QCOMPARE(s.Stop(20000), 0);
  }

  // SIGTERM while posts wait for a locked database: the service takes no
  // new connections, commits the waiting rows and answers each of them
  // before it closes, so no client is left to send its post again.
  void stopAnswersWaitingPosts() {
    Service s;
    QVERIFY2(s.Start(), s.stderrText().constData());
    QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 200);  // table made

    sqlite3* lock = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(s.sqlitePath()).constData(), &lock), SQLITE_OK);
    QCOMPARE(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    constexpr int kPosts = 40;
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < kPosts; ++i) {
      auto pairs = FeedbackPairs();
      pairs.last().second = "waiting-" + QByteArray::number(i);
      conns.push_back(std::make_unique<RawConnection>(s.port()));
      QVERIFY(conns.back()->connected());
      conns.back()->Send(Post("/ver/feedback.php", Form(pairs)));
    }
    QTest::qWait(500);  // the posts reach the service and wait for the lock
    ::kill(static_cast<pid_t>(s.pid()), SIGTERM);
    QTest::qWait(300);
    RawConnection late(s.port());
    QVERIFY(!late.connected());
    QCOMPARE(sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(lock);

    QSet<QByteArray> answered;
    for (int i = 0; i < kPosts; ++i) {
      RawReply r = conns[i]->Read();
      QCOMPARE(r.status, 200);
      QVERIFY(r.headers.contains("Connection: close"));
      answered.insert("waiting-" + QByteArray::number(i));
    }
    QCOMPARE(s.Stop(20000), 0);
    QSet<QByteArray> stored;
    for (const auto& row : FeedbackRows(s.sqlitePath()))
      if (row.values.back().starts_with("waiting-")) stored.insert(QByteArray::fromStdString(row.values.back()));
    QCOMPARE(stored, answered);
  }

  // The marker from a file only its owner can read; --aut still works but
  // warns that every local user can see it.
  void markerFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("refusal");  // empty: starts
    QTest::newRow("owner only") << QByteArray("File-Marker-12345\n") << 0600 << QString();
    QTest::newRow("CRLF, no more lines read") << QByteArray("File-Marker-12345\r\nsecond line\n") << 0400 << QString();
    QTest::newRow("no line end") << QByteArray("File-Marker-12345") << 0600 << QString();
    QTest::newRow("readable by others") << QByteArray("File-Marker-12345\n") << 0604
                                        << QStringLiteral("is readable by group or others");
    QTest::newRow("readable by group") << QByteArray("File-Marker-12345\n") << 0640
                                       << QStringLiteral("is readable by group or others");
    QTest::newRow("empty") << QByteArray() << 0600 << QStringLiteral("the first line is not a marker");
    QTest::newRow("blank inside") << QByteArray("File Marker\n") << 0600
                                  << QStringLiteral("the first line is not a marker");
  }
  void markerFile() {
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QString, refusal);
    Service s;
    const QString file = s.dir() + QStringLiteral("/marker");
    WriteFile(file, content);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)) == 0);
    bool started = s.Start(QString(), {QStringLiteral("--aut-file"), file});
    if (!refusal.isEmpty()) {
      QVERIFY(!started);
      QCOMPARE(s.WaitExit(), 2);
      QVERIFY2(s.stderrText().contains(refusal.toUtf8()), s.stderrText().constData());
      QVERIFY(!s.stderrText().contains("File-Marker"));
      return;
    }
    QVERIFY2(started, s.stderrText().constData());
    auto pairs = FeedbackPairs();
    QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(pairs))).status, 403);
    pairs[6].second = "File-Marker-12345";
    QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(pairs))).status, 200);
    QVERIFY(!s.stderrText().contains("warning"));
  }

  void markerFileMissingAndAutWarns() {
    Service missing;
    QVERIFY(!missing.Start(QString(), {QStringLiteral("--aut-file"), missing.dir() + QStringLiteral("/nothing")}));
    QCOMPARE(missing.WaitExit(), 2);
    QVERIFY(missing.stderrText().contains("No such file or directory"));

    Service s;
    QVERIFY(s.Start(QString(), {QStringLiteral("--aut"), QStringLiteral("Other-Marker-1234")}));
    QVERIFY(s.stderrText().contains("warning: --aut shows the marker to every local user; use --aut-file"));
    QVERIFY(!s.stderrText().contains("Other-Marker-1234"));
  }

  // --listen takes an IP address; a host name is refused with words that
  // say so (the address parser alone would say "Invalid argument").
  void listenAddress_data() {
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("refusal");  // empty: starts
    QTest::newRow("IPv4 loopback") << "127.0.0.1:0" << QString();
    QTest::newRow("port alone") << "0" << QString();
    QTest::newRow("host name") << "localhost:0"
                               << "pellora-service: --listen: \"localhost\" is not an IP address; a host name is "
                                  "not accepted, give an address such as 127.0.0.1 or ::1\n";
    QTest::newRow("bracketed host name") << "[localhost]:0"
                                         << "pellora-service: --listen: \"localhost\" is not an IP address; a host "
                                            "name is not accepted, give an address such as 127.0.0.1 or ::1\n";
    QTest::newRow("no port") << "localhost:" << "pellora-service: bad value for --listen\n";
  }
  void listenAddress() {
    QFETCH(QString, listen);
    QFETCH(QString, refusal);
    Service s;
    const bool started = s.Start(QString(), {QStringLiteral("--listen"), listen});
    if (refusal.isEmpty()) {
      QVERIFY2(started, s.stderrText().constData());
      QCOMPARE(Exchange(s.port(), Post("/ver/update.php", UpdateForm())).status, 200);
      return;
    }
    QVERIFY(!started);
    QCOMPARE(s.WaitExit(), 2);
    QCOMPARE(QString::fromUtf8(s.stderrText()), refusal);
  }

  // The soft descriptor limit is raised to the hard one at start.
  void fileLimitRaised() {
    Service s;
    s.SetFileLimit(256, 4096);
    QVERIFY2(s.Start(), s.stderrText().constData());
    const QByteArray limits = ReadFile(QStringLiteral("/proc/%1/limits").arg(s.pid()));
    const qsizetype at = limits.indexOf("Max open files");
    QVERIFY(at >= 0);
    const QList<QByteArray> fields = limits.mid(at + 14, limits.indexOf('\n', at) - at - 14).simplified().split(' ');
    QCOMPARE(fields.value(0), QByteArray("4096"));
  }

  // Out of descriptors (soft = hard = 64): new clients still get in, as
  // idle kept-alive connections make room, and stderr says so once rather
  // than once per failed accept.
  void outOfDescriptors() {
    Service s;
    s.SetFileLimit(64, 64);
    QVERIFY2(s.Start(QString(), {QStringLiteral("--keepalive-timeout"), QStringLiteral("3600")}),
             s.stderrText().constData());
    constexpr int kClients = 150;
    QVERIFY(AllowDescriptors(kClients + 64));
    std::vector<std::unique_ptr<RawConnection>> conns;
    const QByteArray req = KeepAlive(Post("/ver/update.php", UpdateForm()));
    for (int i = 0; i < kClients; ++i) {
      conns.push_back(std::make_unique<RawConnection>(s.port(), 20000));
      QVERIFY(conns.back()->connected());
      conns.back()->Send(req);
      QVERIFY2(conns.back()->Read().status == 200, qPrintable(QStringLiteral("client %1 not answered").arg(i)));
    }
    const QByteArray err = s.stderrText();
    QVERIFY2(err.count("accept:") == 1, err.constData());
    QVERIFY(err.contains("Too many open files"));
    QCOMPARE(s.Stop(), 0);
  }

  // After a burst of connections closes, the service's resident memory
  // falls back towards where it started (a loose check; the benchmark
  // measures it).
  void memoryAfterBurst() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's allocator keeps freed memory in quarantine");
#endif
    constexpr int kBurst = 3000;
    if (!AllowDescriptors(kBurst + 64)) QSKIP("this process may not open enough descriptors");
    Service s;
    QVERIFY2(s.Start(), s.stderrText().constData());
    QCOMPARE(Exchange(s.port(), Post("/ver/update.php", UpdateForm())).status, 200);
    const long start = ResidentKiB(s.pid());
    QVERIFY(start > 0);
    long peak = 0;
    {
      std::vector<std::unique_ptr<RawConnection>> conns;
      const QByteArray req = KeepAlive(Post("/ver/update.php", UpdateForm()));
      for (int i = 0; i < kBurst; ++i) {
        conns.push_back(std::make_unique<RawConnection>(s.port()));
        conns.back()->Send(req);
      }
      for (auto& c : conns) QCOMPARE(c->Read().status, 200);
      peak = ResidentKiB(s.pid());
    }
    QVERIFY2(peak - start > 2048, qPrintable(QStringLiteral("burst grew %1 KiB only").arg(peak - start)));
    // Half of what the burst took comes back.
    QTRY_VERIFY2_WITH_TIMEOUT(ResidentKiB(s.pid()) <= start + (peak - start) / 2,
                              qPrintable(QStringLiteral("start %1 KiB, peak %2 KiB, now %3 KiB")
                                             .arg(start)
                                             .arg(peak)
                                             .arg(ResidentKiB(s.pid()))),
                              30000);
    QCOMPARE(s.Stop(), 0);
  }

  // A feedback load (16 connections, then 256) and then 10,000 connections
  // that send nothing, closed together: 5 s later the service is back to
  // where a fresh service falls after the same burst, whichever thread's
  // heap the connections lay in.
  void memoryAfterLoadThenBurst() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's allocator keeps freed memory in quarantine");
#endif
    constexpr int kBurst = 10000;
    constexpr long kLimitKiB = 20 * 1024;
    if (!AllowDescriptors(kBurst + 64)) QSKIP("this process may not open enough descriptors");
    Service s;
    QVERIFY2(s.Start(QString(), {QStringLiteral("--threads"), QStringLiteral("2")}), s.stderrText().constData());
    QVERIFY(PostFeedbackFor(s.port(), 16, 2000) > 0);
    QVERIFY(PostFeedbackFor(s.port(), 256, 3000) > 0);
    const long loaded = ResidentKiB(s.pid());
    long peak = 0;
    {
      std::vector<std::unique_ptr<RawConnection>> conns;
      for (int i = 0; i < kBurst; ++i) {
        conns.push_back(std::make_unique<RawConnection>(s.port()));
        QVERIFY(conns.back()->connected());
      }
      QThread::msleep(1000);
      peak = ResidentKiB(s.pid());
    }
    QTRY_VERIFY2_WITH_TIMEOUT(ResidentKiB(s.pid()) <= kLimitKiB,
                              qPrintable(QStringLiteral("after the load %1 KiB, with the burst %2 KiB, now %3 KiB")
                                             .arg(loaded)
                                             .arg(peak)
                                             .arg(ResidentKiB(s.pid()))),
                              5000);
    qInfo("after the load %ld KiB, with the burst %ld KiB, then %ld KiB", loaded, peak, ResidentKiB(s.pid()));
    QCOMPARE(s.Stop(), 0);
  }

  // Connections that send nothing and close in steps: every step's memory
  // is handed back once it has closed, also a step too small to count as a
  // burst of its own (the tail of one, or a handful on a quiet service).
  void memoryHandedBackAfterEachStep_data() {
    QTest::addColumn<QList<int>>("steps");  // connections closed at each step
    QTest::newRow("a hundred, then none left") << QList<int>{100};
    QTest::newRow("most of a burst, then its tail") << QList<int>{500, 100};
    QTest::newRow("a handful closed, the rest kept open") << QList<int>{80, 0};
  }
  void memoryHandedBackAfterEachStep() {
    QFETCH(QList<int>, steps);
    int total = 0;
    for (int n : steps) total += n;
    total = qMax(total, 200);  // the last row keeps what it does not close
    if (!AllowDescriptors(rlim_t(total) + 64)) QSKIP("this process may not open enough descriptors");
    Service s;
    QVERIFY2(s.Start(), s.stderrText().constData());
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < total; ++i) {
      conns.push_back(std::make_unique<RawConnection>(s.port()));
      QVERIFY(conns.back()->connected());
    }
    // Every connection accepted (a descriptor each) before any closes.
    auto sockets = [&] {
      int n = 0;
      const QString dir = QStringLiteral("/proc/%1/fd").arg(s.pid());
      for (const QString& fd : QDir(dir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const ssize_t len = ::readlink(QFile::encodeName(dir + '/' + fd).constData(), target, sizeof target);
        if (len > 7 && QByteArray(target, len).startsWith("socket:")) ++n;
      }
      return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sockets() > total, 30000);
    auto trims = [&] { return int(s.stderrText().count("closed connections handed back")); };
    int expected = 0;
    for (int n : steps) {
      if (n == 0) continue;
      conns.erase(conns.begin(), conns.begin() + n);
      ++expected;
      QTRY_VERIFY2_WITH_TIMEOUT(trims() >= expected, s.stderrText().constData(), 30000);
    }
    QCOMPARE(s.Stop(), 0);
  }
};

QTEST_MAIN(TestServiceProcess)
#include "tst_service_process.moc"
