// What the listening server and its connection threads are given of the
// rest of the library, and no more: the protocol object that pushed frames
// are decoded into, the frame lock that serialises that decoding with the
// host's requests and getters, the queue that carries identification
// requests to the host, the security level of host-side identification,
// the biometric service that identifies pushed templates (none: every
// template takes the no-database path), the pool its searches run on, and
// the server's stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tarvik {

class cBioProtocol;
class cMatchServer;
class cReplyFIFO;
class SearchPool;

// One run of the server, from a start to its stop. Searches keep their own
// share, so what their progress callback reads outlives the server.
struct ServerStop {
  std::atomic<bool> stopping{false};
  // How long a wait for a search goes on after the stop: a search that
  // heeds the stop ends well within it.
  std::atomic<int> graceMs{1000};
};

struct ServerContext {
  cBioProtocol& protocol;
  std::mutex& frameLock;
  cReplyFIFO& queue;
  const std::atomic<int32_t>& txQuality;
  std::shared_ptr<cMatchServer> match;
  SearchPool* searches = nullptr;
  std::shared_ptr<const ServerStop> stop;

  bool Stopping() const { return stop != nullptr && stop->stopping.load(); }
};

}  // namespace tarvik
