#pragma once
// Starts pellora-service for a test (port 0, its own temp folder, database
// and offers file), talks raw HTTP to it over loopback, and brings up a
// throw-away PostgreSQL cluster when one is wanted.
#include <arpa/inet.h>
#include <dirent.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <optional>
#include <string>

#include "online/protocol.h"

namespace svctest {

inline QString ServiceBinary() {
  return qEnvironmentVariable("PELLORA_BINARY_DIR") + QStringLiteral("/pellora-service");
}

inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// The client's encoding: letters, digits and "*-._" as they are, blank as
// "+", every other byte as %XX.
inline QByteArray Encode(const QByteArray& utf8) {
  QByteArray out;
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_')
      out += ch;
    else if (c == ' ')
      out += '+';
    else
      out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
  }
  return out;
}

inline QByteArray Form(const QList<std::pair<QByteArray, QByteArray>>& pairs) {
  QByteArray body;
  for (const auto& [k, v] : pairs) {
    if (!body.isEmpty()) body += '&';
    body += Encode(k) + '=' + Encode(v);
  }
  return body;
}

inline QByteArray UpdateForm() {
  return Form({{"sProNum", "9"},
               {"sUTime", "Monday, 14 December 2026 12:00:00"},
               {"sUMs1", "mac X"},
               {"sUMs2", "3.0.0 "},
               {"sUMs3", "empty"}});
}

// The eleven feedback fields with plain values; tests replace some.
inline QList<std::pair<QByteArray, QByteArray>> FeedbackPairs() {
  return {{"User_name", "Ann Example"},
          {"User_email", "ann@example.org"},
          {"User_country", "Norway"},
          {"Support_Type", "Comment"},
          {"User_OS", "MacOSX"},
          {"User_QuickTime", "Installed"},
          {"Aut", QByteArray(protocol::kDefaultMarker.data(), protocol::kDefaultMarker.size())},
          {"App_main", "Pellora"},
          {"App_version", "3.0.0 "},
          {"User_buy_comment", "nothing"},
          {"User_comment", "Works well."}};
}

inline QByteArray Post(const QByteArray& path, const QByteArray& body,
                       const QByteArray& contentType = "application/x-www-form-urlencoded") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

struct RawReply {
  int status = 0;  // 0: no status line came back
  QByteArray headers, body;
  bool closed = false;  // the server closed the connection
};

// One blocking loopback connection with a receive time-out.
class RawConnection {
 public:
  explicit RawConnection(int port, int timeoutMs = 30000) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // Sends what it can; a server that answers early and closes may refuse
  // the rest, which is not the test's concern.
  void Send(const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(fd_, data.constData() + done, static_cast<size_t>(data.size() - done), MSG_NOSIGNAL);
      if (n <= 0) return;
      done += n;
    }
  }

  // Reads one reply: the header, then Content-Length bytes (or to the close).
  RawReply Read(bool skipInterim = true) {
    RawReply r;
    qsizetype headerEnd;
    while ((headerEnd = pending_.indexOf("\r\n\r\n")) < 0)
      if (!Fill()) {
        r.closed = true;
        return r;
      }
    r.headers = pending_.left(headerEnd);
    pending_.remove(0, headerEnd + 4);
    if (r.headers.startsWith("HTTP/1.")) r.status = r.headers.mid(9, 3).toInt();
    qsizetype length = -1;
    for (const QByteArray& line : r.headers.split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (r.status == 100) return skipInterim ? Read() : r;  // the interim reply to Expect
    while (length >= 0 ? pending_.size() < length : true)
      if (!Fill()) {
        r.closed = true;
        break;
      }
    qsizetype take = length >= 0 ? qMin(length, pending_.size()) : pending_.size();
    r.body = pending_.left(take);
    pending_.remove(0, take);
    return r;
  }

  // True when the server closes the connection (read gives 0 or a reset)
  // before the receive time-out.
  bool WaitClosed() {
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

 private:
  bool Fill() {
    char buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, n);
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  QByteArray pending_;
};

inline RawReply Exchange(int port, const QByteArray& request) {
  RawConnection c(port);
  if (!c.connected()) return {};
  c.Send(request);
  return c.Read();
}

// The port a process listens on, found through its socket descriptors in
// the kernel's TCP table; 0 while it listens on none.
inline int ListeningPort(qint64 pid) {
  QSet<QByteArray> sockets;
  const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
  if (DIR* d = ::opendir(fdDir.constData())) {
    while (dirent* e = ::readdir(d)) {
      char target[64];
      ssize_t n = ::readlink((fdDir + '/' + e->d_name).constData(), target, sizeof target);
      if (n > 8 && QByteArray(target, n).startsWith("socket:[")) sockets.insert(QByteArray(target + 8, n - 9));
    }
    ::closedir(d);
  }
  // "sl local_address rem_address st ... inode", addresses as hex IP:PORT.
  for (const QByteArray& line : ReadFile(QStringLiteral("/proc/net/tcp")).split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() > 9 && f[3] == "0A" && sockets.contains(f[9])) return f[1].mid(f[1].indexOf(':') + 1).toInt(nullptr, 16);
  }
  return 0;
}

