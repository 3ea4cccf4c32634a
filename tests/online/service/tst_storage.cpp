// Feedback storage, the same table of cases against SQLite and against a
// throw-away PostgreSQL cluster: exact values through the real service,
// concurrent writers, two services sharing one database (PostgreSQL only).
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "online/service/committer.h"
#include "online/service/requests.h"
#include "online/service/storage.h"
#include "rows.h"
#include "service_harness.h"

using namespace svctest;

namespace {

// The POSIX (fcntl) locks this process holds on the file at path, as the
// kernel lists them, one per line, sorted.
QByteArray PosixLocks(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return QByteArray();
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  QList<QByteArray> mine;
  for (const QByteArray& line : ReadFile(QStringLiteral("/proc/locks")).split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    // "1: POSIX ADVISORY READ PID MAJ:MIN:INODE START END"
    if (f.size() >= 8 && f[1] == "POSIX" && f[4].toLongLong() == ::getpid() && f[5] == file)
      mine.append(f.mid(1).join(' '));
  }
  std::sort(mine.begin(), mine.end());
  return mine.join('\n');
}

}  // namespace

class TestStorage : public QObject {
  Q_OBJECT

  std::unique_ptr<PgCluster> pg_;
  bool pgUp_ = false;

  // The database for the current row's backend, or skips it with the reason.
  QString Database(const QString& backend, const Service& s) {
    if (backend == QLatin1String("SQLite")) return s.sqlitePath();
    if (!pgUp_) return QString();
    return pg_->url();
  }

  static void AddBackends() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("SQLite") << QStringLiteral("SQLite");
    QTest::newRow("PostgreSQL") << QStringLiteral("PostgreSQL");
  }

