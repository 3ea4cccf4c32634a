#pragma once
// The program's one HTTP client: posts a form and reports the complete reply
// (any status) or a failed connection. It follows no redirects, refuses a
// reply over 1 MiB, gives up after a time without progress, and drops its
// request when its owner goes away.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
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
  // The setting that replaces the time-out without progress (milliseconds).
  static constexpr const char* kTimeoutSetting = "HttpTimeoutMs";

  // Failure codes beside QNetworkReply's own.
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
  void ReadAvailable();
  void Finished();
  void Fail(int code);
  void Detach();
  void Progress();

  QNetworkAccessManager* manager_ = nullptr;
  QTimer* idle_ = nullptr;
  QTimer* refused_ = nullptr;
  QPointer<QNetworkReply> reply_;
  QByteArray body_;
  QString url_;
};

}  // namespace platform
