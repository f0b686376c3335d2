/*
 * Carries one request at a time to a reader over a serial port or TCP and turns what comes back
 * into an exit code. Exchange looks the request up in a table built from request_replies.inc and
 * repeats ExchangeOnce for reads; ExchangeOnce sends, polls BlockAvail until the expected code or
 * the deadline, and lets the request's take function fetch the data. link_ carries from one
 * exchange to the next whether an old reply may still arrive, and Settle drains the line when it
 * may. Open must succeed before Exchange, and the destructor closes what Open opened.
 */
#include "session.h"

#include <cerrno>
#include <cstdarg>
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

constexpr int kBitsPerCharacter = 10;  // 8N1: start, eight data bits, stop

}  // namespace

// A request export's row: the reply code that answers it (TARVIK_NO_ANSWER
// for a broadcast), the characters of its longest reply, and its mode flag.
struct RequestRow {
  const char* name;
  int answer;
  int characters;
  // An empty string when the request has no mode flag, which IsModeCode tests first.
  const char* mode;
};

namespace {

// The include is expanded twice, once for each kind of line: here the mode lines expand to
// nothing, and for kModeCodes the reply lines do.
constexpr RequestRow kRequests[] = {
#define TARVIK_REPLY(name, code, characters, answer, mode) {#name, answer, characters, mode},
#define TARVIK_MODE_CODE(mode, code)
#include "request_replies.inc"
#undef TARVIK_REPLY
#undef TARVIK_MODE_CODE
};

// The reply codes whose layout each mode flag chooses.
struct ModeCode {
  const char* mode;
  int code;
};

constexpr ModeCode kModeCodes[] = {
#define TARVIK_REPLY(name, code, characters, answer, mode)
#define TARVIK_MODE_CODE(mode, code) {mode, code},
#include "request_replies.inc"
#undef TARVIK_REPLY
#undef TARVIK_MODE_CODE
};

// Null when the name is not in the table; Exchange turns that into a usage error before anything
// is sent.
const RequestRow* Row(const char* name) {
  for (const RequestRow& r : kRequests)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// A late reply of this code may have consumed the request's mode flag.
bool IsModeCode(const char* mode, int32_t code) {
  if (*mode == '\0') return false;
  for (const ModeCode& m : kModeCodes)
    if (m.code == code && std::strcmp(m.mode, mode) == 0) return true;
  return false;
}

// Settle adds this reply's time to its limit, since it cannot know which reply is still arriving.
int LongestReply() {
  int longest = 0;
  for (const RequestRow& r : kRequests) longest = r.characters > longest ? r.characters : longest;
  return longest;
}

}  // namespace

// Read it directly after the call that failed, since a later library call may overwrite the value.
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
         "  6  a reply that is no frame, of an unknown code, or not the one asked for\n"
         "  7  the reader reported a non-zero status\n"
         "  8  a file could not be read or written\n";
}

std::string ErrorText(int32_t error) {
  // The two Winsock resolver codes are worded before the platform branch, so they read the same
  // everywhere.
  if (error == 11001) return "host not found";
  if (error == 11002) return "the name server did not answer; try again";
#if defined(_WIN32)
  char text[256] = {};
  // No insert arguments are passed, so the system must leave placeholders such as %1 in its text
  // alone.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  // A failed lookup gives n = 0 and so an empty string, reported as system error. Line ends and
  // full stops are cut because the words go inside a longer message.
  std::string words(text, n);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  return words.empty() ? "system error" : words;
#else
  return std::strerror(error);
#endif
}

Session::~Session() {
  if (serialOpen_) ClosePort();
  if (tcpOpen_) SocketClientDisconnect(options_.connection);
}

