#include "online/service/server.h"

#include <signal.h>

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "online/protocol.h"
#include "online/service/committer.h"
#include "online/service/offers.h"
#include "online/service/requests.h"

namespace service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kBodyLimit = 64 * 1024;
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
// Bytes and time a closing connection may still send us before we drop it:
// reading them lets the client see our reply instead of a reset.
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);

std::mutex stdoutMutex;

// One I/O thread with its own context, its copy of the offers and its own
// access-log buffer, so requests on different threads share nothing.
struct Worker {
  net::io_context ioc{1};
  std::shared_ptr<const Offers> offers;
  std::string log;
  std::string stamp;  // the log's time text, made once per second
  std::time_t stampTime = 0;
  std::optional<net::steady_timer> flushTimer;
  std::thread thread;

  void Flush() {
    if (log.empty()) return;
    std::lock_guard lock(stdoutMutex);
    std::fwrite(log.data(), 1, log.size(), stdout);
    std::fflush(stdout);
    log.clear();
  }
  void LogLine(std::string_view method, std::string_view path, int status, std::size_t bytes, double ms);

  void ScheduleFlush() {
    flushTimer->expires_after(std::chrono::milliseconds(200));
    flushTimer->async_wait([this](beast::error_code ec) {
      if (ec) return;
      Flush();
      ScheduleFlush();
    });
  }
};

struct Shared {
  const Config& config;
  Committer& committer;
};

bool IsFormContentType(std::string_view v) {
  // The media type before any parameter, compared without letter case.
  std::string_view type = v.substr(0, v.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return beast::iequals(type, protocol::kFormContentType);
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Worker& worker, Shared& shared)
      : stream_(std::move(socket)), worker_(worker), shared_(shared) {}

  void Start() { ReadHeader(); }

 private:
  enum class Path { Other, Update, Feedback };

  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // No limit while the header is read, so the path and method are judged
    // first; the body limit is set once the request is known. (A maximum
    // rather than none: this Boost compares a length with an empty limit as
    // over it.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    method_ = "-";
    path_ = Path::Other;
    stream_.expires_after(std::chrono::seconds(firstRequest_ ? shared_.config.readTimeoutSeconds
                                                             : shared_.config.keepAliveTimeoutSeconds));
    firstRequest_ = false;
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  // True for a malformed request, as opposed to a closed or silent client.
  static bool IsParseError(beast::error_code ec) {
    return ec.category() == beast::error_code(http::error::need_more).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
  }

  void OnHeader(beast::error_code ec) {
    start_ = Clock::now();
    if (ec) {
      if (IsParseError(ec))
        Respond(ec == http::error::header_limit ? 431 : 400, "bad request\n", true);
      else
        Close();
      return;
    }
    const auto& req = parser_->get();
    if (req.method() != http::verb::unknown) method_ = req.method_string();
    // Exact paths only: anything else, "/ver/../ver/update.php" or a query
    // included, is not ours. Unknown targets are not logged: they are
    // whatever a stranger sent.
    if (req.target() == protocol::kUpdatePath) path_ = Path::Update;
    else if (req.target() == protocol::kFeedbackPath) path_ = Path::Feedback;
    else return Respond(404, "not found\n", true);
    if (req.method() != http::verb::post) return Respond(405, "only POST\n", true);
    if (!IsFormContentType(req[http::field::content_type]))
      return Respond(415, "form data only\n", true);
    if (auto length = parser_->content_length(); length && *length > kBodyLimit)
      return Respond(413, "too large\n", true);
    // Chunked bodies stop at the same limit while they are read.
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(std::chrono::seconds(shared_.config.readTimeoutSeconds));
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      continue_ = {http::status::continue_, req.version()};
      http::async_write(stream_, continue_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec) {
      if (ec == http::error::body_limit) Respond(413, "too large\n", true);
      else if (IsParseError(ec)) Respond(400, "bad request\n", true);
      else Close();
      return;
    }
    const std::string& body = parser_->get().body();
    if (path_ == Path::Update) {
      if (CheckUpdate(body) != 200) return Respond(400, "bad form\n", false);
      return Respond(200, worker_.offers->reply, false);
    }
    FeedbackCheck check = CheckFeedback(body, shared_.config.marker);
    if (check.status == 403) return Respond(403, "forbidden\n", false);
    if (check.status != 0) return Respond(400, "bad form\n", false);
    check.row.receivedAt = UtcNow();
    // The reply waits for the commit; the writer thread hands the outcome
    // back to this connection's own thread.
    shared_.committer.Submit(std::move(check.row), [self = shared_from_this()](bool committed) {
      net::post(self->stream_.get_executor(), [self, committed] {
        if (committed) self->Respond(200, "received\n", false);
        else self->Respond(503, "not stored, please try again later\n", false);
      });
    });
  }

  void Respond(int status, const std::string& body, bool close) {
    unsigned version = parser_->is_header_done() ? parser_->get().version() : 11;
    bool keepAlive = !close && parser_->is_header_done() && parser_->get().keep_alive();
    res_ = {};
    res_.version(version);
    res_.result(static_cast<unsigned>(status));
    res_.set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == 405) res_.set(http::field::allow, "POST");
    res_.body() = body;
    res_.keep_alive(keepAlive);
    res_.prepare_payload();
    stream_.expires_after(std::chrono::seconds(shared_.config.readTimeoutSeconds));
    http::async_write(stream_, res_, [self = shared_from_this(), status](beast::error_code ec, std::size_t) {
      self->Log(status);
      if (ec) return self->Close();
      if (!self->res_.keep_alive()) return self->Linger();
      self->res_ = {};
      self->ReadHeader();
    });
  }

  void Log(int status) {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    std::string_view path = path_ == Path::Update     ? protocol::kUpdatePath
                            : path_ == Path::Feedback ? protocol::kFeedbackPath
                                                      : std::string_view("-");
    worker_.LogLine(method_, path, status, res_.body().size(), ms);
  }

  // Stops sending, then reads and drops what the client still sends for a
  // moment, so that it gets to read our answer rather than a reset.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    LingerRead();
  }
  void LingerRead() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->lingered_ += n;
      if (ec || self->lingered_ > kLingerBytes) return self->Close();
      self->LingerRead();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Worker& worker_;
  Shared& shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::empty_body> continue_;
  http::response<http::string_body> res_;
  Clock::time_point start_;
  std::string_view method_ = "-";
  Path path_ = Path::Other;
  std::size_t lingered_ = 0;
  bool firstRequest_ = true;
};

