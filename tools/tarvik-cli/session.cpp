/*
 * Opens a serial or TCP link to a reader and runs request/reply exchanges over it, turning each
 * outcome into an exit code. Open must succeed before Exchange is called, and the destructor
 * closes whichever link was opened. Exchange decides on repeats and ExchangeOnce does one round:
 * send, poll BlockAvail until a reply or the deadline, then sort the result. Frames are read back
 * from the library's own send and receive buffers, so they must be used before the next request.
 */
#include "session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tarvik.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace cli {

namespace {

constexpr int32_t kConnectionIndex = 0;
constexpr int kBitsPerCharacter = 10;  // 8N1: start, eight data bits, stop

struct RequestReply {
  const char* name;
  int characters;
};

// Each TARVIK_REPLY row of the include becomes one name and length pair; TARVIK_MODE_CODE rows
// expand to nothing.
constexpr RequestReply kReplies[] = {
#define TARVIK_REPLY(name, code, characters, answer, mode) {#name, characters},
#define TARVIK_MODE_CODE(mode, code)
#include "request_replies.inc"
#undef TARVIK_REPLY
#undef TARVIK_MODE_CODE
};

}  // namespace

// A name missing from the table gets the default of Reply, 64 characters.
int ReplyCharacters(const char* requestExport) {
  for (const RequestReply& r : kReplies)
    if (std::strcmp(r.name, requestExport) == 0) return r.characters;
  return Reply{}.characters;
}

// Call it straight after the failed call, since a later system or library call may overwrite the
// value.
int32_t LastSystemError() {
#if defined(_WIN32)
  return static_cast<int32_t>(GetLastError());
#else
  return errno;
#endif
}

std::string ExitCodeTable() {
  return "Exit codes:\n"
         "  0  done\n"
         "  1  the command line was wrong (an unknown command or option, a missing argument, a value out of range)\n"
         "  2  the port or connection could not be opened, or the request did not go out\n"
         "  3  no reply within --timeout\n"
         "  4  the reply's checksum did not hold\n"
         "  5  the reader answered with an error reply\n"
         "  6  a reply that is no frame, or of an unknown code\n"
         "  7  the reader reported a non-zero status\n"
         "  8  a file could not be read or written\n";
}

std::string ErrorText(int32_t error) {
  // These two are Winsock numbers for failed name lookups, answered here on every platform because
  // strerror elsewhere has no words for them.
  if (error == 11001) return "host not found";
  if (error == 11002) return "the name server did not answer; try again";
#if defined(_WIN32)
  char text[256] = {};
  // IGNORE_INSERTS keeps placeholders such as %1 as text, since no arguments are passed. On
  // failure n is 0, which ends in the plain "system error".
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string words(text, n);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  return words.empty() ? "system error" : words;
#else
  return std::strerror(error);
#endif
}

Session::~Session() {
  if (serialOpen_) ClosePort();
  if (tcpOpen_) SocketClientDisconnect(kConnectionIndex);
}

