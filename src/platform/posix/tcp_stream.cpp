// TCP client connections on BSD sockets. Error numbers are errno values;
// names are looked up by glibc's asynchronous resolver (getaddrinfo_a), whose
// own threads do the waiting, so no code of ours runs in a thread that could
// outlive the library.
#include "platform/tcp_stream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/bounded_write.h"

namespace tarvik::platform {

namespace {

// One name being looked up. The resolver writes into it until it is done,
// so it lives on its own and is freed only once the resolver let go of it.
struct Lookup {
  std::string host, service;
  addrinfo hints{};
  gaicb request{};
};

// Lookups whose connection was closed while the resolver still ran them.
class AbandonedLookups {
 public:
  void Add(Lookup* lookup) {
    std::lock_guard<std::mutex> hold(lock_);
    Reap();
    list_.push_back(lookup);
  }

 private:
  void Reap() {
    for (auto it = list_.begin(); it != list_.end();) {
      if (gai_error(&(*it)->request) == EAI_INPROGRESS) {
        ++it;
        continue;
      }
      if ((*it)->request.ar_result) freeaddrinfo((*it)->request.ar_result);
      delete *it;
      it = list_.erase(it);
    }
  }
  std::mutex lock_;
  std::list<Lookup*> list_;
};

AbandonedLookups& Abandoned() {
  static AbandonedLookups* list = new AbandonedLookups();  // outlives every stream
  return *list;
}

void FreeLookup(Lookup* lookup) {
  if (lookup == nullptr) return;
  const int state = gai_cancel(&lookup->request);
  if (state == EAI_NOTCANCELED || gai_error(&lookup->request) == EAI_INPROGRESS) {
    Abandoned().Add(lookup);
    return;
  }
  if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
  delete lookup;
}

int32_t LookupError(int rc) { return rc == EAI_AGAIN ? kTryAgain : kHostNotFound; }

}  // namespace

struct TcpStream::State {
  int fd = -1;
  Lookup* lookup = nullptr;
  bool filledLast = false;  // the last receive filled its buffer

  // Starts the non-blocking connect to one IPv4 address.
  Start ConnectTo(const sockaddr* address, socklen_t length, int32_t& error) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
      error = errno;
      return Start::kRefused;
    }
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // frames are small: no Nagle delay
    if (connect(s, address, length) != 0 && errno != EINPROGRESS) {
      error = errno;
      close(s);
      return Start::kFailed;
    }
    fd = s;
    return Start::kStarted;
  }
};

TcpStream::TcpStream() : state_(std::make_unique<State>()) {}

TcpStream::~TcpStream() { Close(); }

TcpStream::Start TcpStream::Connect(const std::string& host, uint16_t port, int32_t& error) {
  Close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
    return state_->ConnectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, error);

  auto* lookup = new Lookup();
  lookup->host = host;
  lookup->service = std::to_string(port);
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[1] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    error = ENOMEM;
    return Start::kRefused;
  }
  state_->lookup = lookup;
  return Start::kStarted;
}

IoResult TcpStream::PollConnect() {
  int32_t error = 0;
  State& s = *state_;
  if (s.lookup != nullptr) {
    const int rc = gai_error(&s.lookup->request);
    if (rc == EAI_INPROGRESS) return IoResult::NothingYet();
    Lookup* done = s.lookup;
    s.lookup = nullptr;
    const addrinfo* found = done->request.ar_result;
    Start started = Start::kFailed;
    if (rc != 0 || found == nullptr) error = LookupError(rc);
    else started = s.ConnectTo(found->ai_addr, found->ai_addrlen, error);
    FreeLookup(done);
    if (started != Start::kStarted) return IoResult::Failed(error);
  }
  if (s.fd < 0) return IoResult::Failed(EBADF);
  pollfd p{s.fd, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) return IoResult::NothingYet();
  int soError = 0;
  socklen_t length = sizeof soError;
  if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
  if (soError != 0) {
    return IoResult::Failed(soError);
  }
  return IoResult::Ok(0);
}

IoResult TcpStream::Receive(uint8_t* buffer, int32_t capacity, int waitMs) {
  State& s = *state_;
  if (s.fd < 0 || capacity <= 0) return IoResult::NothingYet();
  // The wait comes first, and is poll's: exact to the millisecond, where a
  // socket's receive time-out is rounded up to the kernel's tick. Right
  // after a request nothing is there yet, and a read that finds nothing
  // would only cost a system call; after a read that filled its buffer,
  // more is likely there, and the read comes first.
  ssize_t n = -1;
  bool read = false;
  if (s.filledLast) {
    n = recv(s.fd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
    read = n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
  if (!read) {
    pollfd p{s.fd, POLLIN, 0};
    if (waitMs > 0 && poll(&p, 1, waitMs) == 0) {
      s.filledLast = false;
      return IoResult::NothingYet();
    }
    n = recv(s.fd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
  }
  s.filledLast = n == capacity;
  if (n > 0) return IoResult::Ok(static_cast<int32_t>(n));
  if (n == 0) return IoResult::PeerClosed();
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return IoResult::NothingYet();
  return IoResult::Failed(errno);
}

IoResult TcpStream::Send(const uint8_t* data, int32_t count) {
  const int fd = state_->fd;
  if (fd < 0 || count <= 0) return IoResult::Ok(0);
  return WriteWithinBound(
      count,
      [&](int32_t offset, int32_t n) {
        const ssize_t moved = send(fd, data + offset, static_cast<size_t>(n), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (moved >= 0) return IoResult::Ok(static_cast<int32_t>(moved));
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return IoResult::NothingYet();
        return IoResult::Failed(errno);
      },
      [&](int waitMs) {
        // A failure shows in the next send, with its own error number.
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, waitMs);
        return IoResult::NothingYet();
      });
}

void TcpStream::Close() {
  state_->filledLast = false;
  FreeLookup(state_->lookup);
  state_->lookup = nullptr;
  if (state_->fd >= 0) close(state_->fd);
  state_->fd = -1;
}

bool TcpStream::IsOpen() const { return state_->fd >= 0 || state_->lookup != nullptr; }

}  // namespace tarvik::platform
