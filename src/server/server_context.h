// What the listening server and its connection threads are given of the
// rest of the library, and no more: the protocol object that pushed frames
// are decoded into, the frame lock that serialises that decoding with the
// host's requests and getters, the queue that carries identification
// requests to the host, and the security level of host-side identification.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tarvik {

class cBioProtocol;
class cReplyFIFO;

struct ServerContext {
  cBioProtocol& protocol;
  std::mutex& frameLock;
  cReplyFIFO& queue;
  const std::atomic<int32_t>& txQuality;
};

}  // namespace tarvik
