#pragma once
// The program's one HTTP client: posts a form and reports the complete reply
// (any status) or a failed connection. It follows no redirects, refuses a
// reply over 1 MiB and stops reading there whatever the server keeps
// sending, gives up when the whole exchange takes longer than its time
// limit, and drops its request when its owner goes away.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <memory>

class QTimer;

namespace platform {

// Form fields in the order they are sent.
using FormFields = QList<QPair<QString, QString>>;

// One name or value as a form body carries it: ASCII letters, digits and
// "*-._" as they are, a blank as "+", every other byte of the UTF-8 as %XX.
QByteArray FormEncode(const QString& text);
// name=value pairs joined by "&", in the given order.
QByteArray FormBody(const FormFields& fields);

class HttpClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kReplyCap = 1024 * 1024;
  static constexpr int kDefaultTimeoutMs = 30000;
  // The setting that replaces the time limit of the whole exchange
  // (milliseconds).
  static constexpr const char* kTimeoutSetting = "HttpTimeoutMs";

  // Failure codes beside QNetworkReply's own (the connection failures are
  // given in its terms).
  enum Failure { kTimedOut = 10001, kReplyTooLarge = 10002, kNotAWebAddress = 10003 };

  // The client lives as long as its owner: the owner's end aborts a request
  // still under way, and nothing is reported after it.
  explicit HttpClient(QObject* owner);
  ~HttpClient() override;

  // Posts the form as application/x-www-form-urlencoded. Returns at once; a
  // request still under way is dropped first, so only the newest reports.
  // Addresses other than http or https with a host fail (reported later,
  // like any failure).
  void PostForm(const QString& url, const FormFields& fields);
  // Drops the request under way; nothing is reported for it.
  void Abort();
  bool Busy() const;

 signals:
  // A complete reply, whatever its status.
  void PageReceived(const QString& url, int httpStatus, const QByteArray& content);
  // The connection failed, timed out, or the reply was too large.
  void Error(int code);

 private:
  struct Session;
  void Drive(int socket, int events);
  void Finish();
  void Fail(int code);
  void Detach();

  std::unique_ptr<Session> session_;
  QTimer* deadline_ = nullptr;
  QTimer* refused_ = nullptr;
  QString url_;
};

}  // namespace platform