inline const char* kOffers =
    "# test offers\n"
    "version: 3.0.0\n"
    "URL: https://www.brenvik.example/pellora/\n"
    "Mac: https://www.brenvik.example/get/old.dmg\n"
    "OSX: https://www.brenvik.example/get/Pellora-3.0.0.dmg\n"
    "changes: First line.\n"
    "  Second line.\n"
    "beta version: 3.1.0 beta 2\n"
    "beta URL: http://beta.brenvik.example:8080/\n"
    "beta OSX: https://www.brenvik.example/get/Pellora-3.1.0b2.dmg\n"
    "beta changes: Beta notes.\n";

// One running service with its own folder; stopped (SIGTERM) on
// destruction. stdout goes to a file so a long test never fills a pipe,
// unless a test asks for a pipe of its own (UseStdoutPipe).
class Service {
 public:
  Service() : dir_(QDir::tempPath() + QStringLiteral("/pellora-svc-XXXXXX")) {}
  ~Service() {
    Stop();
    if (pipeFd_ >= 0) ::close(pipeFd_);
  }

  // Before Start: stdout becomes a pipe (a FIFO in the folder) that the
  // test reads only when it calls ReadStdoutPipe; Start reads the first line.
  void UseStdoutPipe() { usePipe_ = true; }

  // Before Start: the service's descriptor limits (soft, hard).
  void SetFileLimit(rlim_t soft, rlim_t hard) { limit_ = rlimit{soft, hard}; }

  // Before Start: the service starts with these of descriptors 0-2 closed.
  // Without stdout its port is found through /proc.
  void CloseAtStart(const QList<int>& fds) { closed_ = fds; }

