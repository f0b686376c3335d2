// The listening server's sockets on Linux. Every wait polls the socket
// together with the server's wake pipe, so that stopping the server wakes
// every connection thread at once.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tarvik::platform {

namespace {

// Waits for `events` on fd or for the wake signal: 1 ready, 0 timed out,
// -1 woken.
int Wait(int fd, short events, int wake, int waitMs) {
  pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, 2, waitMs);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    if (p[1].revents) return -1;
    return 1;
  }
}

}  // namespace

WakeSignal::WakeSignal() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    handle_ = fds[0];
    writeEnd_ = fds[1];
  }
}

WakeSignal::~WakeSignal() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  if (writeEnd_ >= 0) close(static_cast<int>(writeEnd_));
}

void WakeSignal::Raise() {
  const char byte = 1;
  if (writeEnd_ >= 0 && write(static_cast<int>(writeEnd_), &byte, 1) < 0) {
    // already raised: the pipe holds a byte
  }
}

bool WakeSignal::Raised() const {
  pollfd p{static_cast<int>(handle_), POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

TcpConnection::TcpConnection(intptr_t socket, const WakeSignal& wake) : socket_(socket), wake_(wake) {
  const int fd = static_cast<int>(socket_);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  char text[INET_ADDRSTRLEN] = {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text))
    peer_ = text;
}

TcpConnection::~TcpConnection() { Close(); }

int32_t TcpConnection::Read(uint8_t* buffer, int32_t capacity, int waitMs) {
  const int fd = static_cast<int>(socket_);
  if (fd < 0) return kClosed;
  const int ready = Wait(fd, POLLIN, static_cast<int>(wake_.Handle()), waitMs);
  if (ready < 0) return kWoken;
  if (ready == 0) return kTimedOut;
  const ssize_t n = recv(fd, buffer, static_cast<size_t>(capacity), 0);
  if (n > 0) return static_cast<int32_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read(buffer, capacity, 0);
  return kClosed;
}

bool TcpConnection::Write(const uint8_t* data, int32_t count, int waitMs) {
  const int fd = static_cast<int>(socket_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int32_t done = 0;
  while (fd >= 0 && done < count) {
    const ssize_t n = send(fd, data + done, static_cast<size_t>(count - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || Wait(fd, POLLOUT, static_cast<int>(wake_.Handle()), static_cast<int>(left.count())) != 1)
      return false;
  }
  return done == count;
}

void TcpConnection::Close() {
  if (socket_ >= 0) close(static_cast<int>(socket_));
  socket_ = -1;
}

TcpListener::TcpListener(const WakeSignal& wake) : wake_(wake) {}

TcpListener::~TcpListener() { Close(); }

bool TcpListener::Listen(uint16_t port, int32_t& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return error = errno, false;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0) {
    error = errno;
    close(fd);
    return false;
  }
  socket_ = fd;
  return true;
}

std::unique_ptr<TcpConnection> TcpListener::Accept(int waitMs) {
  const int fd = static_cast<int>(socket_);
  if (fd < 0 || Wait(fd, POLLIN, static_cast<int>(wake_.Handle()), waitMs) != 1) return nullptr;
  const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return nullptr;
  return std::make_unique<TcpConnection>(client, wake_);
}

void TcpListener::Close() {
  if (socket_ >= 0) close(static_cast<int>(socket_));
  socket_ = -1;
}

void RaiseThreadPriority() {
  // Linux threads have a nice value of their own; lowering it needs a
  // privilege that ordinary hosts lack, so a refusal is fine.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  const int current = getpriority(PRIO_PROCESS, tid);
  if (setpriority(PRIO_PROCESS, tid, current - 1) != 0) {
  }
}

bool CanJoinThreadsWhileUnloading() { return true; }

}  // namespace tarvik::platform
