// TCP client connections on BSD sockets. Error numbers are errno values; a
// host name that cannot be looked up reports getaddrinfo's (negative) code.
#include "platform/tcp_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tarvik::platform {

struct TcpStream::State {
  int fd = -1;
};

TcpStream::TcpStream() : state_(std::make_unique<State>()) {}

TcpStream::~TcpStream() { Close(); }

TcpStream::Start TcpStream::Connect(const std::string& host, uint16_t port, int32_t& error) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    error = rc != 0 ? rc : EAI_NONAME;
    return Start::kFailed;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    freeaddrinfo(found);
    return Start::kRefused;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // frames are small: no Nagle delay
  const int c = connect(fd, found->ai_addr, found->ai_addrlen);
  const int connectError = errno;
  freeaddrinfo(found);
  if (c != 0 && connectError != EINPROGRESS) {
    close(fd);
    error = connectError;
    return Start::kFailed;
  }
  state_->fd = fd;
  return Start::kStarted;
}

TcpStream::Progress TcpStream::PollConnect(int32_t& error) {
  if (state_->fd < 0) return Progress::kFailed;
  pollfd p{state_->fd, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) return Progress::kPending;
  int soError = 0;
  socklen_t length = sizeof soError;
  if (getsockopt(state_->fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
  if (soError != 0) {
    error = soError;
    return Progress::kFailed;
  }
  return Progress::kConnected;
}

int32_t TcpStream::Receive(uint8_t* buffer, int32_t capacity, int32_t& error) {
  if (state_->fd < 0 || capacity <= 0) return 0;
  const ssize_t n = recv(state_->fd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
  if (n > 0) return static_cast<int32_t>(n);
  if (n == 0) return kPeerClosed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  error = errno;
  return kError;
}

int32_t TcpStream::Send(const uint8_t* data, int32_t count, int32_t& error) {
  if (state_->fd < 0 || count <= 0) return 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(5LL * count + 5);
  int32_t sent = 0;
  while (sent < count) {
    const ssize_t n = send(state_->fd, data + sent, static_cast<size_t>(count - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      error = errno;
      return kError;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{state_->fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  return sent;
}

void TcpStream::Close() {
  if (state_->fd >= 0) close(state_->fd);
  state_->fd = -1;
}

bool TcpStream::IsOpen() const { return state_->fd >= 0; }

}  // namespace tarvik::platform
