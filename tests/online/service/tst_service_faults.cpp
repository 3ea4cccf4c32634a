// The service while its database fails: stalled, restarted, down for a
// while, refusing one row, not writable at all, or its SQLite file or log
// deleted or replaced, under load or while idle. Every
// post carries its own id; whatever happens, every post is answered before
// its deadline and every 200 is a row in the database, stored once.
#include <poll.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "online/service/storage.h"
#include "service_harness.h"

using namespace svctest;

namespace {

constexpr int kDeadlineS = 1;
// A post waits one deadline for its own batch and at most one more for the
// batch before it; the rest is slack for a loaded machine.
constexpr int kAnswerWithinMs = 2 * kDeadlineS * 1000 + 2000;

struct Sent {
  QByteArray id;
  int status = 0;  // 0: no answer before the client gave up
};

// One feedback post with `id` as its comment; `email` replaces the default.
Sent PostOne(int port, const QByteArray& id, const QByteArray& email = {}) {
  auto pairs = FeedbackPairs();
  for (auto& p : pairs) {
    if (p.first == "User_comment") p.second = id;
    if (p.first == "User_email" && !email.isEmpty()) p.second = email;
  }
  RawConnection c(port, kAnswerWithinMs);
  Sent s{id};
  if (!c.connected()) return s;
  c.Send(Post("/ver/feedback.php", Form(pairs)));
  s.status = c.Read().status;
  return s;
}

// `clients` threads posting `each` times, ids "<tag>-<client>-<n>".
std::vector<Sent> PostMany(int port, const QByteArray& tag, int clients, int each) {
  std::vector<Sent> all;
  std::mutex m;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      for (int n = 0; n < each; ++n) {
        Sent s = PostOne(port, tag + '-' + QByteArray::number(c) + '-' + QByteArray::number(n));
        std::lock_guard lock(m);
        all.push_back(s);
      }
    });
  for (auto& t : threads) t.join();
  return all;
}

// Of Sent or anything that extends it.
template <typename S>
int Count(const std::vector<S>& sent, int status) {
  return int(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.status == status; }));
}

// The comments stored, read straight from the database.
QList<QByteArray> StoredIds(const QString& backend, const QString& db, PgCluster* pg) {
  if (backend == QLatin1String("PostgreSQL")) return pg->Sql("SELECT user_comment FROM feedback").value_or(QList<QByteArray>{});
  QList<QByteArray> ids;
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(db).constData(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn, "SELECT user_comment FROM feedback", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
      ids.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(conn);
  return ids;
}

// Every post answered 200 or 503, every 200 stored, no post stored twice.
void CheckInvariant(const std::vector<Sent>& sent, const QList<QByteArray>& stored) {
  QHash<QByteArray, int> times;
  for (const QByteArray& id : stored) ++times[id];
  for (const Sent& s : sent) {
    QVERIFY2(s.status == 200 || s.status == 503, qPrintable(s.id + " answered " + QByteArray::number(s.status)));
    if (s.status == 200) QVERIFY2(times.value(s.id) == 1, qPrintable(s.id + " answered 200 but not stored"));
    QVERIFY2(times.value(s.id) <= 1, qPrintable(s.id + " stored twice"));
  }
}

// Sends SIGCONT to what a test stopped, however the test ends.
struct Resume {
  std::vector<pid_t> pids;
  ~Resume() {
    for (pid_t p : pids) ::kill(p, SIGCONT);
  }
};

// A write transaction of the test's own on SQLite: the service waits for it.
struct SqliteWriteLock {
  sqlite3* conn = nullptr;
  explicit SqliteWriteLock(const QString& path) {
    sqlite3_open(QFile::encodeName(path).constData(), &conn);
    sqlite3_busy_timeout(conn, 10000);
    sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  void Release() {
    if (conn) sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(conn);
    conn = nullptr;
  }
  ~SqliteWriteLock() { Release(); }
};

// The same on PostgreSQL: the table locked against inserts.
struct PgTableLock {
  PGconn* conn = nullptr;
  explicit PgTableLock(const QString& url) {
    conn = PQconnectdb(url.toUtf8().constData());
    PQclear(PQexec(conn, "BEGIN"));
    PQclear(PQexec(conn, "LOCK TABLE feedback IN EXCLUSIVE MODE"));
  }
  void Release() {
    if (conn) PQclear(PQexec(conn, "COMMIT"));
    PQfinish(conn);
    conn = nullptr;
  }
  ~PgTableLock() { Release(); }
};

// What SQLite says of the file at `path`: "ok" when it is sound.
QByteArray IntegrityCheck(const QString& path) {
  sqlite3* conn = nullptr;
  QByteArray result = "cannot open";
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK)
      result = sqlite3_errmsg(conn);
    else if (sqlite3_step(check) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
  }
  sqlite3_close(conn);
  return result;
}

// Stands on a unix socket path where a server was: takes each connection
// and closes it at once, counting them.
class SocketCounter {
 public:
  explicit SocketCounter(const QString& path) : path_(QFile::encodeName(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (size_t(path_.size()) >= sizeof a.sun_path) return;
    std::memcpy(a.sun_path, path_.constData(), size_t(path_.size()));
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 128) == 0;
    if (listening_) thread_ = std::thread([this] { Run(); });
  }
  ~SocketCounter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::unlink(path_.constData());
  }
  bool listening() const { return listening_; }
  int accepted() const { return accepted_; }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++accepted_;
      ::close(c);
    }
  }
  QByteArray path_;
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

