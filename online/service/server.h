#pragma once
#include <string>

namespace service {

struct Config {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;
  std::string offersPath;
  std::string database;
  std::string marker;
  int threads = 1;
  int readTimeoutSeconds = 10;       // a started request must arrive whole within this
  int keepAliveTimeoutSeconds = 30;  // an idle connection waits this long for its next request
  int dbTimeoutMs = 5000;             // a batch the database has not taken by then is answered 503
};

// Loads the offers, opens the storage, listens, prints "listening on
// HOST:PORT" as the first line on stdout and serves until SIGTERM or SIGINT.
// SIGHUP re-reads the offers file. Returns the process's exit status.
int RunService(const Config& config);

}  // namespace service
