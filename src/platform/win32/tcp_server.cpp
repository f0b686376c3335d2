// The listening server's sockets on Winsock. Every wait is a
// WSAWaitForMultipleEvents on the socket's event and the server's stop
// event, so that stopping the server wakes every connection thread at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <mutex>

#include "platform/tcp_server.h"
#include "platform/win32/winsock.h"

namespace tarvik::platform {

namespace {

// How a wait on one socket event ended: the socket has something to look at, the time ran out, or
// the server is stopping. Read, Write and Accept turn kWoken into IoResult::Woken; kReady is only
// a hint, after which they try the socket call again.
enum class Ready { kReady, kTimedOut, kWoken };

// The stop event comes first in the array because the wait reports the lowest signalled index:
// when stop and data are both pending, stop wins. Any other outcome, a failed wait included,
// counts as a time-out. A waitMs of -1 becomes WSA_INFINITE in the cast.
Ready Wait(WSAEVENT event, WSAEVENT wake, int waitMs) {
  WSAEVENT events[2] = {wake, event};
  const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, static_cast<DWORD>(waitMs), FALSE);
  if (r == WSA_WAIT_EVENT_0) return Ready::kWoken;
  if (r == WSA_WAIT_EVENT_0 + 1) return Ready::kReady;
  return Ready::kTimedOut;
}

}  // namespace

struct WakeSignal::State {
  WSAEVENT event = WSA_INVALID_EVENT;
};

// Winsock is started here because a signal may be made before any listener, and WSACreateEvent
// comes after that start.
WakeSignal::WakeSignal() : state_(std::make_unique<State>()) {
  StartWinsock();
  state_->event = WSACreateEvent();
}

WakeSignal::~WakeSignal() {
  if (state_->event != WSA_INVALID_EVENT) WSACloseEvent(state_->event);
}

// WSACreateEvent makes a manual-reset event and nothing here resets it, so once raised it ends
// every later wait as well as the present ones.
void WakeSignal::Raise() { WSASetEvent(state_->event); }

bool WakeSignal::Wait(int waitMs) const {
  return WaitForSingleObject(state_->event, static_cast<DWORD>(waitMs)) == WAIT_OBJECT_0;
}

struct TcpConnection::State {
  SOCKET s = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;  // the socket's own
  std::string peer;
  // Another thread's word: made when the connection first waits for one.
  std::mutex ringLock;
  WSAEVENT ring = WSA_INVALID_EVENT;  // under ringLock
  // Keeps a ring that comes before the event exists or while nobody waits. Several rings before
  // the next look count as one.
  bool rung = false;                  // under ringLock
  bool peerClosed = false;            // the waiting thread's own
};

// Takes over the accepted socket in the state. WSAEventSelect also makes the socket non-blocking,
// which Read and Write rely on to get WSAEWOULDBLOCK instead of hanging in recv or send.
TcpConnection::TcpConnection(std::unique_ptr<State> state, const WakeSignal& wake)
    : state_(std::move(state)), wake_(wake) {
  State& st = *state_;
  st.event = WSACreateEvent();
  WSAEventSelect(st.s, st.event, FD_READ | FD_WRITE | FD_CLOSE);
  const BOOL on = TRUE;
  setsockopt(st.s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in peer{};
  int length = sizeof peer;
  if (getpeername(st.s, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&peer.sin_addr);
    st.peer = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
  }
}

// The socket is closed before its event, so that Winsock has no selected socket left that would
// signal a closed handle.
TcpConnection::~TcpConnection() {
  Close();
  if (state_->event != WSA_INVALID_EVENT) WSACloseEvent(state_->event);
  if (state_->ring != WSA_INVALID_EVENT) WSACloseEvent(state_->ring);
}

const std::string& TcpConnection::PeerAddress() const { return state_->peer; }

IoResult TcpConnection::Read(uint8_t* buffer, int32_t capacity, int waitMs) {
  State& st = *state_;
  if (st.s == INVALID_SOCKET) return IoResult::Failed(WSAENOTSOCK);
  // The deadline is fixed once, because the event also fires for FD_WRITE and a wake-up may find
  // nothing to read. With waitMs 200 and such a wake-up after 150 ms, the next wait gets at most
  // 50 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // Reset before looking, so that data arriving after the look still
    // signals the event.
    WSAResetEvent(st.event);
    const int n = recv(st.s, reinterpret_cast<char*>(buffer), capacity, 0);
    if (n > 0) return IoResult::Ok(n);
    if (n == 0) return IoResult::PeerClosed();
    const int e = WSAGetLastError();
    if (e != WSAEWOULDBLOCK) return IoResult::Failed(e);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With a waitMs of 0 the socket is looked at once and the call returns without waiting.
    if (left.count() <= 0) return IoResult::NothingYet();
    if (Wait(st.event, wake_.state_->event, static_cast<int>(left.count())) == Ready::kWoken) return IoResult::Woken();
  }
}