int Session::Open() {
  using Clock = std::chrono::steady_clock;
  if (!options_.serial.empty()) {
    CommunicationSetType(0);
    // Clears an old errno, so that a non-zero value after a failed open came from that call.
    errno = 0;
    if (OpenPort(options_.serial.c_str(), options_.baud) != 1) {
      const int32_t error = LastSystemError();
      if (error != 0)
        Say("cannot open serial port %s: %s (error %d)\n", options_.serial.c_str(),
                     ErrorText(error).c_str(), error);
      else
        Say("cannot open serial port %s\n", options_.serial.c_str());
      return kTransport;
    }
    serialOpen_ = true;
    return kOk;
  }
  // The last colon splits host from port: reader:5005 gives host reader and port 5005.
  const size_t colon = options_.tcp.rfind(':');
  if (colon == std::string::npos) {
    Say("give --serial PORT or --tcp HOST:PORT\n");
    return kUsage;
  }
  const std::string host = options_.tcp.substr(0, colon);
  const int port = std::atoi(options_.tcp.c_str() + colon + 1);
  CommunicationSetType(1);
  if (SocketClientConnect(host.c_str(), port, options_.connection) != 1) {
    Say("cannot connect to %s\n", options_.tcp.c_str());
    return kTransport;
  }
  // Set before the connection is complete, so the destructor also releases the slot when the wait
  // below fails.
  tcpOpen_ = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
  for (;;) {
    // The error first: the status query discards a failed connection.
    const int32_t error = GetLastErrorCode(options_.connection);
    if (error == 0 && ClientConnectionStatus(options_.connection) == 1) break;
    if (error != 0 || Clock::now() > deadline) {
      if (error != 0)
        Say("cannot connect to %s: %s (socket error %d)\n", options_.tcp.c_str(),
                     ErrorText(error).c_str(), error);
      else
        Say("cannot connect to %s: no connection within %d ms\n", options_.tcp.c_str(),
                     options_.timeoutMs);
      return kTransport;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SetActiveClientConnection(options_.connection);
  return kOk;
}

void Session::Say(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Kept for LastError without its line end, even when quiet; text longer than 511 characters is
  // cut.
  lastError_ = text;
  while (!lastError_.empty() && lastError_.back() == '\n') lastError_.pop_back();
  if (options_.quiet) return;
  std::fprintf(stderr, "%s: %s", options_.program.c_str(), text);
}

void Session::Trace(const char* direction, const char* frame, const char* note) const {
  if (!options_.trace) return;
  const size_t n = std::strlen(frame);
  if (n <= 100)
    std::fprintf(stderr, "%s %s", direction, frame);
  else
    std::fprintf(stderr, "%s %.90s... (%zu characters)", direction, frame, n);
  if (note != nullptr)
    std::fprintf(stderr, " (%s)\n", note);
  else
    std::fprintf(stderr, "\n");
}

// Only a serial line adds transmission time: 820 characters at 19200 baud take 820 * 10 * 1000 /
// 19200 = 427 ms, so a 3000 ms time-out becomes 3427. The product is formed in 64 bits so that it
// cannot overflow.
int Session::ReplyTimeoutMs(int characters) const {
  if (options_.serial.empty() || options_.baud <= 0) return options_.timeoutMs;
  return options_.timeoutMs + static_cast<int>(static_cast<int64_t>(characters) * kBitsPerCharacter * 1000 / options_.baud);
}

int Session::Settle(const char* what, const RequestRow* own, int32_t* caught) {
  using Clock = std::chrono::steady_clock;
  const auto quiet = std::chrono::milliseconds(options_.timeoutMs);
  // A line that never falls quiet is not waited on for ever; the longest
  // reply still gets the time to arrive whole.
  const int limitMs = 10 * options_.timeoutMs + ReplyTimeoutMs(LongestReply());
  const auto start = Clock::now();
  auto heard = start;
  // Characters already in the buffer are the baseline; only a change of length or a finished frame
  // restarts the quiet period.
  size_t length = std::strlen(GetRecvBf());
  while (Clock::now() - heard < quiet) {
    const int32_t result = BlockAvail();
    if (waiting) waiting();
    const size_t received = std::strlen(GetRecvBf());
    if (result != -3 && own != nullptr && TARVIK_ANSWERED(result, own->answer)) {
      // Nothing was asked since the request that gave up waiting: its
      // answer, however late, is its own.
      *caught = result;
      link_ = Link::kSettled;
      return kOk;
    }
    if (result >= 0) own = nullptr;  // another request's: no reply is certain any more
    if (result != -3 || received != length) {
      if (result != -3) Trace("<<", GetRecvBf(), "dropped: a late reply, while the link settles");
      heard = Clock::now();
      length = received;
    }
    if (Clock::now() - start > std::chrono::milliseconds(limitMs)) {
      Say("%s: not sent: the line did not fall quiet for %d ms within %d ms\n", what,
                   options_.timeoutMs, limitMs);
      // link_ stays as it was, so the next exchange tries to settle again.
      return kTransport;
    }
  }
  link_ = Link::kSettled;
  return kOk;
}

int Session::Exchange(const char* what, const Request& request) {
  const RequestRow* row = Row(request.name);
  if (row == nullptr) {
    Say("%s: %s is no request export\n", what, request.name);
    return kUsage;
  }
  // With two retries a read gets three attempts; a request not marked repeatable gets one,
  // whatever the option says.
  const int attempts = 1 + (request.repeatable ? options_.retries : 0);
  for (int attempt = 1;; ++attempt) {
    const int rc = ExchangeOnce(what, request, *row, attempt == attempts);
    // Only a missing, damaged or mismatched reply is worth another attempt: an error reply or a
    // transport failure returns at once.
    if (rc == kOk || attempt == attempts || (rc != kNoReply && rc != kChecksum && rc != kBadFrame)) return rc;
    Say("%s: sent again (%d of %d)\n", what, attempt + 1, attempts);
  }
}

int Session::ExchangeOnce(const char* what, const Request& request, const RequestRow& row, bool last) {
  using Clock = std::chrono::steady_clock;
  // Sessions in one process share the library's active connection, so each exchange selects its
  // own slot first.
  if (tcpOpen_) SetActiveClientConnection(options_.connection);
  // A reply still on its way would be taken for this one's or, through a
  // mode flag, spoil it.
  if (link_ == Link::kUnsettled || (link_ == Link::kOpened && request.onTime)) {
    if (const int rc = Settle(what); rc != kOk) return rc;
  }
  const int32_t sent = request.send();
  Trace(">>", GetTransBf());
  if (sent <= 0) {
    link_ = Link::kUnsettled;  // part of it may have gone out
    Say("%s: the request did not go out\n", what);
    return kTransport;
  }
  if (row.answer == TARVIK_NO_ANSWER) return kOk;  // a broadcast: no reader answers it
  const int timeoutMs = ReplyTimeoutMs(row.characters);
  // Fixed when the request goes out: neither partial data nor a passed-over reply extends it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool passedOver = false;
  for (;;) {
    int32_t result = BlockAvail();
    if (waiting) waiting();
    if (result == -3) {
      if (request.progress) request.progress(std::strlen(GetRecvBf()));
      if (Clock::now() <= deadline) continue;
      link_ = Link::kUnsettled;  // the reply may yet come
      // It may come while the link settles: with no other reply seen since
      // this request went out, it can be no other's.
      int32_t caught = -3;
      // After a passed-over reply a late answer could belong to either request, so settling to
      // catch it is not tried; link_ stays unsettled and the next exchange drains the line.
      if (passedOver || Settle(what, &row, &caught) != kOk || caught == -3) {
        Say("%s: no reply within %d ms\n", what, timeoutMs);
        return kNoReply;
      }
      result = caught;
      if (result == row.answer) Trace("<<", GetRecvBf(), "late, while the link settled: this request's own");
    } else if (result == row.answer) {
      Trace("<<", GetRecvBf());
    }
    if (result == row.answer) {
      // The code matched, but take tells whether the getter really wrote its outputs. If it did
      // not, the right reply may still be coming, hence the unsettled link.
      if (!request.take()) {
        link_ = Link::kUnsettled;
        Say(
                     "%s: the reply was not the one asked for: a reply of code %02X that handed out "
                     "nothing that answers this request\n",
                     what, static_cast<unsigned>(result));
        return kBadFrame;
      }
      // For a reply that leads to a delete, a matching code is not proof enough once an older
      // reply has turned up.
      if (passedOver && request.onTime) {
        Say("%s: a late reply of an earlier request came first, so this reply may be "
                     "late too: not taken\n", what);
        return kBadFrame;
      }
      return kOk;
    }
    if (result >= 0) {
      // The reply of a request whose host gave up waiting for it.
      Trace("<<", GetRecvBf(), "passed over: a late reply of an earlier request");
      // Stays set for this attempt, and the unsettled link makes the next exchange drain the line
      // even if this one succeeds.
      passedOver = true;
      link_ = Link::kUnsettled;
      if (IsModeCode(row.mode, result)) {
        Say(
                     "%s: a late reply of code %02X came first and may have taken this request's %s "
                     "mode, so its own reply could be read in the wrong layout: not taken\n",
                     what, static_cast<unsigned>(result), row.mode);
        return kBadFrame;
      }
      continue;
    }
    Trace("<<", GetRecvBf());
    // -4 is the reader's complete error reply, after which nothing more is due; a damaged frame
    // may be followed by more.
    if (result != -4) link_ = Link::kUnsettled;
    if (explainFailure) {
      if (const int rc = explainFailure(result); rc != kOk) return rc;
    }
    // No message here: Exchange reports the repeat, and the last attempt goes on to the full
    // wording.
    if (result != -4 && !last) return result == -2 ? kChecksum : kBadFrame;  // sent again
    switch (result) {
      case -1:
        Say("%s: bad reply frame\n", what);
        return kBadFrame;
      case -2:
        Say("%s: checksum error (received %02X, computed %02X)\n", what,
                     static_cast<unsigned>(GetRcvCheck()), static_cast<unsigned>(GetCalcCheck()));
        return kChecksum;
      default: {
        // The error code is the reply's one payload byte: "{AAFF" EE "CC}".
        const std::string reply = GetRecvBf();
        Say(
                     "%s: the reader refused the request with an error reply, error code %s (the reader's "
                     "own code: see its documentation)\n",
                     what, reply.size() >= 7 ? reply.substr(5, 2).c_str() : "?");
        return kErrorReply;
      }
    }
  }
}

}  // namespace cli
