// The listening server's sockets on Linux. Every wait polls the socket
// together with the server's wake pipe, so that stopping the server wakes
// every connection thread at once.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tarvik::platform {

namespace {

enum class Ready { kReady, kTimedOut, kWoken };

// Waits for `events` on fd or for the wake pipe.
Ready Wait(int fd, short events, int wake, int waitMs) {
  pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, 2, waitMs);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Ready::kTimedOut;
    if (p[1].revents) return Ready::kWoken;
    return Ready::kReady;
  }
}

}  // namespace

// An eventfd: one descriptor, readable while raised.
struct WakeSignal::State {
  int fd = -1;
};

WakeSignal::WakeSignal() : state_(std::make_unique<State>()) {
  state_->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

WakeSignal::~WakeSignal() {
  if (state_->fd >= 0) close(state_->fd);
}

bool WakeSignal::Usable() const { return state_->fd >= 0; }

void WakeSignal::Raise() {
  const uint64_t one = 1;
  if (state_->fd >= 0 && write(state_->fd, &one, sizeof one) < 0) {
    // the counter is full: it is raised already
  }
}

void WakeSignal::Reset() {
  uint64_t count = 0;
  if (state_->fd >= 0 && read(state_->fd, &count, sizeof count) < 0) {
    // not raised: nothing to lower
  }
}

bool WakeSignal::Raised() const { return Wait(0); }

bool WakeSignal::Wait(int waitMs) const {
  pollfd p{state_->fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, waitMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

struct TcpConnection::State {
  int fd = -1;
  std::string peer;
};

TcpConnection::TcpConnection(std::unique_ptr<State> state, const WakeSignal& wake)
    : state_(std::move(state)), wake_(wake) {
  const int fd = state_->fd;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  char text[INET_ADDRSTRLEN] = {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text))
    state_->peer = text;
}

TcpConnection::~TcpConnection() { Close(); }

const std::string& TcpConnection::PeerAddress() const { return state_->peer; }

IoResult TcpConnection::Read(uint8_t* buffer, int32_t capacity, int waitMs) {
  const int fd = state_->fd;
  if (fd < 0) return IoResult::Failed(EBADF);
  for (;;) {
    switch (Wait(fd, POLLIN, wake_.state_->fd, waitMs)) {
      case Ready::kWoken: return IoResult::Woken();
      case Ready::kTimedOut: return IoResult::NothingYet();
      case Ready::kReady: break;
    }
    const ssize_t n = recv(fd, buffer, static_cast<size_t>(capacity), 0);
    if (n > 0) return IoResult::Ok(static_cast<int32_t>(n));
    if (n == 0) return IoResult::PeerClosed();
    if (errno != EAGAIN && errno != EINTR) return IoResult::Failed(errno);
    waitMs = 0;
  }
}

IoResult TcpConnection::Write(const uint8_t* data, int32_t count, int waitMs) {
  const int fd = state_->fd;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int32_t done = 0;
  while (fd >= 0 && done < count) {
    const ssize_t n = send(fd, data + done, static_cast<size_t>(count - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return IoResult::Failed(errno, done);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return IoResult::Failed(ETIMEDOUT, done);
    if (Wait(fd, POLLOUT, wake_.state_->fd, static_cast<int>(left.count())) == Ready::kWoken)
      return IoResult::Woken();
  }
  return done == count ? IoResult::Ok(done) : IoResult::Failed(EBADF, done);
}

TcpConnection::Watch TcpConnection::WaitForSignalOrHangup(const WakeSignal& signal) {
  const int fd = state_->fd;
  if (fd < 0) return Watch::kPeerGone;
  // POLLRDHUP without POLLIN: a close is seen even behind unread data, and
  // data alone does not end the wait.
  pollfd p[3] = {{fd, POLLRDHUP, 0}, {wake_.state_->fd, POLLIN, 0}, {signal.state_->fd, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, 3, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Watch::kPeerGone;
    if (p[1].revents) return Watch::kWoken;
    if (p[0].revents) return Watch::kPeerGone;
    if (p[2].revents) return Watch::kSignalled;
  }
}

void TcpConnection::Close() {
  if (state_->fd >= 0) close(state_->fd);
  state_->fd = -1;
}

struct TcpListener::State {
  int fd = -1;
};

TcpListener::TcpListener(const WakeSignal& wake) : state_(std::make_unique<State>()), wake_(wake) {}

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
  state_->fd = fd;
  return true;
}

std::unique_ptr<TcpConnection> TcpListener::Accept(int waitMs, IoResult& result) {
  const int fd = state_->fd;
  if (fd < 0) {
    result = IoResult::Failed(EBADF);
    return nullptr;
  }
  switch (Wait(fd, POLLIN, wake_.state_->fd, waitMs)) {
    case Ready::kWoken: result = IoResult::Woken(); return nullptr;
    case Ready::kTimedOut: result = IoResult::NothingYet(); return nullptr;
    case Ready::kReady: break;
  }
  const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) {
    // Another thread's accept, or a connection gone before it was taken,
    // is nothing; running out of descriptors or memory is an error.
    result = errno == EAGAIN || errno == EINTR || errno == ECONNABORTED ? IoResult::NothingYet()
                                                                         : IoResult::Failed(errno);
    return nullptr;
  }
  auto state = std::make_unique<TcpConnection::State>();
  state->fd = client;
  result = IoResult::Ok(1);
  return std::make_unique<TcpConnection>(std::move(state), wake_);
}

void TcpListener::Close() {
  if (state_->fd >= 0) close(state_->fd);
  state_->fd = -1;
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
