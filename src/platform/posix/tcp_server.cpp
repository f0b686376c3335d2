// The listening server's sockets on Linux. A connection reads with plain
// blocking reads (one system call a read, the 5 s idle limit as the
// socket's receive time-out); the server's wake signal knows every open
// connection and shuts each one down when raised, which ends a blocked
// read at once. Every other wait polls the socket together with the wake
// signal's eventfd.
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_set>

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

// An eventfd: one descriptor, readable while raised; and the connections
// that raising it shuts down.
struct WakeSignal::State {
  int fd = -1;
  std::atomic<bool> raised{false};
  std::mutex lock;
  std::unordered_set<int> connections;

  void Enrol(int connection) {
    std::lock_guard<std::mutex> hold(lock);
    connections.insert(connection);
    if (raised) shutdown(connection, SHUT_RDWR);
  }
  // Before the descriptor is closed, so that a raise never shuts down a
  // number the system has given to something else since.
  void Leave(int connection) {
    std::lock_guard<std::mutex> hold(lock);
    connections.erase(connection);
  }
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
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->raised = true;
  for (int connection : state_->connections) shutdown(connection, SHUT_RDWR);
  if (state_->fd >= 0 && write(state_->fd, &one, sizeof one) < 0) {
    // the counter is full: it is raised already
  }
}

void WakeSignal::Reset() {
  state_->raised = false;
  uint64_t count = 0;
  if (state_->fd >= 0 && read(state_->fd, &count, sizeof count) < 0) {
    // not raised: nothing to lower
  }
}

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
  int readWaitMs = -1;  // the receive time-out set on the socket
  std::string peer;
};

TcpConnection::TcpConnection(std::unique_ptr<State> state, const WakeSignal& wake)
    : state_(std::move(state)), wake_(wake) {
  const int fd = state_->fd;
  wake_.state_->Enrol(fd);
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
  State& s = *state_;
  if (s.fd < 0) return IoResult::Failed(EBADF);
  if (waitMs > 0 && waitMs != s.readWaitMs) {
    const timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    if (setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return IoResult::Failed(errno);
    s.readWaitMs = waitMs;
  }
  for (;;) {
    const ssize_t n = recv(s.fd, buffer, static_cast<size_t>(capacity), waitMs > 0 ? 0 : MSG_DONTWAIT);
    if (n > 0) return IoResult::Ok(static_cast<int32_t>(n));
    if (wake_.state_->raised) return IoResult::Woken();  // shut down by the stop
    if (n == 0) return IoResult::PeerClosed();
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::NothingYet();
    return IoResult::Failed(errno);
  }
}

IoResult TcpConnection::Write(const uint8_t* data, int32_t count, int waitMs) {
  const int fd = state_->fd;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int32_t done = 0;
  while (fd >= 0 && done < count) {
    const ssize_t n = send(fd, data + done, static_cast<size_t>(count - done), MSG_NOSIGNAL | MSG_DONTWAIT);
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
  if (state_->fd < 0) return;
  wake_.state_->Leave(state_->fd);
  close(state_->fd);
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

}  // namespace tarvik::platform
