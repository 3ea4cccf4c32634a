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
#include <functional>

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
