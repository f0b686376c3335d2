// The listening server that readers connect to (port 7001 unless
// StartServerListen names another): one accepting thread and one thread per
// connected reader, raised one step above normal priority, none reused.
// Stopping wakes every wait at once and waits for every thread to end, so
// that no thread touches an object after it is destroyed. Host-side
// searches run on a pool shared by every connection.
//
// While it listens the server holds a reference to the library, taken in
// Start and given back at the end of Stop, both on the host's thread: a
// host that unloads the library while the server listens leaves it loaded
// and serving. A search still inside the SDK when a stop's grace ends
// makes the library resident, since its thread must come back to our code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/tcp_server.h"
#include "platform/threads.h"
#include "server/search_pool.h"
#include "server/server_context.h"

namespace tarvik {

class cSocketThread;

class cServerSocketThread {
 public:
  static constexpr uint16_t kDefaultPort = 7001;

  explicit cServerSocketThread(const ServerContext& context);
  ~cServerSocketThread();
  cServerSocketThread(const cServerSocketThread&) = delete;
  cServerSocketThread& operator=(const cServerSocketThread&) = delete;

  // True when listening afterwards. Another port while active, or a port
  // that cannot be opened, gives false and leaves the server as it was.
  bool Start(int32_t port);
  // True when stopped: every connection closed, every thread the server
  // started ended, within about a second whatever the SDK does: a search
  // that does not heed the stop goes on alone on its pool thread.
  bool Stop();
  bool Listening() const { return active_; }
  size_t SearchThreads() const { return pool_.Threads(); }

  // The match exchange, for the host.
  int32_t MatchReady();
  int32_t GetMatchData(uint8_t* address, int32_t* userCode, int32_t* fingerId, int32_t* sampleNumber,
                       int32_t* identificationTime, char* remoteAddress, uint8_t* templateBlock, char* requestText);
  int32_t SendMatchReply(int32_t address, const uint8_t* text32, int32_t finalByte);

 private:
  struct Session {
    cServerSocketThread* server = nullptr;
    std::unique_ptr<cSocketThread> connection;
    platform::Thread thread;
    bool done = false;  // under sessionsLock_
  };
  static void RunAcceptor(void* server);
  static void RunSession(void* session);
  void AcceptLoop();
  void Serve(Session& session);
  void Reap(bool all);
  void Abandon();

  SearchPool pool_;
  ServerContext context_;
  std::shared_ptr<ServerStop> stop_;
  uint16_t port_ = kDefaultPort;
  bool active_ = false;
  platform::SelfReference library_;
  std::unique_ptr<platform::WakeSignal> wake_;
  std::unique_ptr<platform::TcpListener> listener_;
  platform::Thread acceptor_;
  std::mutex sessionsLock_;
  std::condition_variable sessionEnded_;
  bool acceptorDone_ = false;  // under sessionsLock_
  std::list<Session> sessions_;
};

}  // namespace tarvik
