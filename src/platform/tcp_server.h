// What the listening server needs of the operating system: a listening
// socket, blocking connections with bounded waits, the peer's address, and
// one signal that wakes every wait of the server at once when it stops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvik::platform {

// Raised once to stop: every wait that watches it returns.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void Raise();
  bool Raised() const;
  intptr_t Handle() const { return handle_; }

 private:
  intptr_t handle_ = -1;
  intptr_t writeEnd_ = -1;
};

class TcpConnection {
 public:
  TcpConnection(intptr_t socket, const WakeSignal& wake);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  static constexpr int32_t kTimedOut = 0;
  static constexpr int32_t kClosed = -1;  // the peer closed, or the connection failed
  static constexpr int32_t kWoken = -2;   // the server is stopping
  // Bytes read, after waiting at most waitMs for data.
  int32_t Read(uint8_t* buffer, int32_t capacity, int waitMs);
  // All bytes written within waitMs.
  bool Write(const uint8_t* data, int32_t count, int waitMs);
  void Close();
  // The reader's end as dotted IPv4 text.
  const std::string& PeerAddress() const { return peer_; }

 private:
  intptr_t socket_;
  const WakeSignal& wake_;
  intptr_t event_ = 0;  // Win32: the socket's own event
  std::string peer_;
};

class TcpListener {
 public:
  explicit TcpListener(const WakeSignal& wake);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on every address at port; false (error set) when it cannot.
  bool Listen(uint16_t port, int32_t& error);
  // The next connection, after waiting at most waitMs; null on time-out,
  // stop or failure.
  std::unique_ptr<TcpConnection> Accept(int waitMs);
  void Close();

 private:
  intptr_t socket_ = -1;
  intptr_t event_ = 0;
  const WakeSignal& wake_;
};

// One step above normal priority for the calling thread, where allowed.
void RaiseThreadPriority();

// Whether a library being unloaded may wait for its threads to end. Not on
// Windows: a thread's end needs the loader lock that the unload holds.
bool CanJoinThreadsWhileUnloading();

}  // namespace tarvik::platform
