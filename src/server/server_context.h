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
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace tarvik {

class cBioProtocol;
class cMatchServer;
class cReplyFIFO;
class SearchPool;

// What waits for a search and must see a stop at once.
class StopWaiter {
 public:
  virtual ~StopWaiter() = default;
  virtual void Wake() = 0;
};

// One run of the server, from a start to its stop. Searches keep their own
// share, so what their progress callback reads outlives the server.
struct ServerStop {
  std::atomic<bool> stopping{false};
  // Raises the stop and wakes every waiter that is enrolled.
  void Raise() {
    std::lock_guard<std::mutex> hold(waitersLock);
    stopping = true;
    for (StopWaiter* w : waiters) w->Wake();
  }
  // A waiter enrols before it first looks at the stop, and leaves before
  // it goes; Raise wakes it under its own lock, never the other way round.
  void Enrol(StopWaiter* w) const {
    std::lock_guard<std::mutex> hold(waitersLock);
    waiters.insert(w);
  }
  void Leave(StopWaiter* w) const {
    std::lock_guard<std::mutex> hold(waitersLock);
    waiters.erase(w);
  }
  mutable std::mutex waitersLock;
  mutable std::set<StopWaiter*> waiters;
};

// The server's times: settings of its context, so that a test can shorten
// them; the library runs with these.
struct ServerTimes {
  // A reader's wait for a host-side search, from its request's arrival,
  // and the search's own budget within it.
  std::chrono::milliseconds identificationWait{3700};
  std::chrono::milliseconds searchBudget{3500};
  // How long a quiet reader keeps its connection, and a reader that has
  // closed its sending side its request.
  std::chrono::milliseconds readerIdle{5000};
  // How long a stop waits for the searches under way: one that heeds the
  // stop ends well within it.
  std::chrono::milliseconds stopGrace{1000};
};

struct ServerContext {
  cBioProtocol& protocol;
  std::mutex& frameLock;
  cReplyFIFO& queue;
  const std::atomic<int32_t>& txQuality;
  std::shared_ptr<cMatchServer> match;
  SearchPool* searches = nullptr;
  std::shared_ptr<const ServerStop> stop;
  ServerTimes times;

  bool Stopping() const { return stop != nullptr && stop->stopping.load(); }
};

}  // namespace tarvik
