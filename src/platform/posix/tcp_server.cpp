// The listening server's sockets on Linux. A connection reads with plain
// blocking reads (one system call a read, the 5 s idle limit as the
// socket's receive time-out); the server's wake signal knows every open
// connection and shuts each one down when raised, which ends a blocked
// read at once. Every other wait polls the socket together with the wake
// signal's eventfd, but for a connection waiting for the host's answer,
// which waits on a condition while one watcher thread of the server's
// sees its reader hang up: one descriptor a connection.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "platform/threads.h"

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

// What a connection waits with for another thread's word: a condition,
// so that the wait costs no descriptor; the reader's hang-up reaches it
// from the stop's watcher thread.
struct TcpConnection::State {
  int fd = -1;
  int readWaitMs = -1;  // the receive time-out set on the socket
  std::string peer;

  enum class Seen { kNothing, kClosed, kGone };
  std::mutex waitLock;
  std::condition_variable wakeUp;
  bool rung = false;      // under waitLock
  Seen seen = Seen::kNothing;  // under waitLock
  bool peerClosed = false;  // the waiting thread's own
  // Under the stop's lock: whether the watcher holds the socket, and the
  // number of this watch, so that a hang-up of an earlier watch (or of an
  // earlier socket with the same number) is told apart.
  bool watched = false;
  uint32_t watch = 0;
};

// The server's stop: an eventfd, readable once raised; the connections
// that raising it shuts down; and, once a connection first waits for a
// word, one watcher thread with an epoll set of the waiting connections.
struct WakeSignal::State {
  int fd = -1;
  std::atomic<bool> raised{false};
  std::mutex lock;
  std::unordered_map<int, TcpConnection::State*> connections;
  int epoll = -1;
  bool watcherTried = false;
  Thread watcher;

  static constexpr uint64_t kStopKey = ~uint64_t{0};

  void Enrol(TcpConnection::State* connection) {
    std::lock_guard<std::mutex> hold(lock);
    connections.emplace(connection->fd, connection);
    if (raised) shutdown(connection->fd, SHUT_RDWR);
  }
  // Before the descriptor is closed, so that a raise never shuts down a
  // number the system has given to something else since.
  void Leave(TcpConnection::State* connection) {
    std::lock_guard<std::mutex> hold(lock);
    Unwatch(*connection);
    connections.erase(connection->fd);
  }

  // Under `lock`. False when no watcher can be had (out of descriptors or
  // threads): the wait then goes on without seeing a hang-up.
  bool Watch(TcpConnection::State& c) {
    if (!watcherTried) {
      watcherTried = true;
      epoll = epoll_create1(EPOLL_CLOEXEC);
      epoll_event stop{};
      stop.events = EPOLLIN;
      stop.data.u64 = kStopKey;
      if (epoll >= 0 && (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &stop) != 0 || !watcher.Start(&RunWatcher, this))) {
        close(epoll);
        epoll = -1;
      }
    }
    if (epoll < 0) return false;
    epoll_event e{};
    // Once the reader's close was told, only a reset or failure is left
    // to see (always reported); one report a watch.
    e.events = (c.peerClosed ? 0u : static_cast<uint32_t>(EPOLLRDHUP)) | EPOLLONESHOT;
    e.data.u64 = static_cast<uint64_t>(static_cast<uint32_t>(c.fd)) | static_cast<uint64_t>(++c.watch) << 32;
    c.watched = epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &e) == 0;
    return c.watched;
  }
  void Unwatch(TcpConnection::State& c) {
    if (!c.watched) return;
    epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    c.watched = false;
    ++c.watch;
  }

  static void RunWatcher(void* raw) {
    auto& self = *static_cast<State*>(raw);
    epoll_event events[64];
    for (;;) {
      const int n = epoll_wait(self.epoll, events, 64, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      std::lock_guard<std::mutex> hold(self.lock);
      for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == kStopKey) return;  // the raise wakes every waiter itself
        const auto it = self.connections.find(static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu));
        if (it == self.connections.end()) continue;
        TcpConnection::State& c = *it->second;
        if (!c.watched || c.watch != static_cast<uint32_t>(events[i].data.u64 >> 32)) continue;
        std::lock_guard<std::mutex> waking(c.waitLock);
        c.seen = events[i].events & (EPOLLHUP | EPOLLERR) ? TcpConnection::State::Seen::kGone
                                                          : TcpConnection::State::Seen::kClosed;
        c.wakeUp.notify_one();
      }
    }
  }
};

WakeSignal::WakeSignal() : state_(std::make_unique<State>()) {
  state_->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

WakeSignal::~WakeSignal() {
  if (state_->watcher.Held()) {
    Raise();
    state_->watcher.Join();
  }
  if (state_->epoll >= 0) close(state_->epoll);
  if (state_->fd >= 0) close(state_->fd);
}

void WakeSignal::Raise() {
  const uint64_t one = 1;
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->raised = true;
  for (auto& [fd, connection] : state_->connections) {
    shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> waking(connection->waitLock);
    connection->wakeUp.notify_one();
  }
  if (state_->fd >= 0 && write(state_->fd, &one, sizeof one) < 0) {
    // the counter is full: it is raised already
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

TcpConnection::TcpConnection(std::unique_ptr<State> state, const WakeSignal& wake)
    : state_(std::move(state)), wake_(wake) {
  const int fd = state_->fd;
  wake_.state_->Enrol(state_.get());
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

void TcpConnection::Ring() {
  std::lock_guard<std::mutex> hold(state_->waitLock);
  state_->rung = true;
  state_->wakeUp.notify_one();
}

TcpConnection::Watch TcpConnection::WaitForRingOrHangup(int waitMs) {
  State& s = *state_;
  WakeSignal::State& stop = *wake_.state_;
  if (s.fd < 0) return Watch::kPeerGone;
  {
    std::lock_guard<std::mutex> hold(stop.lock);
    if (stop.raised) return Watch::kWoken;
    stop.Watch(s);
  }
  Watch result = Watch::kTimedOut;
  {
    std::unique_lock<std::mutex> hold(s.waitLock);
    const auto told = [&] { return s.rung || s.seen != State::Seen::kNothing || stop.raised; };
    if (waitMs < 0) s.wakeUp.wait(hold, told);
    else s.wakeUp.wait_for(hold, std::chrono::milliseconds(waitMs), told);
    if (stop.raised) result = Watch::kWoken;
    else if (s.seen == State::Seen::kGone) result = Watch::kPeerGone;
    else if (s.seen == State::Seen::kClosed) result = Watch::kPeerClosed;
    else if (s.rung) result = Watch::kRung;
    if (result == Watch::kRung) s.rung = false;
    if (result == Watch::kPeerClosed) s.peerClosed = true, s.seen = State::Seen::kNothing;
  }
  std::lock_guard<std::mutex> hold(stop.lock);
  stop.Unwatch(s);
  return result;
}

void TcpConnection::Close() {
  if (state_->fd < 0) return;
  wake_.state_->Leave(state_.get());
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