// Sends until all bytes are taken, the deadline passes or the server stops. If send takes 8192 of
// 10000 bytes, the next one starts at offset 8192 with 1808 left. The deadline covers the whole
// write and is looked at only when the socket's buffer is full.
IoResult TcpConnection::Write(const uint8_t* data, int32_t count, int waitMs) {
  State& st = *state_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int32_t done = 0;
  while (st.s != INVALID_SOCKET && done < count) {
    WSAResetEvent(st.event);
    const int n = send(st.s, reinterpret_cast<const char*>(data) + done, count - done, 0);
    if (n > 0) {
      done += n;
      continue;
    }
    const int e = WSAGetLastError();
    if (e != WSAEWOULDBLOCK) return IoResult::Failed(e, done);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return IoResult::Failed(WSAETIMEDOUT, done);
    if (Wait(st.event, wake_.state_->event, static_cast<int>(left.count())) == Ready::kWoken) return IoResult::Woken();
  }
  return done == count ? IoResult::Ok(done) : IoResult::Failed(WSAENOTSOCK, done);
}

// Called from another thread. Flag and event are set under one lock, so the waiting thread cannot
// clear one between the two.
void TcpConnection::Ring() {
  std::lock_guard<std::mutex> hold(state_->ringLock);
  state_->rung = true;
  if (state_->ring != WSA_INVALID_EVENT) WSASetEvent(state_->ring);
}

TcpConnection::Watch TcpConnection::WaitForRingOrHangup(int waitMs) {
  State& st = *state_;
  if (st.s == INVALID_SOCKET) return Watch::kPeerGone;
  // Takes the word if there is one and makes the event on first use. Flag and event are cleared
  // together; a ring after that sets both again and ends the next wait.
  auto taken = [&] {
    std::lock_guard<std::mutex> hold(st.ringLock);
    if (st.ring == WSA_INVALID_EVENT) st.ring = WSACreateEvent();
    const bool rung = st.rung;
    st.rung = false;
    if (rung && st.ring != WSA_INVALID_EVENT) WSAResetEvent(st.ring);
    return rung;
  };
  // A ring from before the call is answered at once, even when waitMs is 0.
  if (taken()) return Watch::kRung;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    // Without a ring event (out of handles) the wait looks for a word
    // every 50 ms.
    WSAEVENT events[3] = {wake_.state_->event, st.event, st.ring};
    const DWORD count = st.ring != WSA_INVALID_EVENT ? 3 : 2;
    // A negative waitMs waits without limit, and the deadline is then not used.
    DWORD slice = WSA_INFINITE;
    if (waitMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Watch::kTimedOut;
      slice = static_cast<DWORD>(left.count());
    }
    if (count == 2 && slice > 50) slice = 50;
    const DWORD r = WSAWaitForMultipleEvents(count, events, FALSE, slice, FALSE);
    if (r == WSA_WAIT_EVENT_0) return Watch::kWoken;
    if (r == WSA_WAIT_EVENT_0 + 1) {
      // The socket's event: a close, or only data, which stays unread (and
      // is not recorded again until it is read). A graceful close is told
      // once; the reader may still read an answer.
      WSANETWORKEVENTS happened{};
      // This call also clears the recorded events and resets the event; without it the loop would
      // spin on the same signal.
      if (WSAEnumNetworkEvents(st.s, st.event, &happened) != 0) return Watch::kPeerGone;
      if (happened.lNetworkEvents & FD_CLOSE) {
        if (happened.iErrorCode[FD_CLOSE_BIT] != 0 || st.peerClosed) return Watch::kPeerGone;
        st.peerClosed = true;
        return Watch::kPeerClosed;
      }
      continue;
    }
    if (r != WSA_WAIT_TIMEOUT && r != WSA_WAIT_EVENT_0 + 2) return Watch::kPeerGone;
    // Reached on a ring or a time-out. After a time-out without a word the loop goes round, and
    // the check of the time left ends it.
    if (taken()) return Watch::kRung;
  }
}