class Server {
 public:
  Server(const Config& config, Committer& committer, std::shared_ptr<const Offers> offers)
      : config_(config), shared_{config, committer} {
    for (int i = 0; i < config.threads; ++i) {
      auto w = std::make_unique<Worker>();
      w->offers = offers;
      w->flushTimer.emplace(w->ioc);
      workers_.push_back(std::move(w));
    }
  }

  // Binds and listens; returns the address actually bound or throws.
  tcp::endpoint Listen() {
    tcp::endpoint ep(net::ip::make_address(config_.host), config_.port);
    acceptor_.emplace(workers_[0]->ioc);
    acceptor_->open(ep.protocol());
    acceptor_->set_option(net::socket_base::reuse_address(true));
    acceptor_->bind(ep);
    acceptor_->listen(net::socket_base::max_listen_connections);
    return acceptor_->local_endpoint();
  }

  void Run() {
    signals_.emplace(workers_[0]->ioc, SIGINT, SIGTERM, SIGHUP);
    WaitSignal();
    Accept();
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& w : workers_) {
      guards.push_back(net::make_work_guard(w->ioc));
      net::post(w->ioc, [wp = w.get()] { wp->ScheduleFlush(); });
      w->thread = std::thread([wp = w.get()] { wp->ioc.run(); });
    }
    for (auto& w : workers_) w->thread.join();
  }

  // After Run: what the threads logged last.
  void FlushLogs() {
    for (auto& w : workers_) w->Flush();
  }

 private:
  void WaitSignal() {
    signals_->async_wait([this](beast::error_code ec, int sig) {
      if (ec) return;
      if (sig == SIGHUP) {
        OffersResult r = LoadOffers(config_.offersPath);
        if (r.ok) {
          auto offers = std::make_shared<const Offers>(std::move(r.offers));
          for (auto& w : workers_) net::post(w->ioc, [wp = w.get(), offers] { wp->offers = offers; });
          std::fprintf(stderr, "pellora-service: offers re-read from %s\n", config_.offersPath.c_str());
        } else {
          std::fprintf(stderr, "pellora-service: %s; keeping the previous offers\n", r.error.c_str());
        }
        WaitSignal();
        return;
      }
      beast::error_code ignored;
      acceptor_->close(ignored);
      for (auto& w : workers_) w->ioc.stop();
    });
  }

  void Accept() {
    Worker& target = *workers_[next_];
    next_ = (next_ + 1) % workers_.size();
    acceptor_->async_accept(target.ioc, [this, &target](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or the like: wait a moment instead of spinning.
        std::fprintf(stderr, "pellora-service: accept: %s\n", ec.message().c_str());
        retry_.emplace(workers_[0]->ioc, std::chrono::milliseconds(100));
        retry_->async_wait([this](beast::error_code e) {
          if (!e) Accept();
        });
        return;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto session = std::make_shared<Session>(std::move(socket), target, shared_);
      net::post(target.ioc, [session] { session->Start(); });
      Accept();
    });
  }

  const Config& config_;
  Shared shared_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<net::signal_set> signals_;
  std::optional<net::steady_timer> retry_;
  std::size_t next_ = 0;
};

std::string EndpointText(const tcp::endpoint& ep) {
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

}  // namespace

void Worker::LogLine(std::string_view method, std::string_view path, int status, std::size_t bytes, double ms) {
  std::time_t now = std::time(nullptr);
  if (now != stampTime) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    stamp = buf;
    stampTime = now;
  }
  char line[160];
  int n = std::snprintf(line, sizeof line, "%s %.*s %.*s %d %zu %.3fms\n", stamp.c_str(), static_cast<int>(method.size()),
                        method.data(), static_cast<int>(path.size()), path.data(), status, bytes, ms);
  if (n > 0) log.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
  if (log.size() > 16 * 1024) Flush();
}

int RunService(const Config& config) {
  ::signal(SIGPIPE, SIG_IGN);
  OffersResult offers = LoadOffers(config.offersPath);
  if (!offers.ok) {
    std::fprintf(stderr, "pellora-service: %s\n", offers.error.c_str());
    return 2;
  }
  std::unique_ptr<Storage> storage;
  try {
    storage = OpenStorage(config.database, std::chrono::milliseconds(config.dbTimeoutMs));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellora-service: %s\n", e.what());
    return 2;
  }
  Committer committer(std::move(storage));
  Server server(config, committer, std::make_shared<const Offers>(std::move(offers.offers)));
  tcp::endpoint bound;
  try {
    bound = server.Listen();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellora-service: cannot listen on %s:%u: %s\n", config.host.c_str(), config.port, e.what());
    return 2;
  }
  {
    std::lock_guard lock(stdoutMutex);
    std::printf("listening on %s\n", EndpointText(bound).c_str());
    std::fflush(stdout);
  }
  server.Run();
  committer.Stop();
  server.FlushLogs();
  return 0;
}

}  // namespace service
