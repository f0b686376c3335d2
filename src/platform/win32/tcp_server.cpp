// The listening server's sockets on Winsock. Every wait is a
// WSAWaitForMultipleEvents on the socket's event and the server's stop
// event, so that stopping the server wakes every connection thread at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>

#include "platform/tcp_server.h"
#include "platform/win32/winsock.h"

namespace tarvik::platform {

namespace {

SOCKET S(intptr_t s) { return static_cast<SOCKET>(s); }
WSAEVENT E(intptr_t e) { return reinterpret_cast<WSAEVENT>(e); }

// 1 when the socket's event fired, 0 on time-out, -1 when woken.
int Wait(intptr_t event, intptr_t wake, int waitMs) {
  WSAEVENT events[2] = {E(wake), E(event)};
  const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, static_cast<DWORD>(waitMs), FALSE);
  if (r == WSA_WAIT_EVENT_0) return -1;
  if (r == WSA_WAIT_EVENT_0 + 1) return 1;
  return 0;
}

}  // namespace

WakeSignal::WakeSignal() {
  StartWinsock();
  handle_ = reinterpret_cast<intptr_t>(WSACreateEvent());
}

WakeSignal::~WakeSignal() {
  if (handle_ != -1) WSACloseEvent(E(handle_));
}

void WakeSignal::Raise() { WSASetEvent(E(handle_)); }

bool WakeSignal::Raised() const { return WaitForSingleObject(E(handle_), 0) == WAIT_OBJECT_0; }

TcpConnection::TcpConnection(intptr_t socket, const WakeSignal& wake) : socket_(socket), wake_(wake) {
  event_ = reinterpret_cast<intptr_t>(WSACreateEvent());
  WSAEventSelect(S(socket_), E(event_), FD_READ | FD_WRITE | FD_CLOSE);
  const BOOL on = TRUE;
  setsockopt(S(socket_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in peer{};
  int length = sizeof peer;
  if (getpeername(S(socket_), reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&peer.sin_addr);
    peer_ = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
  }
}

TcpConnection::~TcpConnection() {
  Close();
  if (event_) WSACloseEvent(E(event_));
}

int32_t TcpConnection::Read(uint8_t* buffer, int32_t capacity, int waitMs) {
  if (S(socket_) == INVALID_SOCKET) return kClosed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // Reset before looking, so that data arriving after the look still
    // signals the event.
    WSAResetEvent(E(event_));
    const int n = recv(S(socket_), reinterpret_cast<char*>(buffer), capacity, 0);
    if (n > 0) return n;
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return kClosed;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kTimedOut;
    const int ready = Wait(event_, wake_.Handle(), static_cast<int>(left.count()));
    if (ready < 0) return kWoken;
  }
}

bool TcpConnection::Write(const uint8_t* data, int32_t count, int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int32_t done = 0;
  while (S(socket_) != INVALID_SOCKET && done < count) {
    WSAResetEvent(E(event_));
    const int n = send(S(socket_), reinterpret_cast<const char*>(data) + done, count - done, 0);
    if (n > 0) {
      done += n;
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Wait(event_, wake_.Handle(), static_cast<int>(left.count())) < 0) return false;
  }
  return done == count;
}

void TcpConnection::Close() {
  if (S(socket_) != INVALID_SOCKET) closesocket(S(socket_));
  socket_ = static_cast<intptr_t>(INVALID_SOCKET);
}

TcpListener::TcpListener(const WakeSignal& wake) : socket_(static_cast<intptr_t>(INVALID_SOCKET)), wake_(wake) {}

TcpListener::~TcpListener() {
  Close();
  if (event_) WSACloseEvent(E(event_));
}

bool TcpListener::Listen(uint16_t port, int32_t& error) {
  if (!StartWinsock()) return error = WSASYSNOTREADY, false;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return error = WSAGetLastError(), false;
  // Another server on the port must make this one fail, as on Linux.
  const BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, SOMAXCONN) != 0) {
    error = WSAGetLastError();
    closesocket(s);
    return false;
  }
  if (!event_) event_ = reinterpret_cast<intptr_t>(WSACreateEvent());
  WSAEventSelect(s, E(event_), FD_ACCEPT);
  socket_ = static_cast<intptr_t>(s);
  return true;
}

std::unique_ptr<TcpConnection> TcpListener::Accept(int waitMs) {
  if (S(socket_) == INVALID_SOCKET) return nullptr;
  WSAResetEvent(E(event_));
  SOCKET client = accept(S(socket_), nullptr, nullptr);
  if (client == INVALID_SOCKET) {
    if (Wait(event_, wake_.Handle(), waitMs) != 1) return nullptr;
    client = accept(S(socket_), nullptr, nullptr);
    if (client == INVALID_SOCKET) return nullptr;
  }
  WSAEventSelect(client, nullptr, 0);  // the connection selects its own events
  return std::make_unique<TcpConnection>(static_cast<intptr_t>(client), wake_);
}

void TcpListener::Close() {
  if (S(socket_) != INVALID_SOCKET) closesocket(S(socket_));
  socket_ = static_cast<intptr_t>(INVALID_SOCKET);
}

void RaiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

bool CanJoinThreadsWhileUnloading() { return false; }

}  // namespace tarvik::platform
