/*
 * Plays network readers over TCP on the loopback address, in both directions: TestReader listens
 * and takes the library's connection, while PushingReader connects to a server itself. Both keep
 * their sockets as intptr_t, with -1 for none, and convert them through AsSocket, so the header
 * needs no platform socket type. A TestReader has to Accept before bytes can flow; until then its
 * Write does nothing and its Read returns an empty string. The reads share one pattern: wait with
 * Readable for the time left, take what is there, and return whatever was gathered when the time
 * runs out or the peer closes.
 */
#include "support/test_reader.h"

#include <thread>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
static void CloseSocket(Socket s) { closesocket(s); }
static void StartSockets() {
  // A function-local static is initialised once, even when threads race to it, so WSAStartup runs
  // a single time however many readers a test creates.
  static bool started = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  (void)started;
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
constexpr Socket kNoSocket = -1;
static void CloseSocket(Socket s) { close(s); }
static void StartSockets() {}
#endif

namespace tarvik::test {

namespace {

Socket AsSocket(intptr_t s) { return static_cast<Socket>(s); }

// Also true for a pending connection on a listening socket and for a peer that has closed, since
// select() counts both as readable. The wait is split into seconds and microseconds: 1500 ms
// becomes 1 s and 500000 us.
bool Readable(Socket s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) > 0;
}

// Sets `port` only on success, so a caller that starts it at 0 still sees 0 after a failure.
Socket Listen(uint16_t& port) {
  StartSockets();
  Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return kNoSocket;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t length = sizeof a;
  // Binding to port 0 lets the system pick a free port, which is known only after bind;
  // getsockname reads it back into `a`.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    CloseSocket(s);
    return kNoSocket;
  }
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace

TestReader::TestReader() { listener_ = static_cast<intptr_t>(Listen(port_)); }

TestReader::~TestReader() {
  Hangup();
  if (AsSocket(listener_) != kNoSocket) CloseSocket(AsSocket(listener_));
}

bool TestReader::Accept(std::chrono::milliseconds within) {
  if (AsSocket(listener_) == kNoSocket || !Readable(AsSocket(listener_), static_cast<int>(within.count())))
    return false;
  const Socket c = accept(AsSocket(listener_), nullptr, nullptr);
  if (c == kNoSocket) return false;
  client_ = static_cast<intptr_t>(c);
  return true;
}

void TestReader::Write(const std::string& bytes) {
  if (AsSocket(client_) == kNoSocket) return;
  size_t done = 0;
  while (done < bytes.size()) {
    // send() may take only part of the data, so the loop goes on from where it stopped.
    const int n = send(AsSocket(client_), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string TestReader::Read(size_t expected, std::chrono::milliseconds within) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (got.size() < expected && AsSocket(client_) != kNoSocket) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Readable(AsSocket(client_), static_cast<int>(left.count()))) break;
    char buffer[4096];
    const int n = recv(AsSocket(client_), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

void TestReader::Hangup() {
  if (AsSocket(client_) != kNoSocket) CloseSocket(AsSocket(client_));
  // Forgetting the socket lets the destructor call Hangup again without closing it twice.
  client_ = static_cast<intptr_t>(kNoSocket);
}

// Takes a port from the system and closes the listener straight away, so that a connection attempt
// to it is refused.
uint16_t TestReader::UnusedPort() {
  uint16_t port = 0;
  const Socket s = Listen(port);
  if (s != kNoSocket) CloseSocket(s);
  return port;
}

}  // namespace tarvik::test

namespace tarvik::test {

PushingReader::PushingReader(uint16_t port) {
  StartSockets();
  const Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (s != kNoSocket && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socket_ = static_cast<intptr_t>(s);
  } else if (s != kNoSocket) {
    CloseSocket(s);
  }
}

PushingReader::~PushingReader() {
  if (AsSocket(socket_) != kNoSocket) CloseSocket(AsSocket(socket_));
}

// Tells only whether this side still holds its socket; a close by the server does not change it.
bool PushingReader::Connected() const { return AsSocket(socket_) != kNoSocket; }

void PushingReader::Write(const std::string& bytes) {
  if (Connected()) send(AsSocket(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
}

std::string PushingReader::Read(size_t expected, std::chrono::milliseconds within) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (got.size() < expected && Connected()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Readable(AsSocket(socket_), static_cast<int>(left.count()))) break;
    char buffer[4096];
    const int n = recv(AsSocket(socket_), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

void PushingReader::HangUp(Hangup how) {
  if (!Connected()) return;
  // A half close keeps the socket, so Read and ClosedByServer still work afterwards.
  if (how == Hangup::kSendingSide) {
#if defined(_WIN32)
    shutdown(AsSocket(socket_), SD_SEND);
#else
    shutdown(AsSocket(socket_), SHUT_WR);
#endif
    return;
  }
  if (how == Hangup::kReset) {
    // Lingering switched on with a time of zero makes the close discard unsent data and send a
    // reset instead of the normal end of stream.
    const linger now{1, 0};
    setsockopt(AsSocket(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
  }
  CloseSocket(AsSocket(socket_));
  socket_ = static_cast<intptr_t>(kNoSocket);
}

// Data that arrives first is read and thrown away, so a later Read will not see it. An orderly end
// (0) and a reset (-1) both count as closed.
bool PushingReader::ClosedByServer(std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (Connected()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Readable(AsSocket(socket_), static_cast<int>(left.count()))) return false;
    char buffer[256];
    if (recv(AsSocket(socket_), buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

}  // namespace tarvik::test
