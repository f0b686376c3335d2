// The listening server that readers connect to (port 7001 unless
// StartServerListen names another): one accepting thread and one thread per
// connected reader, raised one step above normal priority, none reused.
// Stopping wakes every wait at once and waits for every thread to end, so
// that no thread touches an object after it is destroyed. Host-side
// searches run on a pool shared by every connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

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
  // True when stopped: every connection closed, every connection thread
  // ended, within about a second whatever the SDK does: a search that
  // does not heed the stop goes on alone on its pool thread.
  bool Stop();
  // Stopping as the library unloads: under the Windows loader lock a
  // thread cannot be joined, so the threads are woken and waited for until
  // they have left the library's objects, then let go. At process exit
  // (the other threads gone) nothing is waited for.
  void StopForUnload();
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
  void Halt(bool join);
  void Abandon();

  SearchPool pool_;
  ServerContext context_;
  std::shared_ptr<ServerStop> stop_;
  uint16_t port_ = kDefaultPort;
  bool active_ = false;
  std::unique_ptr<platform::WakeSignal> wake_;
  std::unique_ptr<platform::TcpListener> listener_;
  platform::Thread acceptor_;
  std::mutex sessionsLock_;
  std::condition_variable sessionEnded_;
  bool acceptorDone_ = false;  // under sessionsLock_
  std::list<Session> sessions_;
};

}  // namespace tarvik
