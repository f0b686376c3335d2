/*
 * Plays the far end of a serial line, so that a test can exchange bytes with code that opens the
 * near end by name. The constructor sets available_ last, once both ends are known, and otherwise
 * leaves the reason in why_; the destructor closes the held end only in the first case. Write and
 * Read use that end, peer_, without looking at available_, so a test has to check Available()
 * before calling them.
 */
#include "support/test_line.h"

#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#endif

namespace tarvik::test {

#if defined(_WIN32)

TestLine::TestLine() {
  const char* port = std::getenv("TARVIK_TEST_SERIAL_PORT");
  const char* peer = std::getenv("TARVIK_TEST_SERIAL_PEER");
  if (port == nullptr || peer == nullptr) {
    why_ = "no COM port pair (run under scripts/wine-run.sh)";
    return;
  }
  const std::string path = std::string("\\\\.\\") + peer;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why_ = "cannot open " + std::string(peer);
    return;
  }
  // With the interval at MAXDWORD and the total read timeouts left at zero, ReadFile returns even
  // when nothing has arrived. Read depends on this to keep its own deadline.
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;  // return at once with what is there
  SetCommTimeouts(h, &t);
  // Drop what an earlier test may have left on the line.
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  peer_ = reinterpret_cast<intptr_t>(h);
  libraryPort_ = port;
  available_ = true;
}

TestLine::~TestLine() {
  if (available_) CloseHandle(reinterpret_cast<HANDLE>(peer_));
}

void TestLine::Write(const std::string& bytes) {
  DWORD written = 0;
  WriteFile(reinterpret_cast<HANDLE>(peer_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string TestLine::Read(size_t expected, std::chrono::milliseconds within) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
    char buffer[4096];
    DWORD n = 0;
    // A chunk may bring more than was asked for, so the result can be longer than `expected`.
    if (ReadFile(reinterpret_cast<HANDLE>(peer_), buffer, sizeof buffer, &n, nullptr) && n > 0)
      got.append(buffer, n);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

#else

TestLine::TestLine() {
  int master = -1, slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    why_ = "openpty failed";
    return;
  }
  // The library opens the pty by name; the test keeps only the master.
  close(slave);
  // Non-blocking, so that a full pty buffer makes write() fail at once and Write can limit its
  // wait with poll().
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  peer_ = master;
  libraryPort_ = name;
  available_ = true;
}

TestLine::~TestLine() {
  if (available_) close(static_cast<int>(peer_));
}

void TestLine::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(static_cast<int>(peer_), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd p{static_cast<int>(peer_), POLLOUT, 0};
      // Gives up after one second without room; the bytes not yet written are dropped without a
      // report.
      if (poll(&p, 1, 1000) <= 0) return;
    }
  }
}

std::string TestLine::Read(size_t expected, std::chrono::milliseconds within) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (got.size() < expected) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{static_cast<int>(peer_), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(static_cast<int>(peer_), buffer, sizeof buffer);
    // While nobody has the pty open, poll() can report a hangup at once without POLLIN. The sleep
    // keeps the loop from spinning until the library opens it.
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    else if (!(p.revents & POLLIN)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

#endif

}  // namespace tarvik::test
