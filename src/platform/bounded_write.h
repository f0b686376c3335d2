// The write of the serial line and of a TCP connection: it keeps handing
// the device what is left until all of it went out or the bound ran out,
// about 5 ms a byte plus 5 ms, so a stalled reader cannot hold the host.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/io_result.h"

namespace tarvik::platform {

// tryWrite(offset, count): one non-blocking write of count bytes from
// offset on; kOk with the bytes taken, kNothingYet when there is no room,
// kError. waitForRoom(ms): waits at most ms for room; kError when the
// device reports a failure while waiting, anything else to try again.
template <typename TryWrite, typename WaitForRoom>
IoResult WriteWithinBound(int32_t count, TryWrite tryWrite, WaitForRoom waitForRoom) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(5LL * count + 5);
  int32_t written = 0;
  while (written < count) {
    const IoResult r = tryWrite(written, count - written);
    if (r.status == Io::kOk && r.count > 0) {
      written += r.count;
      continue;
    }
    if (r.status == Io::kError) return IoResult::Failed(r.error, written);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const IoResult waited = waitForRoom(static_cast<int>(left));
    if (waited.status == Io::kError) return IoResult::Failed(waited.error, written);
  }
  return IoResult::Ok(written);
}

}  // namespace tarvik::platform
