#include "online/service/server.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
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

constexpr std::uint64_t kBodyLimit = protocol::kMaxFormBodyBytes;
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
// Bytes and time a closing connection may still send us before we drop it:
// reading them lets the client see our reply instead of a reset, also when
// it sends a whole over-long body after a 413.
constexpr std::size_t kLingerBytes = 2 * protocol::kMaxFormBodyBytes;
constexpr auto kLingerTime = std::chrono::seconds(2);

// Access-log text waiting for stdout; beyond this, lines are dropped and
// counted rather than holding up a request.
constexpr std::size_t kLogQueueBytes = 512 * 1024;
// After SIGTERM: connections get this long to finish (posts under way are
// committed and answered), the log a little longer to drain; the process
// ends by kStopGrace whatever happens.
constexpr auto kStopConnections = std::chrono::seconds(7);
constexpr auto kStopLogDrain = std::chrono::seconds(2);
constexpr auto kStopGrace = std::chrono::seconds(10);
// Out of descriptors: how long accepting pauses, and how long without a
// failure ends the episode (one stderr line per episode).
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
constexpr auto kAcceptEpisodeQuiet = std::chrono::seconds(5);
// Freed connection memory goes back to the system once this many
// connections have closed and at most a quarter of the peak remain, and
// also after any closes once no connection is left or none came or went
// for one interval: the tail of a burst is handed back too, not kept until
// the next burst.
constexpr auto kTrimInterval = std::chrono::seconds(2);
constexpr long kTrimAfterClosed = 256;
// A trim after at least this many closes says so on stderr.
constexpr long kTrimLogAfter = 64;

// Writes the access log on its own thread, so a stdout that nobody reads
// (a full pipe, a stopped terminal) never stops requests from being
// answered, and never stops the process from ending.
class LogWriter {
 public:
  explicit LogWriter(int fd) : fd_(fd) {
    struct stat st {};
    // A pipe or socket takes a write of PIPE_BUF without blocking once poll
    // says it is writable; a file takes anything.
    maxWrite_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? std::size_t(1) << 20 : PIPE_BUF;
    thread_ = std::thread([this] { Run(); });
  }

  // Never blocks on the output: when too much is waiting, the lines are
  // dropped and counted.
  void Push(std::string text, std::size_t lines) {
    if (text.empty()) return;
    {
      std::lock_guard lock(mutex_);
      if (broken_ || abandoned_) return;
      if (queuedBytes_ + text.size() > kLogQueueBytes) {
        dropped_ += lines;
        return;
      }
      queuedBytes_ += text.size();
      queue_.push_back(std::move(text));
    }
    wake_.notify_one();
  }

  // Writes what is queued until the deadline. True when all of it went out
  // and the thread has ended; false when it was left behind (the caller
  // then lets the thread go with the process).
  bool Finish(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    wake_.notify_one();
    if (!idle_.wait_until(lock, deadline, [&] { return done_; })) {
      abandoned_ = true;
      wake_.notify_one();
      return false;
    }
    lock.unlock();
    thread_.join();
    return true;
  }

  void Detach() { thread_.detach(); }

