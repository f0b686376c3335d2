/*
 * Serves reader connections on a thread each and passes their identification requests through one
 * queue to a host that calls Ready, Take and Answer. A frame goes from Serve, through SearchOnPool
 * if it carries a template, to WaitForAnswer, and the reply comes back in the same Waiting object
 * on the connection thread's stack. lock_ guards the request queue, the open sockets and the stop
 * flag, while searchLock_ guards the search jobs, so a running search never holds up the host.
 */
#include "minimal_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/frames.h"

namespace bench {

namespace {

// Expects upper-case digits: "1F" gives 1 * 16 + 15 = 31. A pair that would run past the end gives
// -1, which matches no code or status in Serve.
int HexByte(const std::string& s, size_t at) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  return at + 1 < s.size() ? digit(s[at]) * 16 + digit(s[at + 1]) : -1;
}

std::string PeerAddress(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  char text[INET_ADDRSTRLEN] = {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

// Reads exactly 32 characters, so a shorter text must be padded. With the zero byte the payload is
// 33 bytes; address, code and checksum make 36, hence 72 digits and two braces: the 74 characters
// of Waiting::frame.
std::string DisplayFrame(uint8_t address, const char* text32) {
  std::vector<uint8_t> payload(text32, text32 + 32);
  payload.push_back(0);
  return tarvik::test::ReplyFrame(address, 0x54, payload);
}

}  // namespace

// A search needs at least one thread, or SearchOnPool would wait for ever.
void MinimalServer::SetSearch(Search search, size_t threads) {
  search_ = std::move(search);
  searchThreads_ = threads;
}

bool MinimalServer::Start(uint16_t port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // Failure returns before any thread exists. Stop joins acceptor_, so it may be called only after
  // a Start that returned true.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, SOMAXCONN) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  if (search_)
    for (size_t i = 0; i < searchThreads_; ++i) searchers_.emplace_back([this] { SearchThread(); });
  acceptor_ = std::thread([this] { Accept(); });
  return true;
}

void MinimalServer::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> hold(lock_);
    // Checked under the lock that also covers the insert below, so a socket accepted during Stop
    // is either closed here or already in open_ when Stop shuts those down.
    if (stopping_) {
      if (fd >= 0) close(fd);
      return;
    }
    if (fd < 0) continue;
    open_.insert(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void MinimalServer::Serve(int fd) {
  // One step above normal priority, as Tarvik's connection threads (where
  // the process may).
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, tid, getpriority(PRIO_PROCESS, tid) - 1) != 0) {
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  timeval idle{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
  const std::string remote = PeerAddress(fd);
  char buffer[4096];
  std::string frame;
  bool collecting = false;
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bool complete = false;
    // A frame may span several reads, as frame and collecting outlive this loop. A new '{' drops a
    // half-read frame, and whatever follows the '}' in the same read is ignored.
    for (ssize_t i = 0; i < n && !complete; ++i) {
      if (buffer[i] == '{') collecting = true, frame.clear();
      if (collecting) frame += buffer[i];
      if (collecting && buffer[i] == '}') collecting = false, complete = true;
    }
    if (!complete) continue;
    // Position 0 is the brace, so the bytes start at 1, 3 and 5. Status 0 brings a template from 7
    // on, status 1 a user code.
    const int address = HexByte(frame, 1), code = HexByte(frame, 3), status = HexByte(frame, 5);
    std::string answer;
    if (code == 0x16 && (status == 0 || status == 1)) {
      Waiting w;
      MatchRequest& r = w.request;
      r.address = static_cast<uint8_t>(address);
      std::memcpy(r.remote, remote.data(), std::min(remote.size(), sizeof r.remote));
      if (status == 0) {
        // The template's digits run up to the checksum.
        for (size_t at = 7, i = 0; at + 3 < frame.size() && i < sizeof r.templ; at += 2, ++i)
          r.templ[i] = static_cast<uint8_t>(HexByte(frame, at));
        const Found found = SearchOnPool(r.templ);
        r.userCode = found.userCode, r.fingerId = found.fingerId, r.sampleNumber = found.sampleNumber;
      } else {
        // High byte first: digits 03 and ED give 3 * 256 + 237 = 1005.
        r.userCode = HexByte(frame, 9) << 8 | HexByte(frame, 11);
      }
      if (!WaitForAnswer(w)) break;
      answer.assign(w.frame, sizeof w.frame);
    } else {
      answer = DisplayFrame(static_cast<uint8_t>(address), "   POR  FAVOR   TENTE  NOVAMENTE");
    }
    if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) break;
  }
  // Erased and closed under one lock: the kernel may reuse the number at once, and Accept must not
  // insert it before the old entry is gone, nor Stop shut down a stranger's socket.
  std::lock_guard<std::mutex> hold(lock_);
  open_.erase(fd);
  close(fd);
}

Found MinimalServer::SearchOnPool(const uint8_t* templ) {
  if (!search_) return {};
  SearchJob job;
  job.templ = templ;
  std::unique_lock<std::mutex> hold(searchLock_);
  searches_.push_back(&job);
  searchWork_.notify_one();
  // Waited for even while stopping: a search thread still holds the job.
  job.wake.wait(hold, [&] { return job.done; });
  return job.found;
}

void MinimalServer::SearchThread() {
  std::unique_lock<std::mutex> hold(searchLock_);
  for (;;) {
    searchWork_.wait(hold, [&] { return searchesEnd_ || !searches_.empty(); });
    if (searches_.empty()) return;  // every job taken before the end
    SearchJob* job = searches_.front();
    searches_.pop_front();
    // Released during the search so that other threads can queue and take jobs meanwhile.
    hold.unlock();
    const Found found = search_(job->templ);
    hold.lock();
    job->found = found;
    // Set and notified under the lock: the job lives on the waiting thread's stack and may vanish
    // as soon as that thread can run on.
    job->done = true;
    job->wake.notify_one();
  }
}

bool MinimalServer::WaitForAnswer(Waiting& w) {
  std::unique_lock<std::mutex> hold(lock_);
  queue_.push_back(&w);
  w.wake.wait(hold, [&] { return w.answered || stopping_; });
  if (!w.answered) return false;
  // Taking the answer removes the request: only now is the next one ready
  // for the host, as in Tarvik's queue.
  queue_.pop_front();
  taken_ = false;
  return true;
}

bool MinimalServer::Ready() {
  std::lock_guard<std::mutex> hold(lock_);
  return !queue_.empty() && !taken_;
}

// Copies the front request but leaves it queued, so a second Take before the answer is collected
// returns the same one. Ready stays false from here until WaitForAnswer clears taken_.
bool MinimalServer::Take(MatchRequest& out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (queue_.empty()) return false;
  taken_ = true;
  out = queue_.front()->request;
  return true;
}

// The reply goes to the front of the queue; the address only fills the frame. False means that
// nothing waits or that the front already has its answer.
bool MinimalServer::Answer(uint8_t address, const char* text32) {
  std::lock_guard<std::mutex> hold(lock_);
  if (queue_.empty() || queue_.front()->answered) return false;
  Waiting* w = queue_.front();
  const std::string frame = DisplayFrame(address, text32);
  std::memcpy(w->frame, frame.data(), sizeof w->frame);
  w->answered = true;
  w->wake.notify_one();
  return true;
}

// The order matters. Sockets and waiters are woken first, so that blocked threads can leave; the
// acceptor is joined next, so that threads_ no longer grows while it is walked; the search threads
// end last, because a connection thread may still be waiting for its match.
void MinimalServer::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
    for (Waiting* w : queue_) w->wake.notify_one();
    queue_.clear();
  }
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  {
    std::lock_guard<std::mutex> hold(searchLock_);
    searchesEnd_ = true;
  }
  searchWork_.notify_all();
  for (std::thread& t : searchers_) t.join();
  searchers_.clear();
}

}  // namespace bench
