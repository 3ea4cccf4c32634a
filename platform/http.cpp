#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <map>
#include <type_traits>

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

// The libcurl functions the client calls. The library is opened on the first
// request rather than linked: it and the twenty-odd libraries it needs took a
// good part of the program's start-up, and most runs never post a form.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_setopt) multi_setopt = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_socket_action) multi_socket_action = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
};

// Opened and initialised once, and kept for the run; null when the library
// cannot be opened (every request then fails).
const CurlApi* Curl() {
  static const CurlApi* const api = []() -> const CurlApi* {
    // The ABI's soname, the one the development package links against.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlApi found;
    bool complete = true;
    auto take = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      complete = complete && function;
    };
    take(found.global_init, "curl_global_init");
    take(found.easy_init, "curl_easy_init");
    take(found.easy_setopt, "curl_easy_setopt");
    take(found.easy_getinfo, "curl_easy_getinfo");
    take(found.easy_cleanup, "curl_easy_cleanup");
    take(found.slist_append, "curl_slist_append");
    take(found.slist_free_all, "curl_slist_free_all");
    take(found.multi_init, "curl_multi_init");
    take(found.multi_setopt, "curl_multi_setopt");
    take(found.multi_add_handle, "curl_multi_add_handle");
    take(found.multi_remove_handle, "curl_multi_remove_handle");
    take(found.multi_socket_action, "curl_multi_socket_action");
    take(found.multi_info_read, "curl_multi_info_read");
    take(found.multi_cleanup, "curl_multi_cleanup");
    if (!complete || found.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &found;
  }();
  return api;
}

// A failure in the terms callers already know.
int FailureCode(CURLcode result) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpClient::kTimedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpClient::kReplyTooLarge;
    case CURLE_COULDNT_CONNECT:
      return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
      return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return QNetworkReply::ProxyNotFoundError;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return QNetworkReply::RemoteHostClosedError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return QNetworkReply::SslHandshakeFailedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      return QNetworkReply::ProtocolFailure;
    default:
      return QNetworkReply::UnknownNetworkError;
  }
}

}  // namespace

// libcurl's multi interface, driven from the event loop: curl tells which
// sockets to watch and when to wake it, and reads only when we ask it to.
// Qt's own network stack could not be used here: its network thread reads on
// after abort(), so an endless reply ate memory without bound.
struct HttpClient::Session {
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };

  HttpClient* client = nullptr;
  const CurlApi* curl = nullptr;
  CURLM* multi = nullptr;
  QTimer* wake = nullptr;
  std::map<curl_socket_t, Watch> watches;

  // The request under way.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  QByteArray body;
  qint64 headerBytes = 0;
  bool tooLarge = false;

  explicit Session(HttpClient* owner) : client(owner), curl(Curl()) {
    if (curl) multi = curl->multi_init();
    if (multi) {
      curl->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Session::OnSocket);
      curl->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
      curl->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Session::OnTimer);
      curl->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }
    wake = new QTimer(client);
    wake->setSingleShot(true);
    QObject::connect(wake, &QTimer::timeout, client, [owner] { owner->Drive(CURL_SOCKET_TIMEOUT, 0); });
  }

  ~Session() {
    if (multi) {
      curl->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
      curl->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
      curl->multi_cleanup(multi);
    }
    for (auto& [socket, watch] : watches) Drop(watch);
  }

  static void Drop(Watch& watch) {
    // The socket may be closed right after this, and the notifier may be the
    // one whose signal is being handled: silence it now, delete it later.
    for (QSocketNotifier* n : {watch.read, watch.write}) {
      if (!n) continue;
      n->setEnabled(false);
      n->disconnect();
      n->deleteLater();
    }
    watch = Watch();
  }

  QSocketNotifier* Notifier(curl_socket_t socket, QSocketNotifier::Type type, int events) {
    auto* n = new QSocketNotifier(socket, type, client);
    HttpClient* owner = client;
    QObject::connect(n, &QSocketNotifier::activated, client,
                     [owner, socket, events] { owner->Drive(int(socket), events); });
    return n;
  }

  static int OnSocket(CURL*, curl_socket_t socket, int what, void* userp, void*) {
    auto* self = static_cast<Session*>(userp);
    if (what == CURL_POLL_REMOVE) {
      auto it = self->watches.find(socket);
      if (it != self->watches.end()) {
        Drop(it->second);
        self->watches.erase(it);
      }
      return 0;
    }
    Watch& watch = self->watches[socket];
    if (!watch.read) watch.read = self->Notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
    if (!watch.write) watch.write = self->Notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
    watch.read->setEnabled(what & CURL_POLL_IN);
    watch.write->setEnabled(what & CURL_POLL_OUT);
    return 0;
  }

  static int OnTimer(CURLM*, long ms, void* userp) {
    auto* self = static_cast<Session*>(userp);
    // curl must not be called back into from here: a timer of 0 wakes it
    // from the event loop instead.
    if (ms < 0)
      self->wake->stop();
    else
      self->wake->start(int(qMin<long>(ms, 24L * 3600 * 1000)));
    return 0;
  }

  // The body as it comes; past the cap the short count makes curl give up
  // the transfer and close its connection at once.
  static size_t OnBody(char* data, size_t size, size_t count, void* userp) {
    auto* self = static_cast<Session*>(userp);
    const size_t bytes = size * count;
    if (self->body.size() + qint64(bytes) > kReplyCap) {
      self->tooLarge = true;
      return 0;
    }
    self->body.append(data, qsizetype(bytes));
    return bytes;
  }

  // Headers are not kept, but endless ones are refused like an endless body.
  static size_t OnHeader(char*, size_t size, size_t count, void* userp) {
    auto* self = static_cast<Session*>(userp);
    const size_t bytes = size * count;
    self->headerBytes += qint64(bytes);
    if (self->headerBytes > kReplyCap) {
      self->tooLarge = true;
      return 0;
    }
    return bytes;
  }
};