#define DATABASE_OR_SKIP(var, backend, svc)                                                    \
  const QString var = Database(backend, svc);                                                  \
  if (var.isEmpty()) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + pg_->error()))

 private slots:
  void initTestCase() {
    pg_ = std::make_unique<PgCluster>();
    pgUp_ = pg_->Start();
    if (!pgUp_) qWarning("PostgreSQL rows will be skipped: %s", qPrintable(pg_->error()));
  }

  // The storage itself: a batch goes in whole and comes back byte for byte.
  void storeBatch_data() { AddBackends(); }
  void storeBatch() {
    QFETCH(QString, backend);
    Service s;  // only for its folder
    DATABASE_OR_SKIP(db, backend, s);
    auto storage = service::OpenStorage(db.toStdString());
    QCOMPARE(QString::fromStdString(storage->Kind()), backend);
    size_t before = FeedbackRows(db).size();
    std::vector<service::FeedbackRow> rows(3);
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i].receivedAt = service::UtcNow();
      for (size_t k = 0; k < rows[i].values.size(); ++k)
        rows[i].values[k] = "row " + std::to_string(i) + " field " + std::to_string(k) + " '\"\\;";
    }
    rows[1].values[0] = "";  // empty values stay empty, not NULL
    QCOMPARE(storage->StoreBatch(rows), service::RowOutcomes(rows.size()));
    auto back = FeedbackRows(db);
    QCOMPARE(back.size(), before + 3);
    for (size_t i = 0; i < 3; ++i) QVERIFY(back[before + i] == rows[i]);
    // A second opening of the same database finds the table and its rows.
    QCOMPARE(FeedbackRows(db).size(), before + 3);
  }

  // What the user typed comes back exactly, whatever it holds.
  void exactValues_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("field");  // index into kStoredFields
    QTest::addColumn<QByteArray>("value");
    for (const char* b : {"SQLite", "PostgreSQL"}) {
      auto row = [&](const char* name, int field, const QByteArray& value) {
        QTest::addRow("%s: %s", b, name) << QString::fromLatin1(b) << field << value;
      };
      row("quotes", 0, "O'Brien \"Bob\" `x`");
      row("SQL words", 9, "'); DROP TABLE feedback; --");
      row("SQL in the e-mail", 1, "a@b.example' OR '1'='1");
      row("form characters", 9, "a&b=c+d%20e%");
      row("accents and emoji", 2, "S\xc3\xb8r-Tr\xc3\xb8ndelag \xf0\x9f\x98\x80");
      row("newlines", 8, "line 1\nline 2\r\nline 3\ttab");
      row("blanks kept", 7, "3.0.0 ");
      row("empty", 2, "");
      row("backslashes", 9, "C:\\path\\x \\0 \\n");
      row("array and record syntax", 9, "{a,\"b\"},(c) \\\"}{ ,");
      row("the word NULL", 0, "NULL");
      row("a lone quote", 1, "\"");
      QByteArray big;
      while (big.size() < 60 * 1024) big += "Sixty kilobytes of comment, ok. ";
      row("60 KiB comment", 9, big.left(60 * 1024));
    }
  }
  void exactValues() {
    QFETCH(QString, backend);
    QFETCH(int, field);
    QFETCH(QByteArray, value);
    Service s;
    DATABASE_OR_SKIP(db, backend, s);
    QVERIFY2(s.Start(db), s.stderrText().constData());
    auto pairs = FeedbackPairs();
    const QByteArray name(service::kStoredFields[field].data(), qsizetype(service::kStoredFields[field].size()));
    for (auto& p : pairs)
      if (p.first == name) p.second = value;
    size_t before = FeedbackRows(db).size();
    RawReply r = Exchange(s.port(), Post("/ver/feedback.php", Form(pairs)));
    QCOMPARE(r.status, 200);
    auto rows = FeedbackRows(db);
    QCOMPARE(rows.size(), before + 1);
    QCOMPARE(QByteArray::fromStdString(rows.back().values[field]), value);
    QCOMPARE(rows.back().values[0].empty(), field == 0 && value.isEmpty());
  }

  // Sixteen clients posting at once: every post answered 200, one row each.
  void concurrentWriters_data() { AddBackends(); }
  void concurrentWriters() {
    QFETCH(QString, backend);
    Service s;
    DATABASE_OR_SKIP(db, backend, s);
    QVERIFY2(s.Start(db, {QStringLiteral("--threads"), QStringLiteral("4")}), s.stderrText().constData());
    size_t before = FeedbackRows(db).size();
    constexpr int kWriters = 16, kEach = 25;
    std::atomic<int> errors{0};
    std::vector<std::thread> writers;
    const int port = s.port();
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        auto pairs = FeedbackPairs();
        for (int i = 0; i < kEach; ++i) {
          pairs[0].second = "writer " + QByteArray::number(w) + " post " + QByteArray::number(i);
          if (Exchange(port, Post("/ver/feedback.php", Form(pairs))).status != 200) ++errors;
        }
      });
    }
    for (auto& t : writers) t.join();
    QCOMPARE(errors.load(), 0);
    auto rows = FeedbackRows(db);
    QCOMPARE(rows.size(), before + kWriters * kEach);
    QSet<QByteArray> names;
    for (size_t i = before; i < rows.size(); ++i) names.insert(QByteArray::fromStdString(rows[i].values[0]));
    QCOMPARE(names.size(), kWriters * kEach);
  }

  // Two service processes on one database, as behind a load balancer:
  // PostgreSQL takes both. A second service on a SQLite file is refused at
  // start, as it could empty the shared -wal into a file already replaced
  // and lose what the first stored; the file is free again once the first
  // has ended, also when it was killed.
  void twoServicesShareOneDatabase_data() { AddBackends(); }
  void twoServicesShareOneDatabase() {
    QFETCH(QString, backend);
    Service a, b;
    DATABASE_OR_SKIP(db, backend, a);
    QVERIFY2(a.Start(db), a.stderrText().constData());
    if (backend == QLatin1String("SQLite")) {
      QVERIFY(!b.Start(db));
      QCOMPARE(b.WaitExit(), 2);
      QVERIFY2(b.stderrText().contains("is in use by another service"), b.stderrText().constData());
      QCOMPARE(Exchange(a.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 200);
      a.Kill();
      Service c;
      QVERIFY2(c.Start(db), c.stderrText().constData());
      QCOMPARE(Exchange(c.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 200);
      QCOMPARE(c.Stop(), 0);
      QCOMPARE(FeedbackRows(db).size(), size_t(2));
      return;
    }
    QVERIFY2(b.Start(db), b.stderrText().constData());
    size_t before = FeedbackRows(db).size();
    std::atomic<int> errors{0};
    std::vector<std::thread> writers;
    for (int port : {a.port(), b.port(), a.port(), b.port()})
      writers.emplace_back([&, port] {
        for (int i = 0; i < 20; ++i)
          if (Exchange(port, Post("/ver/feedback.php", Form(FeedbackPairs()))).status != 200) ++errors;
      });
    for (auto& t : writers) t.join();
    QCOMPARE(errors.load(), 0);
    QCOMPARE(FeedbackRows(db).size(), before + 80);
    QCOMPARE(a.Stop(), 0);
    QCOMPARE(b.Stop(), 0);
  }

  // One SQLite file reached by two names: the same name, symbolic links to
  // the file or to a folder on its path, a hard link, or the name it was
  // moved to while the first held it. The second opening is refused all
  // the same, by a second service process or by a second storage in this
  // one, and the first goes on storing. Paths are in the services' folder,
  // which holds a folder "sub"; links are "name>target" (symbolic) or
  // "name=target" (hard), and "name~target" moves target to name. `links`
  // are made before the first starts, so the file does not exist yet and a
  // first through a link finds the link's target missing; `later` once the
  // first holds the file.
  void oneServicePerSqliteFile_data() {
    QTest::addColumn<bool>("inProcess");  // two storages here, not two services
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("holds");  // what the refusal names: the name's lock or the file
    for (const bool inProcess : {false, true}) {
      auto row = [&](const char* name) -> QTestData& {
        return QTest::addRow("%s: %s", inProcess ? "storages" : "services", name) << inProcess;
      };
      const QStringList none;
      row("the same name") << none << none << "fb.db" << "fb.db" << "fb.db.lock";
      row("second through a link to the file") << QStringList{"link.db>fb.db"} << none << "fb.db" << "link.db"
                                               << "fb.db.lock";
      row("first through a link to a file not made yet")
          << QStringList{"link.db>fb.db"} << none << "link.db" << "fb.db" << "fb.db.lock";
      row("through a link to the folder") << QStringList{"dir>sub"} << none << "sub/fb.db" << "dir/fb.db"
                                          << "sub/fb.db.lock";
      row("a chain of relative links, target missing")
          << QStringList{"sub/link.db>../fb.db", "chain.db>sub/link.db"} << none << "chain.db" << "fb.db"
          << "fb.db.lock";
      row("a link inside a linked folder")
          << QStringList{"dir>sub", "sub/link.db>fb.db"} << none << "sub/fb.db" << "dir/link.db" << "sub/fb.db.lock";
      row("second through a hard link") << none << QStringList{"hard.db=fb.db"} << "fb.db" << "hard.db" << "fb.db";
      row("a hard link in another folder, reached through a link")
          << QStringList{"link.db>sub/fb.db"} << QStringList{"hard.db=sub/fb.db"} << "link.db" << "hard.db"
          << "sub/fb.db";
      row("second under the name the file was moved to")
          << none << QStringList{"moved.db~fb.db"} << "fb.db" << "moved.db" << "moved.db";
    }
  }
  void oneServicePerSqliteFile() {
    QFETCH(bool, inProcess);
    QFETCH(QStringList, links);
    QFETCH(QStringList, later);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, holds);
    Service a, b;
    // As the kernel names files: the refusal names them so.
    const QString dir = QFileInfo(a.dir()).canonicalFilePath() + '/';
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub")));
    auto make = [&](const QStringList& list) {
      for (const QString& link : list) {
        const qsizetype at = link.indexOf(QRegularExpression(QStringLiteral("[>=~]")));
        const QByteArray name = QFile::encodeName(dir + link.left(at));
        const QByteArray target = QFile::encodeName(link.mid(at + 1));
        const QByteArray inDir = QFile::encodeName(dir) + target;
        const int rc = link[at] == '>'   ? ::symlink(target.constData(), name.constData())
                       : link[at] == '=' ? ::link(inDir.constData(), name.constData())
                                         : ::rename(inDir.constData(), name.constData());
        QVERIFY2(rc == 0, qPrintable(link + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))));
      }
    };
    make(links);
    if (QTest::currentTestFailed()) return;
    const QByteArray given = QFile::encodeName(dir + second);
    const QByteArray holder = QFile::encodeName(holds.endsWith(QLatin1String(".lock"))
                                                    ? QStringLiteral("(it holds ") + dir + holds + ')'
                                                    : QStringLiteral(" holds the file itself, as ") + dir + holds + ')');

    if (inProcess) {
      auto one = service::OpenStorage((dir + first).toStdString());
      make(later);
      if (QTest::currentTestFailed()) return;
      // SQLite holds a lock of its own on the file while it is open; a
      // descriptor of the file closed anywhere in this process would drop it.
      const QByteArray held = PosixLocks(given);
      QVERIFY(!held.isEmpty());
      try {
        service::OpenStorage(given.toStdString());
        QFAIL("a second storage opened the file");
      } catch (const service::StorageError& e) {
        QVERIFY2(QByteArray(e.what()).contains("is in use by another service"), e.what());
        QVERIFY2(QByteArray(e.what()).contains(given), e.what());
        QVERIFY2(QByteArray(e.what()).contains(holder), e.what());
      }
      QCOMPARE(PosixLocks(given), held);
      service::FeedbackRow row;
      row.values.back() = "stored by the first";
      QCOMPARE(one->StoreBatch({row}), service::RowOutcomes(1));
      one.reset();
      QCOMPARE(FeedbackRows(dir + first).size(), size_t(1));
      return;
    }

    QVERIFY2(a.Start(dir + first), a.stderrText().constData());
    make(later);
    if (QTest::currentTestFailed()) return;
    QVERIFY(!b.Start(dir + second));
    QCOMPARE(b.WaitExit(), 2);
    QVERIFY2(b.stderrText().contains("is in use by another service"), b.stderrText().constData());
    QVERIFY2(b.stderrText().contains(given), b.stderrText().constData());
    QVERIFY2(b.stderrText().contains(holder), b.stderrText().constData());
    QCOMPARE(Exchange(a.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 200);
    QCOMPARE(a.Stop(), 0);
    QCOMPARE(FeedbackRows(dir + first).size(), size_t(1));
  }

  // A database that cannot be reached stops the service at start with a
  // clear message instead of failing every post later.
  void unreachablePostgres() {
    Service s;
    QVERIFY(!s.Start(QStringLiteral("postgresql:///pellora?host=/nonexistent-socket-dir&connect_timeout=5")));
    QCOMPARE(s.WaitExit(), 2);
    QVERIFY2(s.stderrText().contains("cannot connect to PostgreSQL"), s.stderrText().constData());
    // libpq's reason runs over two lines; the log keeps it on one.
    QVERIFY2(s.stderrText().count('\n') == 1, s.stderrText().constData());
  }

  // A post is answered 2xx only once its row is committed: when the
  // database fails it, the client hears so and can send again.
  void failedCommit_data() { AddBackends(); }
  void failedCommit() {
    QFETCH(QString, backend);
    Service s;
    DATABASE_OR_SKIP(db, backend, s);
    QVERIFY2(s.Start(db), s.stderrText().constData());
    auto pairs = FeedbackPairs();
    pairs[1].second = "hidden.person@example.org";
    QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(pairs))).status, 200);
    // Take the table away under the running service.
    if (backend == QLatin1String("SQLite")) {
      sqlite3* conn = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &conn), SQLITE_OK);
      sqlite3_busy_timeout(conn, 10000);
      QCOMPARE(sqlite3_exec(conn, "DROP TABLE feedback", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(conn);
    } else {
      PGconn* conn = PQconnectdb(db.toUtf8().constData());
      PGresult* r = PQexec(conn, "DROP TABLE feedback");
      QCOMPARE(PQresultStatus(r), PGRES_COMMAND_OK);
      PQclear(r);
      PQfinish(conn);
    }
    RawReply r = Exchange(s.port(), Post("/ver/feedback.php", Form(pairs)));
    QCOMPARE(r.status, 503);
    QVERIFY(s.stderrText().contains("not stored"));
    QVERIFY(!s.stderrText().contains("hidden.person"));
    // The update path does not need the database and goes on.
    QCOMPARE(Exchange(s.port(), Post("/ver/update.php", UpdateForm())).status, 200);
    QCOMPARE(s.Stop(), 0);
    // The next service makes the table again.
    QVERIFY(service::OpenStorage(db.toStdString()) != nullptr);
    QVERIFY(FeedbackRows(db).empty());
  }

  // The writer's promise to the server: every submitted row hears exactly
  // once whether it was stored, also the rows still queued at Stop and
  // those submitted after it, whatever the database does.
  void committerAnswersEveryRowOnce_data() {
    QTest::addColumn<QString>("database");
    QTest::newRow("stores") << QStringLiteral("stores");
    QTest::newRow("refuses every third row") << QStringLiteral("refuses");
    QTest::newRow("unavailable") << QStringLiteral("fails");
  }
  void committerAnswersEveryRowOnce() {
    QFETCH(QString, database);
    // A slow database double: each batch takes a few milliseconds.
    struct Double : service::Storage {
      QString mode;
      std::atomic<size_t> stored{0};
      service::RowOutcomes StoreBatch(const std::vector<service::FeedbackRow>& rows) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (mode == QLatin1String("fails")) throw service::StorageError("no answer within the deadline");
        service::RowOutcomes out(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
          if (mode == QLatin1String("refuses") && std::stoi(rows[i].values[0]) % 3 == 0) out[i] = "SQLSTATE 23505";
        stored += rows.size();
        return out;
      }
      std::string Kind() const override { return "double"; }
    };
    auto storage = std::make_unique<Double>();
    storage->mode = database;
    constexpr int kRows = 3000;
    std::vector<std::atomic<int>> calls(kRows);
    std::vector<std::atomic<int>> committed(kRows);
    {
      service::Committer committer(std::move(storage), 64);
      std::vector<std::thread> submitters;
      for (int t = 0; t < 4; ++t)
        submitters.emplace_back([&, t] {
          for (int i = t; i < kRows; i += 4) {
            service::FeedbackRow row;
            row.values[0] = std::to_string(i);
            committer.Submit(std::move(row), [&, i](bool ok) {
              ++calls[size_t(i)];
              if (ok) ++committed[size_t(i)];
            });
            if (i == kRows / 2) committer.Stop();  // the rest arrive after Stop
          }
        });
      for (auto& t : submitters) t.join();
      committer.Stop();
    }
    int stored = 0;
    for (int i = 0; i < kRows; ++i) {
      QCOMPARE(calls[size_t(i)].load(), 1);
      stored += committed[size_t(i)].load();
      if (database == QLatin1String("refuses") && i % 3 == 0) QCOMPARE(committed[size_t(i)].load(), 0);
    }
    if (database == QLatin1String("fails")) QCOMPARE(stored, 0);
    else QVERIFY(stored > 0);
  }

  void cleanupTestCase() { pg_.reset(); }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
