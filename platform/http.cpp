#include "platform/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "platform/settings.h"

namespace platform {

QByteArray FormEncode(const QString& text) {
  static const char hex[] = "0123456789ABCDEF";
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
        b == '.' || b == '_') {
      out += c;
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

QByteArray FormBody(const FormFields& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += FormEncode(name);
    body += '=';
    body += FormEncode(value);
  }
  return body;
}

namespace {

bool IsWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// A reply whose status line and whole body arrived, whatever the status. A
// connection that broke off mid-body carries a status too, but is a failure.
bool IsCompleteReply(QNetworkReply* reply, int status) {
  if (status <= 0) return false;
  const int e = reply->error();
  return e == QNetworkReply::NoError || (e >= 201 && e <= 299) || (e >= 401 && e <= 499) ||
         e == QNetworkReply::ProtocolInvalidOperationError;
}

}  // namespace

HttpClient::HttpClient(QObject* owner) : QObject(owner) {
  manager_ = new QNetworkAccessManager(this);
  idle_ = new QTimer(this);
  idle_->setSingleShot(true);
  connect(idle_, &QTimer::timeout, this, [this] { Fail(kTimedOut); });
  refused_ = new QTimer(this);
  refused_->setSingleShot(true);
  connect(refused_, &QTimer::timeout, this, [this] { emit Error(kNotAWebAddress); });
}

HttpClient::~HttpClient() { Detach(); }

void HttpClient::PostForm(const QString& url, const FormFields& fields) {
  Abort();
  url_ = url;
  const QUrl target(url, QUrl::StrictMode);
  if (!IsWebAddress(target)) {
    // Reported from the event loop, as every other outcome is; a later post
    // or an abort cancels it.
    refused_->start(0);
    return;
  }

  bool ok = false;
  const int ms = Setting(QLatin1String(kTimeoutSetting)).toInt(&ok);
  idle_->setInterval(ok && ms > 0 ? ms : kDefaultTimeoutMs);

  QNetworkRequest request(target);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  // Asking for the body as it is keeps the size cap on what the server sends:
  // nothing is inflated behind our back.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  reply_ = manager_->post(request, FormBody(fields));
  // Keeps the network layer from reading far ahead of us, so an oversized
  // reply is cut off after little more than the cap.
  reply_->setReadBufferSize(16 * 1024);
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
    Progress();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kReplyCap) Fail(kReplyTooLarge);
  });
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    Progress();
    ReadAvailable();
  });
  connect(reply_, &QNetworkReply::uploadProgress, this, [this] { Progress(); });
  connect(reply_, &QNetworkReply::downloadProgress, this, [this] { Progress(); });
  connect(reply_, &QNetworkReply::finished, this, [this] { Finished(); });
  Progress();
}

void HttpClient::Progress() { idle_->start(); }

void HttpClient::ReadAvailable() {
  if (!reply_) return;
  const qint64 available = reply_->bytesAvailable();
  if (body_.size() + available > kReplyCap) {
    Fail(kReplyTooLarge);
    return;
  }
  body_ += reply_->read(available);
}

void HttpClient::Finished() {
  ReadAvailable();
  if (!reply_) return;  // over the cap
  QNetworkReply* reply = reply_;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const bool complete = IsCompleteReply(reply, status);
  const int code = reply->error();
  const QByteArray body = std::move(body_);
  const QString url = url_;
  Detach();
  if (complete)
    emit PageReceived(url, status, body);
  else
    emit Error(code == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : code);
}

void HttpClient::Fail(int code) {
  Detach();
  emit Error(code);
}

void HttpClient::Abort() { Detach(); }

bool HttpClient::Busy() const { return reply_ || refused_->isActive(); }

void HttpClient::Detach() {
  idle_->stop();
  refused_->stop();
  if (QNetworkReply* reply = reply_.data()) {
    reply_.clear();
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
  }
  body_.clear();
}

}  // namespace platform
