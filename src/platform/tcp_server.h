// What the listening server needs of the operating system: a listening
// socket, blocking connections with bounded waits, the peer's address, and
// one signal that wakes every wait of the server at once when it stops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/io_result.h"

namespace tarvik::platform {

// A signal that waits can watch beside a socket: the server's stop (raised
// once, every wait that watches it returns) or one thread's wake-up.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  // False when the system had no signal to give (out of descriptors).
  bool Usable() const;
  void Raise();
  // Lowers a raised signal again.
  void Reset();
  // Waits at most waitMs for the signal; true when it was raised.
  bool Wait(int waitMs) const;

 private:
  friend class TcpConnection;
  friend class TcpListener;
  struct State;
  std::unique_ptr<State> state_;
};

class TcpConnection {
 public:
  struct State;
  TcpConnection(std::unique_ptr<State> state, const WakeSignal& wake);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Bytes read (kOk), after waiting at most waitMs for data: kNothingYet
  // when none came, kPeerClosed, kWoken when the server stops, kError.
  IoResult Read(uint8_t* buffer, int32_t capacity, int waitMs);
  // All count bytes written within waitMs (kOk), else kError or kWoken.
  IoResult Write(const uint8_t* data, int32_t count, int waitMs);
  enum class Watch { kSignalled, kPeerGone, kWoken };
  // Waits, without reading and without a time limit, until `signal` is
  // raised (kSignalled), the reader closes its end or the connection fails
  // (kPeerGone), or the server stops (kWoken). Data the reader sends
  // meanwhile stays unread and does not end the wait.
  Watch WaitForSignalOrHangup(const WakeSignal& signal);
  void Close();
  // The reader's end as dotted IPv4 text.
  const std::string& PeerAddress() const;

 private:
  std::unique_ptr<State> state_;
  const WakeSignal& wake_;
};

class TcpListener {
 public:
  explicit TcpListener(const WakeSignal& wake);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on every address at port; false (error set) when it cannot.
  bool Listen(uint16_t port, int32_t& error);
  // The next connection (result kOk), after waiting at most waitMs; null
  // with kNothingYet on time-out, kWoken on stop, kError when accepting
  // failed (out of descriptors, say).
  std::unique_ptr<TcpConnection> Accept(int waitMs, IoResult& result);
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
  const WakeSignal& wake_;
};

// One step above normal priority for the calling thread, where allowed.
void RaiseThreadPriority();

}  // namespace tarvik::platform