const QStringList kShortDeadline = {QStringLiteral("--db-timeout"), QString::number(kDeadlineS)};

}  // namespace

class TestServiceFaults : public QObject {
  Q_OBJECT

  std::unique_ptr<PgCluster> pg_;
  bool pgUp_ = false;

#define NEED_PG()        \
  if (!pgUp_) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + pg_->error()))

  // The connection processes serving the service (all but the asker).
  QList<pid_t> ServiceBackends() {
    QList<pid_t> pids;
    const auto rows = pg_->Sql(
        "SELECT pid FROM pg_stat_activity WHERE datname = 'pellora' AND backend_type = 'client backend' "
        "AND pid <> pg_backend_pid()");
    if (rows)
      for (const QByteArray& p : *rows) pids.append(pid_t(p.toInt()));
    return pids;
  }

 private slots:
  void initTestCase() {
    pg_ = std::make_unique<PgCluster>();
    pgUp_ = pg_->Start();
    if (!pgUp_) qWarning("PostgreSQL rows will be skipped: %s", qPrintable(pg_->error()));
  }

  // A database that stops answering: posts get 503 within the deadline
  // instead of waiting with it, the service comes back by itself when it
  // can, and SIGTERM is not held up by the stalled database.
  void stalledDatabase_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("stall");
    QTest::addColumn<bool>("recoversWhileStalled");  // a new connection gets around the stall
    QTest::newRow("PostgreSQL connection process stopped")
        << QStringLiteral("PostgreSQL") << QStringLiteral("backend") << true;
    QTest::newRow("PostgreSQL server and connection stopped")
        << QStringLiteral("PostgreSQL") << QStringLiteral("server") << false;
    QTest::newRow("SQLite write lock held by another process")
        << QStringLiteral("SQLite") << QStringLiteral("lock") << false;
  }
  void stalledDatabase() {
    QFETCH(QString, backend);
    QFETCH(QString, stall);
    QFETCH(bool, recoversWhileStalled);
    if (backend == QLatin1String("PostgreSQL")) NEED_PG();
    Service s;
    const QString db = backend == QLatin1String("PostgreSQL") ? pg_->url() : s.sqlitePath();
    QVERIFY2(s.Start(db, kShortDeadline + QStringList{QStringLiteral("--threads"), QStringLiteral("2")}),
             s.stderrText().constData());
    const QByteArray tag = "stall-" + stall.toLatin1();
    std::vector<Sent> sent{PostOne(s.port(), tag + "-before")};
    QCOMPARE(sent.back().status, 200);

    Resume resume;
    std::unique_ptr<SqliteWriteLock> lock;
    if (stall == QLatin1String("lock")) {
      lock = std::make_unique<SqliteWriteLock>(db);
    } else {
      const QList<pid_t> backends = ServiceBackends();
      QVERIFY(!backends.isEmpty());
      if (stall == QLatin1String("server")) resume.pids.push_back(pid_t(pg_->serverPid()));
      resume.pids.insert(resume.pids.end(), backends.begin(), backends.end());
      for (pid_t p : resume.pids) QCOMPARE(::kill(p, SIGSTOP), 0);
    }
    auto during = PostMany(s.port(), tag + "-during", 8, 3);
    QVERIFY(Count(during, 503) > 0);
    if (recoversWhileStalled) QVERIFY(Count(during, 200) > 0);
    else QCOMPARE(Count(during, 200), 0);
    sent.insert(sent.end(), during.begin(), during.end());

    if (stall == QLatin1String("server")) {
      // Stopping now must not wait for the server; then it may go on.
      QVERIFY(Count(during, 0) == 0);
      QCOMPARE(s.Stop(), 0);
    } else {
      if (lock) lock->Release();
      for (pid_t p : resume.pids) ::kill(p, SIGCONT);
      resume.pids.clear();
      auto after = PostMany(s.port(), tag + "-after", 4, 3);
      QCOMPARE(Count(after, 200), int(after.size()));
      sent.insert(sent.end(), after.begin(), after.end());
      QCOMPARE(s.Stop(), 0);
    }
    for (pid_t p : resume.pids) ::kill(p, SIGCONT);
    resume.pids.clear();
    CheckInvariant(sent, StoredIds(backend, db, pg_.get()));
    // One line when the outage starts and one when it ends, not one per
    // failed batch. Each of the service's connections may see its own stall
    // end when a new connection gets around it.
    const QByteArray err = s.stderrText();
    const int starts = int(err.count("database unavailable")), ends = int(err.count("database available again"));
    QVERIFY2(starts >= 1 && starts <= (recoversWhileStalled ? 2 : 1), err.constData());
    QCOMPARE(ends, stall == QLatin1String("server") ? 0 : starts);
  }

  // The server restarts between two posts: the service finds its old
  // connection closed and the next post is stored on a new one.
  void restartedPostgres() {
    NEED_PG();
    Service s;
    QVERIFY2(s.Start(pg_->url(), kShortDeadline), s.stderrText().constData());
    std::vector<Sent> sent{PostOne(s.port(), "restart-0")};
    QCOMPARE(sent.back().status, 200);
    for (int round = 1; round <= 2; ++round) {
      QVERIFY2(pg_->Restart(), qPrintable(pg_->error()));
      sent.push_back(PostOne(s.port(), "restart-" + QByteArray::number(round)));
      QVERIFY2(sent.back().status == 200, s.stderrText().constData());
    }
    auto more = PostMany(s.port(), "restart-more", 4, 3);
    QCOMPARE(Count(more, 200), int(more.size()));
    sent.insert(sent.end(), more.begin(), more.end());
    QCOMPARE(s.Stop(), 0);
    CheckInvariant(sent, StoredIds(QStringLiteral("PostgreSQL"), QString(), pg_.get()));
  }

  // PostgreSQL down for a while: posts get 503 at once, but the service
  // does not try to connect for every batch. After a failed attempt it
  // waits a short pause that grows with each failure, says so once, and
  // stores again soon after the server is back.
  void postgresOutage() {
    NEED_PG();
    Service s;
    QVERIFY2(s.Start(pg_->url(), kShortDeadline), s.stderrText().constData());
    std::vector<Sent> sent{PostOne(s.port(), "outage-before")};
    QCOMPARE(sent.back().status, 200);
    QVERIFY2(pg_->Stop(), qPrintable(pg_->error()));
    auto resume = qScopeGuard([&] { pg_->Resume(); });
    int attempts = 0;
    {
      // Something at the server's socket that refuses every connection
      // counts how often the service tries.
      SocketCounter counter(pg_->socketPath());
      QVERIFY(counter.listening());
      constexpr int kPosts = 100;
      for (int i = 0; i < kPosts; ++i) sent.push_back(PostOne(s.port(), "outage-" + QByteArray::number(i)));
      attempts = counter.accepted();
      qInfo("%d connection attempts for %d posts", attempts, kPosts);
      QCOMPARE(Count(sent, 503), kPosts);
      // One attempt per batch would be about one per post; the pauses
      // (from 50 ms, doubling, 2 s at most) allow a few over the seconds
      // that a hundred quick refusals take even on a slow machine.
      QVERIFY2(attempts >= 1 && attempts <= kPosts / 4,
               qPrintable(QStringLiteral("%1 connection attempts for %2 posts").arg(attempts).arg(kPosts)));
    }
    resume.dismiss();
    QVERIFY2(pg_->Resume(), qPrintable(pg_->error()));
    // Back within the longest pause, give or take a loaded machine.
    QElapsedTimer t;
    t.start();
    for (int n = 0; sent.back().status != 200 && t.elapsed() < 30000; ++n) {
      sent.push_back(PostOne(s.port(), "outage-after-" + QByteArray::number(n)));
      if (sent.back().status != 200) QThread::msleep(100);
    }
    QCOMPARE(sent.back().status, 200);
    QCOMPARE(s.Stop(), 0);
    CheckInvariant(sent, StoredIds(QStringLiteral("PostgreSQL"), QString(), pg_.get()));
    const QByteArray err = s.stderrText();
    QVERIFY2(err.count("database unavailable") == 1 && err.count("database available again") == 1, err.constData());
    // libpq's reason for the outage runs over several lines; each line of
    // the log is one event of the service's own.
    for (const QByteArray& line : err.split('\n'))
      QVERIFY2(line.isEmpty() || line.startsWith("pellora-service: "), err.constData());
  }

  // An operator's unique index on the e-mail address: a repeated address
  // gets 503 for its own post alone, the posts committed with it are
  // stored, and the log names the constraint but not the address.
  void refusedRow_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("logged");  // the database's code for the refusal
    QTest::newRow("SQLite") << QStringLiteral("SQLite") << QByteArray("error 2067");
    QTest::newRow("PostgreSQL") << QStringLiteral("PostgreSQL") << QByteArray("SQLSTATE 23505");
  }
  void refusedRow() {
    QFETCH(QString, backend);
    QFETCH(QByteArray, logged);
    const bool postgres = backend == QLatin1String("PostgreSQL");
    if (postgres) NEED_PG();
    Service s;
    const QString db = postgres ? pg_->url() : s.sqlitePath();
    service::OpenStorage(db.toStdString());  // the table, for the index
    const QByteArray index =
        "CREATE UNIQUE INDEX IF NOT EXISTS feedback_email_once ON feedback (user_email) "
        "WHERE user_email LIKE '%@refused.example'";
    if (postgres) {
      QVERIFY(pg_->Sql(index));
    } else {
      sqlite3* conn = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &conn), SQLITE_OK);
      QCOMPARE(sqlite3_exec(conn, index.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(conn);
    }
    QVERIFY2(s.Start(db, {QStringLiteral("--db-timeout"), QStringLiteral("10")}), s.stderrText().constData());
    const QByteArray tag = "refused-" + backend.toLatin1();

    // The table is held while the posts arrive, so that they queue and go
    // into the database together in one batch.
    std::unique_ptr<SqliteWriteLock> sqliteLock;
    std::unique_ptr<PgTableLock> pgLock;
    if (postgres) pgLock = std::make_unique<PgTableLock>(db);
    else sqliteLock = std::make_unique<SqliteWriteLock>(db);
    std::vector<Sent> sent(42);
    std::vector<std::thread> threads;
    const int port = s.port();
    for (int i = 0; i < 42; ++i)
      threads.emplace_back([&, i] {
        // Posts 7 and 30 share an address; the rest are all different.
        const int who = i == 30 ? 7 : i;
        sent[size_t(i)] = PostOne(port, tag + '-' + QByteArray::number(i),
                                  "person" + QByteArray::number(who) + "." + tag + "@refused.example");
      });
    QThread::msleep(700);
    if (pgLock) pgLock->Release();
    if (sqliteLock) sqliteLock->Release();
    for (auto& t : threads) t.join();

    QCOMPARE(Count(sent, 503), 1);
    QCOMPARE(Count(sent, 200), 41);
    QVERIFY(sent[7].status == 503 || sent[30].status == 503);
    QCOMPARE(s.Stop(), 0);
    CheckInvariant(sent, StoredIds(backend, db, pg_.get()));
    const QByteArray err = s.stderrText();
    QVERIFY2(err.contains(logged), err.constData());
    QVERIFY2(err.contains("feedback_email_once") || err.contains("feedback.user_email"), err.constData());
    QVERIFY2(!err.contains("refused.example"), err.constData());
    QVERIFY2(!err.contains("database unavailable"), err.constData());
    if (postgres) QVERIFY(pg_->Sql("DROP INDEX feedback_email_once"));
  }

  // A database the service may read but not write stops it at start with
  // the reason, instead of a service that answers 503 to every post.
  void readOnlyDatabase_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("SQLite file read-only") << QStringLiteral("SQLite");
    QTest::newRow("PostgreSQL user without INSERT") << QStringLiteral("PostgreSQL");
  }
  void readOnlyDatabase() {
    QFETCH(QString, backend);
    Service s;
    QString db;
    QByteArray reason;
    bool mounted = false;
    auto unmount = qScopeGuard([&] {
      if (mounted) ::umount(QFile::encodeName(s.sqlitePath()).constData());
    });
    if (backend == QLatin1String("PostgreSQL")) {
      NEED_PG();
      service::OpenStorage(pg_->url().toStdString());
      QVERIFY(pg_->Sql("DROP ROLE IF EXISTS pellora_reader; CREATE ROLE pellora_reader LOGIN; "
                       "GRANT SELECT ON feedback TO pellora_reader"));
      db = pg_->url().replace(QStringLiteral("user=postgres"), QStringLiteral("user=pellora_reader"));
      reason = "cannot write to PostgreSQL";
    } else {
      db = s.sqlitePath();
      service::OpenStorage(db.toStdString());  // a good database with its table
      const QByteArray path = QFile::encodeName(db);
      if (::geteuid() == 0) {
        // root writes whatever the file's mode says: make the file itself
        // read-only by a read-only bind mount of it, folder still writable.
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
          QSKIP("bind mounts are not permitted here");
        mounted = true;
        QCOMPARE(::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
      } else {
        QCOMPARE(::chmod(path.constData(), 0444), 0);
      }
      reason = "cannot write to SQLite database";
    }
    QVERIFY(!s.Start(db, kShortDeadline));
    QVERIFY(s.WaitExit() != 0);
    QVERIFY2(s.stderrText().contains(reason), s.stderrText().constData());
  }

  // An operator deletes the SQLite file, or puts a backup in its place
  // with mv, while posts keep coming. The service notices before it
  // answers, opens the file now at the path, and every post sent after the
  // change and answered 200 is in that file, which stays sound. Rows
  // answered before stay in it too when only the -wal or -shm went. The
  // service is killed at the end: an answered row is on disk already.
  void sqliteFileReplaced_data() {
    QTest::addColumn<QStringList>("deleted");  // suffixes of the path removed
    QTest::addColumn<bool>("backup");          // then a backup moved onto the path
    QTest::addColumn<bool>("earlierKept");     // rows answered before the change stay
    const QStringList all = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    QTest::newRow("file, -wal and -shm deleted") << all << false << false;
    QTest::newRow("file deleted, -wal and -shm left") << QStringList{QString()} << false << false;
    QTest::newRow("-wal and -shm deleted") << all.mid(1) << false << true;
    QTest::newRow("-wal deleted") << all.mid(1, 1) << false << true;
    QTest::newRow("a backup moved over the file") << QStringList{} << true << false;
  }
  void sqliteFileReplaced() {
    QFETCH(QStringList, deleted);
    QFETCH(bool, backup);
    QFETCH(bool, earlierKept);
    Service s;
    const QString db = s.sqlitePath();
    const QString backupPath = s.dir() + QStringLiteral("/backup.db");
    {
      service::FeedbackRow row;
      row.values.back() = "backup-row";
      QCOMPARE(service::OpenStorage(backupPath.toStdString())->StoreBatch({row}), service::RowOutcomes(1));
    }
    QVERIFY2(s.Start(db, {QStringLiteral("--threads"), QStringLiteral("2")}), s.stderrText().constData());

    // Clients post without pause; each post notes when it was sent.
    struct Timed : Sent {
      qint64 sentAt = 0;
    };
    std::vector<Timed> sent;
    std::mutex m;
    std::atomic<bool> stop{false};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> clients;
    auto finish = qScopeGuard([&] {
      stop = true;
      for (auto& t : clients) t.join();
    });
    const int port = s.port();
    for (int c = 0; c < 6; ++c)
      clients.emplace_back([&, c] {
        for (int n = 0; !stop; ++n) {
          Timed t;
          t.sentAt = clock.nsecsElapsed();
          static_cast<Sent&>(t) = PostOne(port, "load-" + QByteArray::number(c) + '-' + QByteArray::number(n));
          std::lock_guard lock(m);
          sent.push_back(t);
        }
      });
    auto answered = [&] {
      std::lock_guard lock(m);
      return Count(sent, 200);
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered() >= 200, 30000);
    for (const QString& suffix : deleted) QCOMPARE(::unlink(QFile::encodeName(db + suffix).constData()), 0);
    if (backup) QCOMPARE(::rename(QFile::encodeName(backupPath).constData(), QFile::encodeName(db).constData()), 0);
    const qint64 changedAt = clock.nsecsElapsed();
    const int before = answered();
    QTRY_VERIFY_WITH_TIMEOUT(answered() >= before + 200, 30000);
    finish.dismiss();
    stop = true;
    for (auto& t : clients) t.join();
    s.Kill();

    QCOMPARE(IntegrityCheck(db), QByteArray("ok"));
    const QList<QByteArray> stored = StoredIds(QStringLiteral("SQLite"), db, nullptr);
    std::vector<Sent> mustBeStored;
    for (const Timed& t : sent)
      if (t.sentAt > changedAt || earlierKept) mustBeStored.push_back(t);
    QVERIFY(Count(mustBeStored, 200) >= 200);
    CheckInvariant(mustBeStored, stored);
    QCOMPARE(stored.contains("backup-row"), backup);
    QCOMPARE(s.stderrText().count("was deleted or replaced"), 1);
  }

  // A backup taken with SQLite's backup API is put back with mv while the
  // service is idle, and the service is then stopped or killed. The file at
  // the path is the backup, whole: no log of the old file left beside it
  // is read into it, and it holds exactly the rows the backup took.
  void sqliteRestoredWhileIdle_data() {
    QTest::addColumn<bool>("killed");
    QTest::newRow("stopped with SIGTERM") << false;
    QTest::newRow("killed") << true;
  }
  void sqliteRestoredWhileIdle() {
    QFETCH(bool, killed);
    Service s;
    const QString db = s.sqlitePath();
    const QString backupPath = s.dir() + QStringLiteral("/backup.db");
    QVERIFY2(s.Start(db, {QStringLiteral("--threads"), QStringLiteral("2")}), s.stderrText().constData());
    const auto before = PostMany(s.port(), "kept", 4, 25);
    QCOMPARE(Count(before, 200), int(before.size()));
    {
      sqlite3* from = nullptr;
      sqlite3* to = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &from), SQLITE_OK);
      QCOMPARE(sqlite3_open(QFile::encodeName(backupPath).constData(), &to), SQLITE_OK);
      sqlite3_busy_timeout(from, 10000);
      sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
      QVERIFY(b);
      QCOMPARE(sqlite3_backup_step(b, -1), SQLITE_DONE);
      sqlite3_backup_finish(b);
      sqlite3_close(to);
      sqlite3_close(from);
    }
    const auto after = PostMany(s.port(), "dropped", 4, 25);
    QCOMPARE(Count(after, 200), int(after.size()));
    QThread::msleep(500);
    QCOMPARE(::rename(QFile::encodeName(backupPath).constData(), QFile::encodeName(db).constData()), 0);
    // No log of the old file beside the new one, whenever the service
    // happened to look.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(db + QStringLiteral("-wal")).size() == 0, 30000);
    QThread::msleep(200);
    if (killed) s.Kill();
    else QCOMPARE(s.Stop(), 0);

    QCOMPARE(IntegrityCheck(db), QByteArray("ok"));
    QList<QByteArray> stored = StoredIds(QStringLiteral("SQLite"), db, nullptr);
    QList<QByteArray> expected;
    for (const Sent& p : before) expected.append(p.id);
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(stored, expected);
  }

  // The -wal and -shm are deleted under the service, which is then killed
  // before it posts again. Every post answered 200 is in the file at the
  // path, which is sound: the service puts the open log's bytes back beside
  // the file before it empties the log into it. With a reader holding an
  // early snapshot the log cannot be emptied, and the copy beside the file
  // is then the only place of the rows after that snapshot. Under load the
  // service is killed right after the deletion, before it can notice: each
  // batch must already be in the file when its posts are answered.
  void sqliteLogDeletedThenKilled_data() {
    QTest::addColumn<bool>("reader");
    QTest::addColumn<bool>("load");      // clients post throughout; killed at once
    QTest::addColumn<bool>("postAfter");  // a post comes after the deletion
    QTest::newRow("while idle") << false << false << false;
    QTest::newRow("a reader holds an early snapshot") << true << false << true;
    QTest::newRow("a reader holds an early snapshot, no post after") << true << false << false;
    QTest::newRow("while clients post") << false << true << false;
  }
  void sqliteLogDeletedThenKilled() {
    QFETCH(bool, reader);
    QFETCH(bool, load);
    QFETCH(bool, postAfter);
    Service s;
    const QString db = s.sqlitePath();
    QVERIFY2(s.Start(db, load ? QStringList{QStringLiteral("--threads"), QStringLiteral("2")} : kShortDeadline),
             s.stderrText().constData());
    std::vector<Sent> sent{PostOne(s.port(), "first")};
    QCOMPARE(sent.back().status, 200);
    if (load) {
      std::mutex m;
      std::atomic<bool> stop{false};
      std::vector<std::thread> clients;
      auto finish = qScopeGuard([&] {
        stop = true;
        for (auto& t : clients) t.join();
      });
      const int port = s.port();
      for (int c = 0; c < 6; ++c)
        clients.emplace_back([&, c] {
          for (int n = 0; !stop; ++n) {
            Sent one = PostOne(port, "load-" + QByteArray::number(c) + '-' + QByteArray::number(n));
            std::lock_guard lock(m);
            sent.push_back(one);
          }
        });
      auto answered = [&] {
        std::lock_guard lock(m);
        return Count(sent, 200);
      };
      QTRY_VERIFY_WITH_TIMEOUT(answered() >= 300, 30000);
      for (const char* suffix : {"-wal", "-shm"})
        QCOMPARE(::unlink(QFile::encodeName(db + QLatin1String(suffix)).constData()), 0);
      s.Kill();
      finish.dismiss();
      stop = true;
      for (auto& t : clients) t.join();
      // Posts cut off by the kill have no answer; only the 200s count.
      std::vector<Sent> acknowledged;
      std::copy_if(sent.begin(), sent.end(), std::back_inserter(acknowledged),
                   [](const Sent& p) { return p.status == 200; });
      QVERIFY(acknowledged.size() >= 300);
      QCOMPARE(IntegrityCheck(db), QByteArray("ok"));
      const QList<QByteArray> stored = StoredIds(QStringLiteral("SQLite"), db, nullptr);
      const QSet<QByteArray> inFile(stored.begin(), stored.end());
      const auto missing = std::count_if(acknowledged.begin(), acknowledged.end(),
                                         [&](const Sent& p) { return !inFile.contains(p.id); });
      QVERIFY2(missing == 0, qPrintable(QStringLiteral("%1 of %2 posts answered 200 are not in the file")
                                            .arg(missing)
                                            .arg(acknowledged.size())));
      CheckInvariant(acknowledged, stored);
      return;
    }
    sqlite3* snapshot = nullptr;
    auto closeSnapshot = qScopeGuard([&] {
      if (!snapshot) return;
      sqlite3_exec(snapshot, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(snapshot);
    });
    if (reader) {
      QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &snapshot), SQLITE_OK);
      // Its close must not empty the log itself.
      sqlite3_db_config(snapshot, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      QCOMPARE(sqlite3_exec(snapshot, "BEGIN; SELECT count(*) FROM feedback", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const auto posted = PostMany(s.port(), "acked", 4, 25);
    QCOMPARE(Count(posted, 200), int(posted.size()));
    sent.insert(sent.end(), posted.begin(), posted.end());
    // Past the first idle moment, when the service found that it could not
    // empty the log past the snapshot.
    if (reader && !postAfter) QThread::msleep(500);
    // Empty when the service went idle before the test got here: then
    // there is nothing left to lose.
    const qint64 logBefore = QFileInfo(db + QStringLiteral("-wal")).size();
    for (const char* suffix : {"-wal", "-shm"})
      QCOMPARE(::unlink(QFile::encodeName(db + QLatin1String(suffix)).constData()), 0);
    if (postAfter) {
      // The service notices, cannot empty the log past the snapshot, and
      // answers 503 until it can.
      sent.push_back(PostOne(s.port(), "noticed"));
      QCOMPARE(sent.back().status, 503);
    } else if (reader) {
      // Idle, with the rows after the snapshot in the log alone: the
      // service notices without a post and puts the log back.
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db + QStringLiteral("-wal")), 5000);
    } else if (logBefore > 0) {
      // Idle, the service notices and puts the log back beside the file.
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db + QStringLiteral("-wal")), 30000);
    }
    s.Kill();
    closeSnapshot.dismiss();
    if (snapshot) {
      sqlite3_exec(snapshot, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(snapshot);
    }
    QCOMPARE(IntegrityCheck(db), QByteArray("ok"));
    CheckInvariant(sent, StoredIds(QStringLiteral("SQLite"), db, nullptr));
  }

  // A kill while the service put a deleted -wal back leaves its copy under
  // way, "-wal.part", beside the file. The next start removes an empty one;
  // one with bytes may hold rows the file lacks, so it stays and stderr
  // names it. A service refused because another holds the file touches
  // none, as the other may be writing it; through a link, the copy is the
  // one beside the link's target.
  void sqliteLogCopyLeftByKill_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("inUse");  // another service holds the file
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty") << QByteArray() << false << false << false;
    QTest::newRow("empty, service started through a link") << QByteArray() << true << false << false;
    QTest::newRow("with bytes") << QByteArray("377f0682", 8) << false << false << true;
    QTest::newRow("empty, the file in use by another service") << QByteArray() << false << true << true;
  }
  void sqliteLogCopyLeftByKill() {
    QFETCH(QByteArray, content);
    QFETCH(bool, throughLink);
    QFETCH(bool, inUse);
    QFETCH(bool, kept);
    Service s, other;
    const QString db = s.sqlitePath();
    const QString part = db + QStringLiteral("-wal.part");
    if (inUse) QVERIFY2(other.Start(db), other.stderrText().constData());
    WriteFile(part, content);
    QString start = db;
    if (throughLink) {
      start = s.dir() + QStringLiteral("/link.db");
      QCOMPARE(::symlink("feedback.db", QFile::encodeName(start).constData()), 0);
    }
    const bool started = s.Start(start);
    QCOMPARE(started, !inUse);
    if (started) QCOMPARE(Exchange(s.port(), Post("/ver/feedback.php", Form(FeedbackPairs()))).status, 200);
    QCOMPARE(QFile::exists(part), kept);
    if (kept) QCOMPARE(ReadFile(part), content);
    QCOMPARE(s.stderrText().contains("-wal.part"), kept && !inUse);
  }

  void cleanupTestCase() { pg_.reset(); }
};

QTEST_GUILESS_MAIN(TestServiceFaults)
#include "tst_service_faults.moc"