void TcpConnection::Close() {
  if (state_->s != INVALID_SOCKET) closesocket(state_->s);
  state_->s = INVALID_SOCKET;
}

struct TcpListener::State {
  SOCKET s = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;
};

TcpListener::TcpListener(const WakeSignal& wake) : state_(std::make_unique<State>()), wake_(wake) {}

TcpListener::~TcpListener() {
  Close();
  if (state_->event != WSA_INVALID_EVENT) WSACloseEvent(state_->event);
}

bool TcpListener::Listen(uint16_t port, int32_t& error) {
  if (!StartWinsock()) return error = WSASYSNOTREADY, false;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return error = WSAGetLastError(), false;
  // Another server on the port must make this one fail, as on Linux.
  const BOOL on = TRUE;
  // Must be set before bind to have an effect.
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, SOMAXCONN) != 0) {
    // The error is read before closesocket, which may overwrite it.
    error = WSAGetLastError();
    closesocket(s);
    return false;
  }
  if (state_->event == WSA_INVALID_EVENT) state_->event = WSACreateEvent();
  WSAEventSelect(s, state_->event, FD_ACCEPT);
  state_->s = s;
  return true;
}

// Tries accept first and waits at most once, so a call may return NothingYet although the event
// fired. The result is set on every path, and a connection is returned only with Ok.
std::unique_ptr<TcpConnection> TcpListener::Accept(int waitMs, IoResult& result) {
  State& st = *state_;
  if (st.s == INVALID_SOCKET) {
    result = IoResult::Failed(WSAENOTSOCK);
    return nullptr;
  }
  WSAResetEvent(st.event);
  SOCKET client = accept(st.s, nullptr, nullptr);
  if (client == INVALID_SOCKET) {
    int e = WSAGetLastError();
    if (e == WSAEWOULDBLOCK) {
      switch (Wait(st.event, wake_.state_->event, waitMs)) {
        case Ready::kWoken: result = IoResult::Woken(); return nullptr;
        case Ready::kTimedOut: result = IoResult::NothingYet(); return nullptr;
        case Ready::kReady: break;
      }
      client = accept(st.s, nullptr, nullptr);
      e = client == INVALID_SOCKET ? WSAGetLastError() : 0;
    }
    if (client == INVALID_SOCKET) {
      // A client that gave up between the signal and the accept is no fault of the listener: the
      // caller gets NothingYet and can call again.
      result = e == WSAEWOULDBLOCK || e == WSAECONNRESET ? IoResult::NothingYet() : IoResult::Failed(e);
      return nullptr;
    }
  }
  // An accepted socket inherits the listener's event selection; left in place, its traffic would
  // signal the listener's event.
  WSAEventSelect(client, nullptr, 0);  // the connection selects its own events
  auto state = std::make_unique<TcpConnection::State>();
  state->s = client;
  result = IoResult::Ok(1);
  return std::make_unique<TcpConnection>(std::move(state), wake_);
}

void TcpListener::Close() {
  if (state_->s != INVALID_SOCKET) closesocket(state_->s);
  state_->s = INVALID_SOCKET;
}

void RaiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

}  // namespace tarvik::platform
