// tarvikd's HTTP side, run inside the supervisor: the JSON API, the live
// page and its server-sent events, and /metrics. It reads and writes only
// through the database, on connections of its own.
#pragma once

#include <memory>
#include <string>

#include "config/config.h"
#include "connection_pool.h"

namespace tarvikd::http {

class HttpService {
 public:
  HttpService();
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Listens on config.host:config.port (0: a free port) and serves from the
  // database `open` connects to. False with the reason when it cannot (a
  // TLS file that does not load, a port taken, no token off loopback).
  bool Start(const HttpConfig& config, DatabaseFactory open, std::string* error);
  // Ends the streams, stops listening and joins every thread.
  void Stop();

  // The port listened on, once started.
  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvikd::http