 private:
  void Run() {
    for (;;) {
      std::string text;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return abandoned_ || finishing_ || dropped_ != 0 || !queue_.empty(); });
        if (abandoned_) break;
        if (!queue_.empty()) {
          text = std::move(queue_.front());
          queue_.pop_front();
          queuedBytes_ -= text.size();
        } else if (dropped_ != 0) {
          // Caught up: say how much is missing before the next line.
          text = std::to_string(dropped_) + " log lines dropped\n";
          dropped_ = 0;
        } else {
          break;  // finishing and nothing left
        }
      }
      if (!WriteAll(text)) break;
    }
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    idle_.notify_all();
  }

  bool Abandoned() {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

  bool WriteAll(std::string_view text) {
    while (!text.empty()) {
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, 100);
      if (r < 0 && errno != EINTR) return Broken();
      if (r <= 0) {
        if (Abandoned()) return false;
        continue;
      }
      if (p.revents & (POLLERR | POLLNVAL)) return Broken();
      ssize_t n = ::write(fd_, text.data(), std::min(text.size(), maxWrite_));
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return Broken();
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Nobody can read the log any more (closed pipe, full disk): stop
  // collecting it instead of counting drops for ever.
  bool Broken() {
    std::lock_guard lock(mutex_);
    broken_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    return false;
  }

  int fd_;
  std::size_t maxWrite_ = PIPE_BUF;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool finishing_ = false, abandoned_ = false, done_ = false, broken_ = false;
  std::thread thread_;
};

LogWriter* accessLog = nullptr;

// Open connections across all threads, and the most since memory was last
// handed back.
std::atomic<long> liveConnections{0};
std::atomic<long> peakConnections{0};
// Connections opened and closed since the start.
std::atomic<long> openedConnections{0};
std::atomic<long> closedConnections{0};

class Session;

// glibc's malloc_trim hands back the free pages inside every arena but
// shrinks only the main one at its top: the free space at the top of a
// thread's own arena, where a burst's connections lay, stays resident
// (measured: 20 MB and more after a feedback load). Such a heap is shrunk
// when a chunk of 64 KiB or more is freed into it, so this frees one on
// the calling thread, in the arena that thread allocates from; it stays
// below the 128 KiB from which malloc maps a chunk apart from the arena.
void ReleaseThreadHeap() {
  void* p = ::malloc(96 * 1024);
  if (!p) return;
  // Keeps the compiler from leaving out the pair.
  asm volatile("" : : "r"(p) : "memory");
  ::free(p);
}

// One I/O thread with its own context, its copy of the offers and its own
// access-log buffer, so requests on different threads share nothing.
struct Worker {
  net::io_context ioc{1};
  std::shared_ptr<const Offers> offers;
  std::string log;
  std::size_t logLines = 0;
  std::string stamp;  // the log's time text, made once per second
  std::time_t stampTime = 0;
  std::optional<net::steady_timer> flushTimer;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
  // This thread's connections, to close them on SIGTERM or when
  // descriptors run out; touched on this thread only.
  std::vector<std::weak_ptr<Session>> sessions;
  bool stopping = false;
  std::thread thread;

  void Flush() {
    if (log.empty()) return;
    if (accessLog) accessLog->Push(std::move(log), logLines);
    log = std::string();
    logLines = 0;
  }
  void LogLine(std::string_view method, std::string_view path, int status, std::size_t bytes, double ms);

  void ScheduleFlush() {
    flushTimer->expires_after(std::chrono::milliseconds(200));
    flushTimer->async_wait([this](beast::error_code ec) {
      // A stop may come after the timer fired but before this ran.
      if (ec || stopping) return;
      Flush();
      ScheduleFlush();
    });
  }

  void Track(const std::shared_ptr<Session>& s) {
    // Drop the entries of closed connections now and then, so the list
    // stays about as long as the live ones.
    if (sessions.size() >= 64 && sessions.size() == sessions.capacity())
      std::erase_if(sessions, [](const std::weak_ptr<Session>& w) { return w.expired(); });
    sessions.push_back(s);
  }
  template <typename F>
  void ForEachSession(F f) {
    for (auto& w : sessions)
      if (auto s = w.lock()) f(*s);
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
      : stream_(std::move(socket)), worker_(worker), shared_(shared) {
    ++openedConnections;
    long live = ++liveConnections;
    long peak = peakConnections.load();
    while (live > peak && !peakConnections.compare_exchange_weak(peak, live)) {
    }
  }
  ~Session() {
    --liveConnections;
    ++closedConnections;
  }

  void Start() { ReadHeader(); }

  // SIGTERM: a post waiting for its commit, or a reply being written, ends
  // with that reply; anything else is closed now.
  void Stop() {
    if (state_ == State::Committing || state_ == State::Writing || state_ == State::Lingering) return;
    Close();
  }

  // Descriptors ran out: a kept-alive connection with no request under way
  // gives its descriptor to a new client.
  void CloseIfIdle() {
    if (state_ == State::Idle && !firstRequest_ && buffer_.size() == 0) Close();
  }

 private:
  enum class Path { Other, Update, Feedback };
  enum class State { Idle, Reading, Committing, Writing, Lingering, Closed };

  void ReadHeader() {
    state_ = State::Idle;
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
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  // True for a malformed request, as opposed to a closed or silent client.
  static bool IsParseError(beast::error_code ec) {
    return ec.category() == beast::error_code(http::error::need_more).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
  }

  // Only a body framed by Content-Length or by plain chunked coding is
  // read: another coding (gzip, or a list that merely ends in chunked) is
  // one we do not undo.
  static bool KnownTransferCoding(const http::request_parser<http::string_body>::value_type& req) {
    if (req.count(http::field::transfer_encoding) == 0) return true;
    if (req.count(http::field::transfer_encoding) > 1) return false;
    std::string_view v = req[http::field::transfer_encoding];
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    return beast::iequals(v, "chunked");
  }

  void OnHeader(beast::error_code ec) {
    if (state_ == State::Closed) return;
    state_ = State::Reading;
    firstRequest_ = false;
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
    // A request must name its host once (HTTP/1.0 may leave it out).
    std::size_t hosts = req.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && req.version() >= 11)) return Respond(400, "bad request\n", true);
    if (!KnownTransferCoding(req)) return Respond(501, "transfer coding not supported\n", true);
    // Exact paths only: anything else, "/ver/../ver/update.php" or a query
    // included, is not ours. Unknown targets are not logged: they are
    // whatever a stranger sent.
    std::string_view path = TargetPath(req.target());
    if (path == protocol::kUpdatePath) path_ = Path::Update;
    else if (path == protocol::kFeedbackPath) path_ = Path::Feedback;
    else return Respond(404, "not found\n", true);
    if (req.method() != http::verb::post) return Respond(405, "only POST\n", true);
    if (!IsFormContentType(req[http::field::content_type]))
      return Respond(415, "form data only\n", true);
    if (auto length = parser_->content_length(); length && *length > kBodyLimit)
      return Respond(413, "too large\n", true);
    // Chunked bodies stop at the same limit while they are read.
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(std::chrono::seconds(shared_.config.readTimeoutSeconds));
    // An HTTP/1.0 client does not know the interim reply: it just sends.
    if (req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue")) {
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
    if (state_ == State::Closed) return;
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
    state_ = State::Committing;
    // The reply waits for the commit; the writer thread hands the outcome
    // back to this connection's own thread. The work guard keeps that
    // thread running for it, also while the service is stopping.
    shared_.committer.Submit(std::move(check.row), [self = shared_from_this(),
                                                    work = net::make_work_guard(worker_.ioc)](bool committed) {
      net::post(self->stream_.get_executor(), [self, committed] {
        if (committed) self->Respond(200, "received\n", false);
        else self->Respond(503, "not stored, please try again later\n", false);
      });
    });
  }

  void Respond(int status, const std::string& body, bool close) {
    state_ = State::Writing;
    unsigned version = parser_->is_header_done() ? parser_->get().version() : 11;
    bool keepAlive = !close && !worker_.stopping && parser_->is_header_done() && parser_->get().keep_alive();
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
      if (!self->res_.keep_alive() || self->worker_.stopping) return self->Linger();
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
    state_ = State::Lingering;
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
    state_ = State::Closed;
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
  State state_ = State::Idle;
  std::size_t lingered_ = 0;
  bool firstRequest_ = true;
};

// Bounds the stop: past kStopConnections it stops the I/O threads, and past
// kStopGrace it ends the process, whatever is still under way.
class StopWatchdog {
 public:
  ~StopWatchdog() { Finish(); }

  void Start(std::function<void()> forceIo) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    begun_ = Clock::now();
    thread_ = std::thread([this, forceIo = std::move(forceIo)] {
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, begun_ + kStopConnections, [&] { return finished_; })) return;
      std::fprintf(stderr, "pellora-service: connections still open after %llds; closing them\n",
                   static_cast<long long>(kStopConnections.count()));
      forceIo();
      if (wake_.wait_until(lock, begun_ + kStopGrace, [&] { return finished_; })) return;
      std::fprintf(stderr, "pellora-service: not stopped after %llds; leaving now\n",
                   static_cast<long long>(kStopGrace.count()));
      std::fflush(stderr);
      ::_exit(1);
    });
  }

  // When the stop began (now if it did not begin with a signal).
  Clock::time_point begun() {
    std::lock_guard lock(mutex_);
    return thread_.joinable() ? begun_ : Clock::now();
  }

  void Finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point begun_;
  bool finished_ = false;
  std::thread thread_;
};