  // What the stdout pipe holds now, read for at most waitMs (returns
  // early once something came and the pipe is empty again).
  QByteArray ReadStdoutPipe(int waitMs = 200) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    char buf[65536];
    while (pipeFd_ >= 0) {
      ssize_t n = ::read(pipeFd_, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, n);
        continue;
      }
      if (!out.isEmpty() || t.elapsed() >= waitMs) break;
      QThread::msleep(10);
    }
    return out;
  }

  QString dir() const { return dir_.path(); }
  QString offersPath() const { return dir() + QStringLiteral("/offers.txt"); }
  QString sqlitePath() const { return dir() + QStringLiteral("/feedback.db"); }
  int port() const { return port_; }
  qint64 pid() const { return proc_.processId(); }

  // Starts with the given database (default: a SQLite file in the folder)
  // and extra arguments; writes the offers file first unless told not to.
  bool Start(QString database = QString(), QStringList extra = {}, const QByteArray& offers = kOffers) {
    if (database.isEmpty()) database = sqlitePath();
    if (!offers.isNull()) {
      QFile f(offersPath());
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
      f.write(offers);
    }
    if (usePipe_) {
      // The read end opens first and does not wait, so the child's open for
      // writing finds a reader.
      const QByteArray fifo = QFile::encodeName(dir() + QStringLiteral("/stdout.fifo"));
      if (::mkfifo(fifo.constData(), 0600) != 0) return false;
      pipeFd_ = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (pipeFd_ < 0) return false;
      proc_.setStandardOutputFile(QFile::decodeName(fifo));
    } else {
      proc_.setStandardOutputFile(dir() + QStringLiteral("/stdout.txt"));
    }
    proc_.setStandardErrorFile(dir() + QStringLiteral("/stderr.txt"));
    proc_.setChildProcessModifier([limit = limit_, closed = closed_] {
      if (limit) ::setrlimit(RLIMIT_NOFILE, &*limit);
      for (int fd : closed) ::close(fd);
    });
    proc_.start(ServiceBinary(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                             QStringLiteral("--offers"), offersPath(), QStringLiteral("--database"),
                                             database} +
                                     extra);
    if (!proc_.waitForStarted(30000)) return false;
    QElapsedTimer t;
    t.start();
    QByteArray piped;
    while (t.elapsed() < 60000) {
      if (closed_.contains(1)) {
        port_ = ListeningPort(proc_.processId());
        if (port_ > 0) return true;
      } else {
        if (usePipe_) piped += ReadStdoutPipe(0);
        const QByteArray out = usePipe_ ? piped : stdoutText();
        const qsizetype nl = out.indexOf('\n');
        if (nl >= 0) {
          const QByteArray first = out.left(nl);
          if (!first.startsWith("listening on 127.0.0.1:")) return false;
          port_ = first.mid(first.lastIndexOf(':') + 1).toInt();
          return port_ > 0;
        }
      }
      if (proc_.state() == QProcess::NotRunning) return false;
      QThread::msleep(20);
      proc_.waitForFinished(0);
    }
    return false;
  }

  // Waits for the process to end by itself (a refused start).
  int WaitExit() {
    proc_.waitForFinished(60000);
    return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
  }

  // SIGTERM, then waits up to waitMs; returns the exit code (-1 when it
  // crashed or did not end in time).
  int Stop(int waitMs = 60000) {
    if (proc_.state() == QProcess::NotRunning) return proc_.exitCode();
    ::kill(static_cast<pid_t>(proc_.processId()), SIGTERM);
    if (!proc_.waitForFinished(waitMs)) {
      proc_.kill();
      proc_.waitForFinished(10000);
      return -1;
    }
    return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
  }

  // SIGKILL: nothing is finished on the way out.
  void Kill() {
    proc_.kill();
    proc_.waitForFinished(30000);
  }

  QByteArray stdoutText() const { return ReadFile(dir() + QStringLiteral("/stdout.txt")); }
  QByteArray stderrText() const { return ReadFile(dir() + QStringLiteral("/stderr.txt")); }

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  bool usePipe_ = false;
  std::optional<rlimit> limit_;
  QList<int> closed_;
  int pipeFd_ = -1;
};

