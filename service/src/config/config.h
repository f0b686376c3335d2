// The service's configuration file, read and checked: every mistake found
// is reported with its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvikd {

struct HttpConfig {
  std::string listen = "127.0.0.1:8470";  // host:port
  std::string host = "127.0.0.1";         // listen's two halves
  int port = 8470;
  std::string token;     // changes need it; reads too on any address but 127.0.0.1
  std::string tlsCert;   // both set: HTTPS
  std::string tlsKey;
  int streamClients = 16;  // server-sent-events clients at once
  bool enrolment = false;  // [scanner] enabled: a worker takes the enrolments asked for
};

struct ReaderConfig {
  std::string name;
  std::string serial;  // a serial line, or
  int baud = 19200;
  std::string tcp;     // host:port
  int address = 1;
  std::string group;   // TCP readers of one group share a worker
  int line = 0;        // where the reader's table began, for messages

  // The worker that drives it: "serial:<device>" or "tcp:<group>" (a TCP
  // reader without a group has one of its own, named after it).
  std::string Worker() const;
  // "serial /dev/ttyS0 19200" or "tcp host:port", as the readers table shows it.
  std::string Transport() const;
  bool operator==(const ReaderConfig& o) const;
};

struct Config {
  // [service]
  int pollIntervalMs = 2000;
  int pageEvents = 255;      // events asked per page
  int replyTimeoutMs = 3000;
  int workerSilenceMs = 10000;  // a worker this long without a heartbeat is hung: killed and restarted
  int restartPauseMs = 500;      // before a dead worker's restart, doubled while it keeps dying young
  int restartPauseMaxMs = 30000;
  // [database]
  std::string databaseUrl = "sqlite:/var/lib/tarvik/tarvik.db";
  // [http]
  HttpConfig http;
  // [server]
  int serverPort = 0;  // 0: readers do not push
  // [scanner]
  bool scanner = false;  // enrol on the host's scanner
  // [[reader]]
  std::vector<ReaderConfig> readers;
};

struct ConfigError {
  int line;  // 0 when it concerns the whole file
  std::string reason;
};

// Parses and checks `text` (named `file` in nothing but errors' wording):
// errors empty when the configuration is right.
Config ParseConfig(const std::string& text, std::vector<ConfigError>& errors);
// The same for a file; an unreadable file is an error of line 0.
Config LoadConfig(const std::string& path, std::vector<ConfigError>& errors);

}  // namespace tarvikd

namespace tarvikd {

// "FILE:LINE: reason" lines, one per error (no line number for line 0).
std::string FormatConfigErrors(const std::string& file, const std::vector<ConfigError>& errors);

}  // namespace tarvikd