class Server {
 public:
  Server(const Config& config, Committer& committer, std::shared_ptr<const Offers> offers, StopWatchdog& watchdog)
      : config_(config), shared_{config, committer}, watchdog_(watchdog) {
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
    acceptor_.emplace(control_);
    acceptor_->open(ep.protocol());
    acceptor_->set_option(net::socket_base::reuse_address(true));
    acceptor_->bind(ep);
    acceptor_->listen(net::socket_base::max_listen_connections);
    return acceptor_->local_endpoint();
  }

  // Serves until SIGTERM or SIGINT, then until the connections under way
  // are answered (or the watchdog stops the threads).
  void Run() {
    signals_.emplace(control_, SIGINT, SIGTERM, SIGHUP);
    retry_.emplace(control_);
    trimTimer_.emplace(control_);
    WaitSignal();
    Accept();
    ScheduleTrim();
    for (auto& w : workers_) {
      w->guard.emplace(net::make_work_guard(w->ioc));
      net::post(w->ioc, [wp = w.get()] { wp->ScheduleFlush(); });
      w->thread = std::thread([wp = w.get()] { wp->ioc.run(); });
    }
    control_.run();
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
      BeginStop();
    });
  }

  // No new connections; idle ones close, posts waiting for their commit
  // get their reply and then close. Each thread's run ends when its last
  // connection has.
  void BeginStop() {
    if (stopping_) return;
    stopping_ = true;
    watchdog_.Start([this] {
      control_.stop();
      for (auto& w : workers_) w->ioc.stop();
    });
    beast::error_code ignored;
    acceptor_->close(ignored);
    retry_->cancel();
    trimTimer_->cancel();
    // Further signals are taken and ignored; the watchdog bounds the stop.
    signals_->cancel();
    for (auto& w : workers_)
      net::post(w->ioc, [wp = w.get()] {
        wp->stopping = true;
        wp->flushTimer->cancel();
        wp->Flush();
        wp->ForEachSession([](Session& s) { s.Stop(); });
        wp->guard.reset();
      });
  }

  void Accept() {
    Worker& target = *workers_[next_];
    next_ = (next_ + 1) % workers_.size();
    acceptor_->async_accept(target.ioc, [this, &target](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || stopping_) return;
      if (ec) return AcceptFailed(ec);
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      // The connection's memory comes from its own thread, apart from what
      // the accepting thread keeps for good (Asio's per-socket state), so
      // that it can be handed back whole after a burst.
      net::post(target.ioc, [socket = std::move(socket), &target, this]() mutable {
        if (target.stopping) return;
        // Not make_shared: the thread's list holds weak pointers, which
        // would keep a closed connection's whole block allocated.
        auto session = std::shared_ptr<Session>(new Session(std::move(socket), target, shared_));
        target.Track(session);
        session->Start();
      });
      Accept();
    });
  }

  // Out of descriptors or the like: say so once per episode, let idle
  // kept-alive connections make room, and wait a moment instead of spinning.
  void AcceptFailed(beast::error_code ec) {
    auto now = Clock::now();
    if (lastAcceptFailure_ == Clock::time_point{} || now - lastAcceptFailure_ > kAcceptEpisodeQuiet)
      std::fprintf(stderr, "pellora-service: accept: %s; pausing new connections until descriptors are free\n",
                   ec.message().c_str());
    lastAcceptFailure_ = now;
    if (ec == net::error::no_descriptors || ec.value() == ENFILE)
      for (auto& w : workers_)
        net::post(w->ioc, [wp = w.get()] { wp->ForEachSession([](Session& s) { s.CloseIfIdle(); }); });
    retry_->expires_after(kAcceptPause);
    retry_->async_wait([this](beast::error_code e) {
      if (!e && !stopping_) Accept();
    });
  }

  // After a burst of connections the freed buffers stay with the process
  // unless handed back; do so once most of them have closed, and again for
  // the rest once none is left or the count stays still.
  void ScheduleTrim() {
    trimTimer_->expires_after(kTrimInterval);
    trimTimer_->async_wait([this](beast::error_code ec) {
      if (ec || stopping_) return;
      const long opened = openedConnections.load(), closed = closedConnections.load();
      const long live = liveConnections.load(), peak = peakConnections.load();
      const long closedSinceTrim = closed - closedAtTrim_;
      const bool quiet = opened == openedAtTick_ && closed == closedAtTick_;
      openedAtTick_ = opened;
      closedAtTick_ = closed;
      const bool mostClosed = peak - live >= kTrimAfterClosed && live * 4 <= peak;
      if (closedSinceTrim > 0 && (mostClosed || live == 0 || quiet)) {
        peakConnections.store(live);
        closedAtTrim_ = closed;
        if (closedSinceTrim >= kTrimLogAfter)
          std::fprintf(stderr, "pellora-service: memory of %ld closed connections handed back (%ld open)\n",
                       closedSinceTrim, live);
        for (auto& w : workers_)
          net::post(w->ioc, [wp = w.get()] {
            std::erase_if(wp->sessions, [](const std::weak_ptr<Session>& s) { return s.expired(); });
            wp->sessions.shrink_to_fit();
            ReleaseThreadHeap();
            ::malloc_trim(0);
          });
      }
      ScheduleTrim();
    });
  }

  const Config& config_;
  Shared shared_;
  StopWatchdog& watchdog_;
  // Accepting, signals and housekeeping run on the calling thread, apart
  // from the I/O threads.
  net::io_context control_{1};
  std::vector<std::unique_ptr<Worker>> workers_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<net::signal_set> signals_;
  std::optional<net::steady_timer> retry_;
  std::optional<net::steady_timer> trimTimer_;
  Clock::time_point lastAcceptFailure_{};
  // The connection counts at the last trim and at the last look.
  long closedAtTrim_ = 0, openedAtTick_ = 0, closedAtTick_ = 0;
  std::size_t next_ = 0;
  bool stopping_ = false;
};

