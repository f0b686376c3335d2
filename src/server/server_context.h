// What the listening server and its connection threads are given of the
// rest of the library, and no more: the protocol object that pushed frames
// are decoded into, the frame lock that serialises that decoding with the
// host's requests and getters, the queue that carries identification
// requests to the host, the security level of host-side identification, and
// the biometric service that identifies pushed templates (none: every
// template takes the no-database path).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tarvik {

class cBioProtocol;
class cMatchServer;
class cReplyFIFO;

struct ServerContext {
  cBioProtocol& protocol;
  std::mutex& frameLock;
  cReplyFIFO& queue;
  const std::atomic<int32_t>& txQuality;
  cMatchServer* match = nullptr;
  // Raised by the server as it stops: a running search gives up.
  const std::atomic<bool>* stopping = nullptr;
};

}  // namespace tarvik
