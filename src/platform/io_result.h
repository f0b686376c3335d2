// The one result of a read or write at the platform seam. The layers above
// turn it into their own counts; only the interface layer speaks in the
// exports' 1/0/-N.
#pragma once

#include <cstdint>

namespace tarvik::platform {

// The serial line's character time-out: a read that has bytes returns once
// the line has been quiet this long.
constexpr int kSerialCharacterTimeoutMs = 2;

// How long one read of the reply path waits when nothing has arrived, on
// the serial line and a TCP client connection alike: the serial line's
// character time-out, so that a host's own loop (a count of tries, a sleep
// between calls, a timer) keeps its pace, and a loop without a sleep
// sleeps in the system instead of spinning. A read returns as soon as
// bytes arrive.
constexpr int kReplyWaitMs = kSerialCharacterTimeoutMs;
// Once a reply has begun to arrive, one call goes on reading until it is
// complete, up to this long in all: a long reply costs no wake-up per
// character time-out.
constexpr int kReplyCallCapMs = 16;

enum class Io {
  kOk,          // count bytes moved (for a write, possibly fewer than asked)
  kNothingYet,  // nothing within the wait; try again later
  kPeerClosed,  // the other end closed the connection
  kWoken,       // the wait was ended by the owner's wake signal
  kError,       // failed; error holds the system's number
};

struct IoResult {
  Io status = Io::kNothingYet;
  int32_t count = 0;
  int32_t error = 0;

  static IoResult Ok(int32_t n) { return {Io::kOk, n, 0}; }
  static IoResult NothingYet() { return {Io::kNothingYet, 0, 0}; }
  static IoResult PeerClosed() { return {Io::kPeerClosed, 0, 0}; }
  static IoResult Woken() { return {Io::kWoken, 0, 0}; }
  static IoResult Failed(int32_t error, int32_t moved = 0) { return {Io::kError, moved, error}; }
  bool ok() const { return status == Io::kOk; }
};

}  // namespace tarvik::platform