std::string EndpointText(const tcp::endpoint& ep) {
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

// As many descriptors as the hard limit allows: each connection takes one.
void RaiseFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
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
  if (n > 0) {
    log.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
    ++logLines;
  }
  if (log.size() > 16 * 1024) Flush();
}

int RunService(const Config& config) {
  ::signal(SIGPIPE, SIG_IGN);
  RaiseFileLimit();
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
  StopWatchdog watchdog;
  Committer committer(std::move(storage));
  Server server(config, committer, std::make_shared<const Offers>(std::move(offers.offers)), watchdog);
  tcp::endpoint bound;
  try {
    bound = server.Listen();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellora-service: cannot listen on %s:%u: %s\n", config.host.c_str(), config.port, e.what());
    return 2;
  }
  // The first line goes out before the log writer starts, so it is always
  // there and always first.
  std::printf("listening on %s\n", EndpointText(bound).c_str());
  std::fflush(stdout);
  accessLog = new LogWriter(STDOUT_FILENO);
  server.Run();
  committer.Stop();
  server.FlushLogs();
  // The log gets a moment to drain; a stdout that nobody reads does not
  // hold up the exit.
  auto logDeadline = std::min(Clock::now() + kStopLogDrain, watchdog.begun() + kStopGrace - std::chrono::milliseconds(500));
  LogWriter* log = std::exchange(accessLog, nullptr);
  if (log->Finish(logDeadline)) delete log;
  else log->Detach();  // left to the process's end, still blocked on stdout
  watchdog.Finish();
  return 0;
}

}  // namespace service
