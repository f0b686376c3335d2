// What the listening server needs of the operating system: a listening
// socket, blocking connections with bounded waits, the peer's address, a
// wait for another thread's word that still sees the reader hang up, and
// one signal that wakes every wait of the server at once when it stops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/io_result.h"

namespace tarvik::platform {

// The server's stop: raised once, and every wait of the server returns.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void Raise();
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
  // Ends the connection's WaitForRingOrHangup, now or, when it is not
  // waiting, the next one; from any thread.
  void Ring();
  enum class Watch { kRung, kPeerClosed, kPeerGone, kWoken, kTimedOut };
  // Waits, without reading, until Ring (kRung), the reader closes its
  // sending side (kPeerClosed, told once; it may still read an answer),
  // the connection is reset or fails (kPeerGone), the server stops
  // (kWoken), or waitMs pass (kTimedOut; -1 waits without limit). Data
  // the reader sends meanwhile stays unread and does not end the wait.
  // The wait costs no descriptor of its own.
  Watch WaitForRingOrHangup(int waitMs);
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
