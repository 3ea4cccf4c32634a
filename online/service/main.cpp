// pellora-service: answers the update check and stores feedback posts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "online/protocol.h"
#include "online/service/server.h"

namespace {

const char kUsage[] =
    "usage: pellora-service --offers FILE --database PATH|postgresql://...\n"
    "                       [--listen [ADDRESS:]PORT] [--aut-file FILE] [--threads N]\n"
    "                       [--read-timeout SECONDS] [--keepalive-timeout SECONDS]\n"
    "                       [--db-timeout SECONDS]\n";

bool ParseInt(std::string_view s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// "PORT", ":PORT", "ADDRESS:PORT" or "[V6]:PORT"; the address defaults to
// 127.0.0.1. A host name is refused with its own words (in error): which of
// its addresses would be meant is not for the service to guess.
bool ParseListen(std::string_view s, service::Config& c, std::string& error) {
  size_t colon = s.rfind(':');
  std::string_view host = colon == std::string_view::npos ? std::string_view{} : s.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? s : s.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int p;
  if (!ParseInt(port, 0, 65535, p)) return false;
  c.host = host.empty() ? "127.0.0.1" : std::string(host);
  c.port = static_cast<unsigned short>(p);
  boost::system::error_code ec;
  boost::asio::ip::make_address(c.host, ec);
  if (ec) {
    error = "\"" + c.host + "\" is not an IP address; a host name is not accepted, give an address such as "
            "127.0.0.1 or ::1";
    return false;
  }
  return true;
}

// Seconds with up to three decimals ("5", "0.5"), kept as milliseconds.
bool ParseSeconds(std::string_view s, int& ms) {
  size_t dot = s.find('.');
  int whole, frac = 0;
  std::string_view decimals = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  if (!ParseInt(s.substr(0, dot), 0, 3600, whole)) return false;
  if (dot != std::string_view::npos) {
    if (decimals.size() > 3 || !ParseInt(decimals, 0, 999, frac)) return false;
    for (size_t i = decimals.size(); i < 3; ++i) frac *= 10;
  }
  if (whole * 1000 + frac < 100) return false;
  ms = whole * 1000 + frac;
  return true;
}

bool IsPrintableAscii(std::string_view s) {
  for (char c : s)
    if (c < 0x21 || c > 0x7e) return false;
  return !s.empty();
}

// The marker from the first line of a file that only its owner can read;
// on failure, error says why.
bool ReadMarkerFile(const std::string& path, std::string& marker, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
    ok = false;
  } else if (ok && (st.st_mode & (S_IRGRP | S_IROTH))) {
    error = path + " is readable by group or others; make it readable by its owner only (chmod 600)";
    ok = false;
  }
  std::string text;
  char buf[256];
  // The first line is all that is wanted; a marker is short.
  while (ok && text.find('\n') == std::string::npos && text.size() < 4096) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return false;
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (!IsPrintableAscii(text)) {
    // Not echoed: it is a shared secret.
    error = path + ": the first line is not a marker (printable ASCII without blanks)";
    return false;
  }
  marker = text;
  return true;
}

// A descriptor 0, 1 or 2 that the service was started without would be
// given to the next file or socket it opens (the database, a connection),
// and the log written to stdout or stderr would go into that. /dev/null
// takes each closed one first; false when it cannot.
bool FillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    // The lowest free number: this one, as those below it are open.
    if (opened != fd) {
      ::close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!FillStandardDescriptors()) {
    std::fprintf(stderr, "pellora-service: cannot open /dev/null in place of a closed stdin, stdout or stderr\n");
    return 2;
  }
  service::Config c;
  c.marker = std::string(protocol::kDefaultMarker);
  for (int i = 1; i < argc; ++i) {
    std::string_view opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "pellora-service: %s needs a value\n%s", argv[i], kUsage);
      return 2;
    }
    std::string_view value = argv[++i];
    bool ok = true;
    std::string error;
    if (opt == "--listen") ok = ParseListen(value, c, error);
    else if (opt == "--offers") c.offersPath = value;
    else if (opt == "--database") c.database = value;
    else if (opt == "--aut") {
      ok = IsPrintableAscii(value), c.marker = value;
      std::fprintf(stderr,
                   "pellora-service: warning: --aut shows the marker to every local user; use --aut-file instead\n");
    } else if (opt == "--aut-file") {
      ok = ReadMarkerFile(std::string(value), c.marker, error);
    }
    else if (opt == "--threads") ok = ParseInt(value, 1, 256, c.threads);
    else if (opt == "--read-timeout") ok = ParseInt(value, 1, 3600, c.readTimeoutSeconds);
    else if (opt == "--keepalive-timeout") ok = ParseInt(value, 1, 3600, c.keepAliveTimeoutSeconds);
    else if (opt == "--db-timeout") ok = ParseSeconds(value, c.dbTimeoutMs);
    else {
      std::fprintf(stderr, "pellora-service: unknown option %s\n%s", argv[i - 1], kUsage);
      return 2;
    }
    if (!ok) {
      // Says why when the parser did; a bad value is not echoed, as the
      // marker's is a shared secret.
      if (error.empty())
        std::fprintf(stderr, "pellora-service: bad value for %s\n", argv[i - 1]);
      else
        std::fprintf(stderr, "pellora-service: %s: %s\n", argv[i - 1], error.c_str());
      return 2;
    }
  }
  if (c.offersPath.empty() || c.database.empty()) {
    std::fprintf(stderr, "pellora-service: --offers and --database are required\n%s", kUsage);
    return 2;
  }
  return service::RunService(c);
}