int Session::Open() {
  using Clock = std::chrono::steady_clock;
  if (!options_.serial.empty()) {
    CommunicationSetType(0);
    // Where LastSystemError reads errno, this keeps an older error from being reported as the
    // reason when OpenPort sets none.
    errno = 0;
    if (OpenPort(options_.serial.c_str(), options_.baud) != 1) {
      const int32_t error = LastSystemError();
      if (error != 0)
        std::fprintf(stderr, "tarvik: cannot open serial port %s: %s (error %d)\n", options_.serial.c_str(),
                     ErrorText(error).c_str(), error);
      else
        std::fprintf(stderr, "tarvik: cannot open serial port %s\n", options_.serial.c_str());
      return kTransport;
    }
    serialOpen_ = true;
    return kOk;
  }
  const size_t colon = options_.tcp.rfind(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "tarvik: give --serial PORT or --tcp HOST:PORT\n");
    return kUsage;
  }
  const std::string host = options_.tcp.substr(0, colon);
  const int port = std::atoi(options_.tcp.c_str() + colon + 1);
  CommunicationSetType(1);
  if (SocketClientConnect(host.c_str(), port, kConnectionIndex) != 1) {
    std::fprintf(stderr, "tarvik: cannot connect to %s\n", options_.tcp.c_str());
    return kTransport;
  }
  // Set before the connection is confirmed, so that the destructor also disconnects an attempt
  // that fails or times out below.
  tcpOpen_ = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
  for (;;) {
    // The error first: the status query discards a failed connection.
    const int32_t error = GetLastErrorCode(kConnectionIndex);
    if (error == 0 && ClientConnectionStatus(kConnectionIndex) == 1) break;
    // A socket error ends the wait at once; without one, polling goes on each millisecond until
    // the deadline.
    if (error != 0 || Clock::now() > deadline) {
      if (error != 0)
        std::fprintf(stderr, "tarvik: cannot connect to %s: %s (socket error %d)\n", options_.tcp.c_str(),
                     ErrorText(error).c_str(), error);
      else
        std::fprintf(stderr, "tarvik: cannot connect to %s: no connection within %d ms\n", options_.tcp.c_str(),
                     options_.timeoutMs);
      return kTransport;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SetActiveClientConnection(kConnectionIndex);
  return kOk;
}

void Session::Trace(const char* direction, const char* frame) const {
  if (!options_.trace) return;
  const size_t n = std::strlen(frame);
  if (n <= 100)
    std::fprintf(stderr, "%s %s\n", direction, frame);
  else
    std::fprintf(stderr, "%s %.90s... (%zu characters)\n", direction, frame, n);
}

// Over TCP the wait is the plain time-out. On a serial line, 64 characters at 19200 baud add 64 *
// 10 * 1000 / 19200 = 33 ms, so 3000 becomes 3033. The product is taken in 64 bits because a long
// reply could overflow an int.
int Session::ReplyTimeoutMs(int characters) const {
  if (options_.serial.empty() || options_.baud <= 0) return options_.timeoutMs;
  return options_.timeoutMs + static_cast<int>(static_cast<int64_t>(characters) * kBitsPerCharacter * 1000 / options_.baud);
}

// With retries at 2, a repeatable request goes out at most three times, any other once. Only a
// missing, damaged or unreadable reply leads to a repeat; a failed send or an error reply returns
// at once.
int Session::Exchange(const char* what, const std::function<int32_t()>& request, const Reply& reply) {
  const int attempts = 1 + (reply.repeatable ? options_.retries : 0);
  for (int attempt = 1;; ++attempt) {
    const int rc = ExchangeOnce(what, request, reply, attempt == attempts);
    if (attempt == attempts || (rc != kNoReply && rc != kChecksum && rc != kBadFrame)) return rc;
    std::fprintf(stderr, "tarvik: %s: sent again (%d of %d)\n", what, attempt + 1, attempts);
  }
}

int Session::ExchangeOnce(const char* what, const std::function<int32_t()>& request, const Reply& reply, bool last) {
  using Clock = std::chrono::steady_clock;
  const int32_t sent = request();
  // Traced before the result is checked, so the frame shows even when sending failed.
  Trace(">>", GetTransBf());
  if (sent <= 0) {
    std::fprintf(stderr, "tarvik: %s: the request did not go out\n", what);
    return kTransport;
  }
  const int timeoutMs = ReplyTimeoutMs(reply.characters);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int32_t result = -3;
  // -3 means the reply is not complete yet. The deadline is checked only after such a result, so a
  // reply found by the last poll still counts. Progress receives the number of characters in the
  // buffer so far.
  while ((result = BlockAvail()) == -3) {
    if (reply.progress) reply.progress(std::strlen(GetRecvBf()));
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "tarvik: %s: no reply within %d ms\n", what, timeoutMs);
      return kNoReply;
    }
  }
  Trace("<<", GetRecvBf());
  // Runs on every failed attempt, before the silent return below. A code other than kOk replaces
  // the general message, but Exchange may still repeat the request if it is one of the repeatable
  // codes.
  if (result < 0 && explainFailure) {
    if (const int rc = explainFailure(result); rc != kOk) return rc;
  }
  // Returns without a message, as Exchange announces the repeat itself. -4 is left out because the
  // reader did answer, and asking again is not done for a refusal.
  if (result < 0 && result != -4 && !last) return result == -2 ? kChecksum : kBadFrame;  // sent again
  switch (result) {
    case -1:
      std::fprintf(stderr, "tarvik: %s: bad reply frame\n", what);
      return kBadFrame;
    case -2:
      std::fprintf(stderr, "tarvik: %s: checksum error (received %02X, computed %02X)\n", what,
                   static_cast<unsigned>(GetRcvCheck()), static_cast<unsigned>(GetCalcCheck()));
      return kChecksum;
    case -4: {
      // The error code is the reply's one payload byte: "{AAFF" EE "CC}".
      const std::string reply = GetRecvBf();
      // The brace and AAFF fill positions 0 to 4, so the code is at 5 and 6; a frame under 7
      // characters prints "?" instead.
      std::fprintf(stderr,
                   "tarvik: %s: the reader refused the request with an error reply, error code %s (the reader's "
                   "own code: see its documentation)\n",
                   what, reply.size() >= 7 ? reply.substr(5, 2).c_str() : "?");
      return kErrorReply;
    }
    default:
      return kOk;
  }
}

}  // namespace cli