// A throw-away PostgreSQL cluster on a unix socket in a temp folder, run as
// the "postgres" user when the test runs as root. error() says why it could
// not start.
class PgCluster {
 public:
  PgCluster() : dir_(QStringLiteral("/tmp/pellora-pg-XXXXXX")) {}
  ~PgCluster() {
    if (server_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(server_.processId()), SIGINT);  // fast shutdown
      if (!server_.waitForFinished(60000)) {
        server_.kill();
        server_.waitForFinished(10000);
      }
    }
  }

  bool Start() {
    QString bin;
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& v : versions)
      if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/postgres").arg(v)))
        bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
    if (bin.isEmpty()) return Fail(QStringLiteral("PostgreSQL's server programs are not installed"));
    if (!dir_.isValid()) return Fail(QStringLiteral("no temp folder"));
    if (::geteuid() == 0) {
      // The server refuses to run as root: hand the folder to "postgres"
      // and drop to that user for initdb and the server.
      passwd* pw = ::getpwnam("postgres");
      if (!pw) return Fail(QStringLiteral("there is no postgres user"));
      if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
        return Fail(QStringLiteral("cannot hand the temp folder to postgres"));
      QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
      if (setpriv.isEmpty()) return Fail(QStringLiteral("setpriv is missing"));
      prefix_ = {setpriv, QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                 QStringLiteral("--init-groups"), QStringLiteral("--")};
    }
    const QString data = dir_.path() + QStringLiteral("/data");
    QProcess init;
    init.setProcessChannelMode(QProcess::MergedChannels);
    Run(init, bin + QStringLiteral("initdb"),
        {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
         QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
         QStringLiteral("--no-sync")});
    if (!init.waitForFinished(180000) || init.exitCode() != 0)
      return Fail(QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(init.readAll()).right(400));
    bin_ = bin;
    if (!StartServer()) return false;
    PGconn* c = PQconnectdb(adminInfo().constData());
    PGresult* r = PQexec(c, "CREATE DATABASE pellora");
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    if (!ok) return Fail(QStringLiteral("CREATE DATABASE failed"));
    return true;
  }

  // Stops the server (fast shutdown: open connections are closed) and
  // starts it again on the same data and socket.
  bool Restart() { return Stop() && Resume(); }

  // Stops the server (fast shutdown); its socket file goes with it. Resume
  // starts it again on the same data and socket.
  bool Stop() {
    ::kill(static_cast<pid_t>(server_.processId()), SIGINT);
    if (!server_.waitForFinished(60000)) return Fail(QStringLiteral("the server did not stop"));
    return true;
  }
  bool Resume() { return StartServer(); }

  // The server's unix socket, there while it runs.
  QString socketPath() const { return dir_.path() + QStringLiteral("/.s.PGSQL.5432"); }

  // The server's main process; every connection has a child process of its own.
  qint64 serverPid() const { return server_.processId(); }

  // Runs one statement as the administrator on the service's database;
  // returns the first column of the result's rows, or nullopt on an error.
  std::optional<QList<QByteArray>> Sql(const QByteArray& sql) const {
    PGconn* c = PQconnectdb(url().toUtf8().constData());
    PGresult* r = PQexec(c, sql.constData());
    std::optional<QList<QByteArray>> out;
    if (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) {
      out.emplace();
      for (int i = 0; i < PQntuples(r); ++i) out->append(QByteArray(PQgetvalue(r, i, 0), PQgetlength(r, i, 0)));
    }
    PQclear(r);
    PQfinish(c);
    return out;
  }

  QString error() const { return error_; }
  QByteArray serverLog() const { return ReadFile(dir_.path() + QStringLiteral("/server.log")); }
  // The connection string the service takes.
  QString url() const {
    return QStringLiteral("postgresql:///pellora?host=%1&port=5432&user=postgres")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(dir_.path())));
  }

 private:
  bool Fail(const QString& why) {
    error_ = why;
    return false;
  }
  QByteArray adminInfo() const {
    return "host=" + QFile::encodeName(dir_.path()) + " port=5432 user=postgres dbname=postgres";
  }
  bool StartServer() {
    const QString data = dir_.path() + QStringLiteral("/data");
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.setStandardOutputFile(dir_.path() + QStringLiteral("/server.log"), QIODevice::Append);
    Run(server_, bin_ + QStringLiteral("postgres"),
        {QStringLiteral("-D"), data, QStringLiteral("-k"), dir_.path(), QStringLiteral("-p"), QStringLiteral("5432"),
         QStringLiteral("-c"), QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off")});
    if (!server_.waitForStarted(30000)) return Fail(QStringLiteral("the server did not start"));
    QElapsedTimer t;
    t.start();
    while (PQping(adminInfo().constData()) != PQPING_OK) {
      if (server_.state() == QProcess::NotRunning || t.elapsed() > 60000)
        return Fail(QStringLiteral("the server did not come up: ") +
                    QString::fromLocal8Bit(ReadFile(dir_.path() + QStringLiteral("/server.log"))).right(400));
      QThread::msleep(50);
    }
    return true;
  }
  void Run(QProcess& p, const QString& program, const QStringList& args) {
    if (prefix_.isEmpty()) {
      p.start(program, args);
    } else {
      p.start(prefix_.first(), prefix_.mid(1) + QStringList{program} + args);
    }
  }
  QTemporaryDir dir_;
  QString bin_;
  QStringList prefix_;
  QProcess server_;
  QString error_;
};

}  // namespace svctest