HttpClient::HttpClient(QObject* owner) : QObject(owner) {
  session_ = std::make_unique<Session>(this);
  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] { Fail(kTimedOut); });
  refused_ = new QTimer(this);
  refused_->setSingleShot(true);
  connect(refused_, &QTimer::timeout, this, [this] { emit Error(kNotAWebAddress); });
}

HttpClient::~HttpClient() {
  Detach();
  session_.reset();
}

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
  const int setting = Setting(QLatin1String(kTimeoutSetting)).toInt(&ok);
  const int ms = ok && setting > 0 ? setting : kDefaultTimeoutMs;

  Session& s = *session_;
  CURL* easy = s.multi ? s.curl->easy_init() : nullptr;
  if (!easy) {
    // No libcurl, or out of memory: reported from the event loop like any
    // other failure.
    deadline_->start(0);
    return;
  }
  const QByteArray address = target.toEncoded();
  const QByteArray body = FormBody(fields);
  s.headers = s.curl->slist_append(s.headers, "Content-Type: application/x-www-form-urlencoded");
  // The body as the server sends it: the cap is on what arrives, and nothing
  // is inflated behind our back.
  s.headers = s.curl->slist_append(s.headers, "Accept-Encoding: identity");
  // Sends the form at once rather than waiting for the server's go-ahead.
  s.headers = s.curl->slist_append(s.headers, "Expect:");
  s.curl->easy_setopt(easy, CURLOPT_URL, address.constData());
  s.curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  s.curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  s.curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  s.curl->easy_setopt(easy, CURLOPT_HTTPHEADER, s.headers);
  s.curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  s.curl->easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.constData());
  s.curl->easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  s.curl->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kReplyCap));
  s.curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(ms));
  s.curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Session::OnBody);
  s.curl->easy_setopt(easy, CURLOPT_WRITEDATA, &s);
  s.curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Session::OnHeader);
  s.curl->easy_setopt(easy, CURLOPT_HEADERDATA, &s);
  // One connection per request, closed when it ends; no signals; a request
  // dropped while a host name is being looked up does not wait for it.
  s.curl->easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  s.curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  s.curl->easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  s.easy = easy;
  // curl's own limit and ours: whichever notices first ends the exchange.
  deadline_->start(ms);
  s.curl->multi_add_handle(s.multi, easy);
}

void HttpClient::Drive(int socket, int events) {
  if (!session_->easy) return;
  int running = 0;
  session_->curl->multi_socket_action(session_->multi, curl_socket_t(socket), events, &running);
  Finish();
}

void HttpClient::Finish() {
  Session& s = *session_;
  int left = 0;
  while (CURLMsg* msg = s.curl->multi_info_read(s.multi, &left)) {
    if (msg->msg != CURLMSG_DONE || msg->easy_handle != s.easy) continue;
    const CURLcode result = msg->data.result;
    long status = 0;
    s.curl->easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
    const bool tooLarge = s.tooLarge;
    const QByteArray body = std::move(s.body);
    const QString url = url_;
    Detach();
    // The receiver may delete this client: nothing may touch it afterwards.
    if (result == CURLE_OK && status > 0)
      emit PageReceived(url, int(status), body);
    else
      emit Error(tooLarge ? int(kReplyTooLarge) : FailureCode(result));
    return;
  }
}

void HttpClient::Fail(int code) {
  Detach();
  emit Error(code);
}

void HttpClient::Abort() { Detach(); }

bool HttpClient::Busy() const { return session_->easy || deadline_->isActive() || refused_->isActive(); }

void HttpClient::Detach() {
  deadline_->stop();
  refused_->stop();
  Session& s = *session_;
  if (CURL* easy = s.easy) {
    s.easy = nullptr;
    // Closes the connection: the server sees us go, and nothing more is read.
    s.curl->multi_remove_handle(s.multi, easy);
    s.curl->easy_cleanup(easy);
  }
  if (s.headers) s.curl->slist_free_all(s.headers);
  s.headers = nullptr;
  s.wake->stop();
  s.body = QByteArray();
  s.headerBytes = 0;
  s.tooLarge = false;
}

}  // namespace platform
