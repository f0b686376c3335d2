// TCP client connections on Winsock. Error numbers are Winsock's
// (WSAECONNREFUSED 10061, WSAHOST_NOT_FOUND 11001, ...). Winsock is started
// on the first connection, never while the library is being loaded.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "platform/tcp_stream.h"
#include "platform/win32/winsock.h"

namespace tarvik::platform {

struct TcpStream::State {
  SOCKET s = INVALID_SOCKET;
};

TcpStream::TcpStream() : state_(std::make_unique<State>()) {}

TcpStream::~TcpStream() { Close(); }

TcpStream::Start TcpStream::Connect(const std::string& host, uint16_t port, int32_t& error) {
  Close();
  if (!StartWinsock()) {
    error = WSASYSNOTREADY;
    return Start::kRefused;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    error = WSAGetLastError();
    if (error == 0) error = WSAHOST_NOT_FOUND;
    return Start::kFailed;
  }
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    freeaddrinfo(found);
    return Start::kRefused;
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  const int c = connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen));
  const int connectError = WSAGetLastError();
  freeaddrinfo(found);
  if (c != 0 && connectError != WSAEWOULDBLOCK) {
    closesocket(s);
    error = connectError;
    return Start::kFailed;
  }
  state_->s = s;
  return Start::kStarted;
}

TcpStream::Progress TcpStream::PollConnect(int32_t& error) {
  if (state_->s == INVALID_SOCKET) return Progress::kFailed;
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(state_->s, &writable);
  FD_SET(state_->s, &failed);
  timeval now{0, 0};
  if (select(0, nullptr, &writable, &failed, &now) <= 0) return Progress::kPending;
  int soError = 0;
  int length = sizeof soError;
  getsockopt(state_->s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
  if (FD_ISSET(state_->s, &failed) || soError != 0) {
    error = soError != 0 ? soError : WSAECONNREFUSED;
    return Progress::kFailed;
  }
  return Progress::kConnected;
}

int32_t TcpStream::Receive(uint8_t* buffer, int32_t capacity, int32_t& error) {
  if (state_->s == INVALID_SOCKET || capacity <= 0) return 0;
  const int n = recv(state_->s, reinterpret_cast<char*>(buffer), capacity, 0);
  if (n > 0) return n;
  if (n == 0) return kPeerClosed;
  const int e = WSAGetLastError();
  if (e == WSAEWOULDBLOCK) return 0;
  error = e;
  return kError;
}

int32_t TcpStream::Send(const uint8_t* data, int32_t count, int32_t& error) {
  if (state_->s == INVALID_SOCKET || count <= 0) return 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(5LL * count + 5);
  int32_t sent = 0;
  while (sent < count) {
    const int n = send(state_->s, reinterpret_cast<const char*>(data) + sent, count - sent, 0);
    if (n > 0) {
      sent += n;
      continue;
    }
    const int e = WSAGetLastError();
    if (e != WSAEWOULDBLOCK) {
      error = e;
      return kError;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(state_->s, &writable);
    timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
    select(0, nullptr, &writable, nullptr, &wait);
  }
  return sent;
}

void TcpStream::Close() {
  if (state_->s != INVALID_SOCKET) closesocket(state_->s);
  state_->s = INVALID_SOCKET;
}

bool TcpStream::IsOpen() const { return state_->s != INVALID_SOCKET; }

}  // namespace tarvik::platform
