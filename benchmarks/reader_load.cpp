/*
 * Drives many connections to a local server from one thread and measures the rate and latency of
 * the answers. ConnectReaders opens the sockets, and Load pushes on each, learns from epoll which
 * have data, and pushes again once an answer is whole. Each Reader keeps its own send time and
 * character count, both reset by Push, so the timing holds for one outstanding request per reader.
 */
#include "reader_load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kAnswerLength = 74;

// The socket does not block, so EINPROGRESS counts as success and the handshake may still be under
// way on return. 200 attempts 10 ms apart give up after about two seconds with -1.
int Connect(uint16_t port) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the backlog is full
  }
  return -1;
}

void Push(Reader& r, const RequestFor& request) {
  // Addresses run from 1 to 200 and wrap: sequence 199 gives 200, sequence 200 gives 1 again.
  const std::string f = request(static_cast<uint8_t>(1 + r.sequence % 200), r.sequence);
  r.sent = Clock::now();
  r.pending = 0;
  ++r.sequence;
  if (send(r.fd, f.data(), f.size(), MSG_NOSIGNAL) < 0) r.fd = -1;
}

// Reads what arrived; true when a whole answer is in.
bool Answered(Reader& r) {
  // Reads until nothing is left and adds to pending, so an answer split into 40 and 34 characters
  // is complete at the second call. Only the length is checked, not the content.
  char buffer[512];
  for (;;) {
    const ssize_t n = recv(r.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    r.pending += static_cast<size_t>(n);
  }
  return r.pending >= kAnswerLength;
}

}  // namespace

void RaiseDescriptorLimit() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

std::vector<Reader> ConnectReaders(uint16_t port, int count) {
  std::vector<Reader> readers(static_cast<size_t>(count));
  for (auto& r : readers) r.fd = Connect(port);
  readers.erase(std::remove_if(readers.begin(), readers.end(), [](const Reader& r) { return r.fd < 0; }),
                readers.end());
  return readers;
}

void CloseReaders(std::vector<Reader>& readers) {
  for (auto& r : readers)
    if (r.fd >= 0) close(r.fd);
  readers.clear();
}

Phase Load(std::vector<Reader>& readers, const RequestFor& request, double seconds) {
  const int ep = epoll_create1(0);
  for (size_t i = 0; i < readers.size(); ++i) {
    epoll_event e{};
    e.events = EPOLLIN;
    // The index, not the descriptor, comes back with each event; it finds the reader here and its
    // waiting flag in the drain below.
    e.data.u64 = i;
    if (readers[i].fd >= 0) epoll_ctl(ep, EPOLL_CTL_ADD, readers[i].fd, &e);
  }
  std::vector<double> latencies;
  for (auto& r : readers)
    if (r.fd >= 0) Push(r, request);
  const auto start = Clock::now();
  // At least one slot, because epoll_wait rejects a maximum of zero.
  std::vector<epoll_event> events(std::max<size_t>(1, readers.size()));
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    // The 50 ms limit lets the loop see its deadline even when no answer comes.
    const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
    for (int i = 0; i < n; ++i) {
      Reader& r = readers[events[i].data.u64];
      if (r.fd < 0 || !Answered(r)) continue;
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - r.sent).count());
      Push(r, request);
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // The answers still on their way are taken before the next phase, for
  // longer than a server keeps a search waiting.
  const auto drain = Clock::now() + std::chrono::seconds(5);
  Phase p;
  // Taken before the late answers join latencies: 500 answers within 2 s stay 250 a second however
  // many follow.
  p.perSecond = elapsed > 0 ? static_cast<double>(latencies.size()) / elapsed : 0;
  // Their times count too: they are the requests that waited longest.
  auto took = [&](const Reader& r) {
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - r.sent).count());
  };
  // Keeps an answer from being timed twice: pending stays at 74 or more after the drain takes it,
  // so Answered would be true again.
  std::vector<bool> waiting(readers.size(), false);
  size_t left = 0;
  for (size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].fd < 0) continue;
    if (Answered(readers[i])) took(readers[i]);
    else waiting[i] = true, ++left;
  }
  while (left > 0 && Clock::now() < drain) {
    const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
    for (int i = 0; i < n; ++i) {
      const size_t at = events[i].data.u64;
      if (!waiting[at] || !Answered(readers[at])) continue;
      took(readers[at]);
      waiting[at] = false;
      --left;
    }
  }
  close(ep);
  p.answers = static_cast<long>(latencies.size());
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    p.p50 = latencies[latencies.size() / 2];
    // Stays below the size for any count: 200 latencies give index 198, a single one index 0.
    p.p99 = latencies[latencies.size() * 99 / 100];
  }
  return p;
}

void PushAll(std::vector<Reader>& readers, const RequestFor& request) {
  for (auto& r : readers)
    if (r.fd >= 0) Push(r, request);
}

}  // namespace bench
