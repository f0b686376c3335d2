// A server under test in a process of its own, so that its CPU, memory,
// threads and descriptors are its own, with the host thread (HostLoop)
// beside it. The load program asks it, one line each.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "match_host.h"
#include "minimal_server.h"

namespace bench {

class ServerUnderTest {
 public:
  virtual ~ServerUnderTest() = default;
  virtual bool Start(uint16_t port) = 0;
  virtual void Stop() = 0;
  virtual Host& host() = 0;
};
// Made in the server's process, after the fork.
using MakeServer = std::function<std::unique_ptr<ServerUnderTest>()>;

std::unique_ptr<ServerUnderTest> TarvikServer();
// With a search, template requests go through it on `threads` threads.
std::unique_ptr<ServerUnderTest> AnchorServer(Search search = {}, size_t threads = 0);

// A port the system has free now; 0 when it gives none.
uint16_t FreePort();

class ServerProcess {
 public:
  // Forks a process that makes the server and starts it on a port the
  // system has free, with a host that welcomes `welcomed`. listening() is
  // false when the server did not start.
  ServerProcess(const MakeServer& make, int32_t welcomed);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool listening() const { return port_ != 0; }
  uint16_t port() const { return port_; }

  // 'm' "RSS-kB threads", 'd' open descriptors, 'c' CPU seconds so far,
  // 'p' the host pauses, 'r' it resumes, 'w' welcomed answers so far,
  // 's' stops the server: the milliseconds it took (the process then ends).
  std::string Ask(char command);
  long RssKb();

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
  uint16_t port_ = 0;
};

}  // namespace bench
