#pragma once
// A small HTTP server on 127.0.0.1 (port 0) for tests: it reads each request
// (headers and a Content-Length body), records it, and answers as the test
// scripts it, including the ways a server can misbehave.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

struct ReceivedRequest {
  QByteArray method;
  QByteArray path;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  QByteArray header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
      if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return QByteArray();
  }
};

// Splits an application/x-www-form-urlencoded body into its pairs, in order
// ("+" is a blank, %XX a byte of the UTF-8).
inline QList<QPair<QString, QString>> DecodeForm(const QByteArray& body) {
  auto decode = [](QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
  };
  QList<QPair<QString, QString>> fields;
  if (body.isEmpty()) return fields;
  for (const QByteArray& pair : body.split('&')) {
    const int eq = pair.indexOf('=');
    fields.append({decode(pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1))});
  }
  return fields;
}

class ScriptedHttpServer : public QObject {
 public:
  using Answer = std::function<void(QTcpSocket*, const ReceivedRequest&)>;

  ScriptedHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
          ++disconnections;
          buffers_.remove(socket);
          socket->deleteLater();
        });
      }
    });
  }

  ~ScriptedHttpServer() override {
    // The sockets go with the listener; they must not call back into a
    // server that is half gone.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
      socket->disconnect();
      socket->abort();
    }
  }

  quint16 port() const { return server_.serverPort(); }
  QString url(const QString& path = QStringLiteral("/")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
  }
  // Stops listening: a new connection to the port is refused.
  void stopListening() { server_.close(); }

  Answer answer = Reply(200, "ok");
  QList<ReceivedRequest> requests;
  int connections = 0;
  int disconnections = 0;
  qint64 streamed = 0;  // body bytes written by Stream

  // A complete reply; the connection closes after it.
  static Answer Reply(int status, const QByteArray& body, const QByteArray& extraHeaders = QByteArray(),
                      const QByteArray& contentType = "text/plain; charset=utf-8") {
    return [=](QTcpSocket* socket, const ReceivedRequest&) {
      QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType +
                        "\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
      socket->write(head + body);
      socket->disconnectFromHost();
    };
  }
  // Reads the request and never answers.
  static Answer Silent() {
    return [](QTcpSocket*, const ReceivedRequest&) {};
  }
  // Sends raw bytes and closes (a reply broken off, a bad status line).
  static Answer Raw(const QByteArray& bytes) {
    return [=](QTcpSocket* socket, const ReceivedRequest&) {
      socket->write(bytes);
      socket->disconnectFromHost();
    };
  }
  // Streams a body of `total` bytes in 64 KiB pieces, each written once the
  // last has left, until the client goes away. With declareLength false the
  // body ends with the connection, so only its size shows it is too large.
  Answer Stream(qint64 total, bool declareLength) {
    return [this, total, declareLength](QTcpSocket* socket, const ReceivedRequest&) {
      QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
      if (declareLength) head += "Content-Length: " + QByteArray::number(total) + "\r\n";
      socket->write(head + "\r\n");
      const QByteArray piece(64 * 1024, 'x');
      auto more = [this, socket, total, piece] {
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0) return;
        if (streamed >= total) {
          socket->disconnectFromHost();
          return;
        }
        const qint64 n = qMin<qint64>(piece.size(), total - streamed);
        streamed += socket->write(piece.constData(), n);
      };
      connect(socket, &QTcpSocket::bytesWritten, socket, more);
      more();
    };
  }

 private:
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    ReceivedRequest request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    if (buffer.size() - end - 4 < length) return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();
    requests.append(request);
    answer(socket, request);
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

// A server on a thread of its own, over plain sockets, for peers that must not
// wait on the client's event loop: it writes as fast as the client takes the
// bytes, or a piece at a time with pauses when told to trickle. Each connection gets the
// same script: read the request, send `head`, then `piece` again and again
// (as chunks when `chunked`) until `total` body bytes went out (-1: until the
// client goes away). Every wait is bounded and the thread ends by itself once
// `lifetimeMs` have passed, whatever the client does.
class FloodHttpServer {
 public:
  using Clock = std::chrono::steady_clock;
  struct Script {
    QByteArray head;
    QByteArray piece;
    qint64 total = 0;
    bool chunked = false;
    int trickleMs = 0;  // > 0: this long a pause after each piece
    int lifetimeMs = 10000;
  };

  explicit FloodHttpServer(Script script, bool refuse = false) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (refuse) {
      // The port was ours a moment ago and nobody listens on it now.
      ::close(listener_);
      listener_ = -1;
      return;
    }
    ::listen(listener_, 4);
    end_ = Clock::now() + std::chrono::milliseconds(script_.lifetimeMs);
    thread_ = std::thread([this] { Run(); });
  }
  ~FloodHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  FloodHttpServer(const FloodHttpServer&) = delete;
  FloodHttpServer& operator=(const FloodHttpServer&) = delete;

  QString url(const QString& path = QStringLiteral("/")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }

  std::atomic<int> connections{0};
  std::atomic<int> requests{0};
  std::atomic<qint64> written{0};      // reply bytes sent, head included
  std::atomic<bool> peerGone{false};   // a send failed: the client closed the connection
  std::atomic<bool> finished{false};   // the whole scripted reply went out

 private:
  bool Over() const { return stop_ || Clock::now() >= end_; }

  void Run() {
    while (!Over()) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections;
      Serve(fd);
      ::close(fd);
    }
  }

  // Reads the head and a Content-Length body of one request.
  bool ReadRequest(int fd) {
    QByteArray in;
    char buf[4096];
    while (!Over()) {
      const int end = in.indexOf("\r\n\r\n");
      if (end >= 0) {
        qint64 length = 0;
        for (const QByteArray& line : in.left(end).split('\n'))
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (in.size() - end - 4 >= length) {
          ++requests;
          return true;
        }
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return false;
      }
      in.append(buf, n);
    }
    return false;
  }

  bool SendAll(int fd, const char* p, qint64 n) {
    while (n > 0) {
      if (Over()) return false;
      pollfd pfd{fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 50) <= 0) continue;
      const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        peerGone = true;
        return false;
      }
      p += k;
      n -= k;
      written += k;
    }
    return true;
  }

  bool Pause() {
    const auto next = Clock::now() + std::chrono::milliseconds(script_.trickleMs);
    while (Clock::now() < next) {
      if (Over()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void Serve(int fd) {
    if (!ReadRequest(fd) || !SendAll(fd, script_.head.constData(), script_.head.size())) return;
    qint64 sent = 0;
    while (script_.total < 0 || sent < script_.total) {
      if (Over()) return;
      QByteArray piece = script_.piece;
      if (script_.total >= 0) piece.truncate(qMin<qint64>(piece.size(), script_.total - sent));
      const qint64 bodyBytes = piece.size();
      if (script_.chunked) piece = QByteArray::number(bodyBytes, 16) + "\r\n" + piece + "\r\n";
      if (!SendAll(fd, piece.constData(), piece.size())) return;
      sent += bodyBytes;
      if (script_.trickleMs > 0 && !Pause()) return;
    }
    if (script_.chunked && !SendAll(fd, "0\r\n\r\n", 5)) return;
    finished = true;
    ::shutdown(fd, SHUT_WR);
    // Lets the client read to the end before the socket goes.
    char buf[256];
    while (!Over()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return;
    }
  }

  Script script_;
  int listener_ = -1;
  quint16 port_ = 0;
  Clock::time_point end_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
