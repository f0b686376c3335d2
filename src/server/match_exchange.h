// The host-side identification of a template sent by a connected reader:
// a short-lived identification context, a worker that searches the
// database in use under the root's SDK instance within a budget of 3500 ms,
// and a wait of at most 3700 ms for it, both on a monotonic clock. A
// stopping server ends the search and the wait.
#pragma once

#include <cstdint>
#include <memory>

#include "server/server_context.h"

namespace tarvik {

struct Identification {
  int32_t result = 0;       // 0 found; -2 no database or no SDK record; 1 still searching; else the SDK's
  int32_t userCode = 0;
  int32_t fingerId = 0;
  int32_t sampleNumber = 0;
  int32_t milliseconds = 0;  // what the identification took
};

constexpr int kIdentificationWaitMs = 3700;
constexpr int kSearchBudgetMs = 3500;

// The thread that runs one connection's searches, one after the other, so
// that an identification does not pay for starting and ending a thread.
// A search that outlives its wait keeps the thread; the next identification
// then gets a thread of its own. Stop, on the connection's own thread,
// ends an idle thread (joined where the platform lets a library being
// unloaded wait for its threads; elsewhere waited for until it has left
// the worker's objects) and lets a busy one finish on its own: it holds its
// own share of what it works on.
class SearchWorker {
 public:
  SearchWorker() = default;
  ~SearchWorker();
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  struct Job;
  // Starts `job` on the worker's thread (starting the thread first when
  // there is none, or when it is still busy); false when no thread could be
  // had.
  bool Start(std::shared_ptr<Job> job);
  void Stop() { Retire(); }

 private:
  struct Thread;
  void Retire();
  std::shared_ptr<Thread> thread_;
};

Identification IdentifyOnHost(const ServerContext& context, const uint8_t* template404, int32_t securityLevel,
                              SearchWorker& worker);

}  // namespace tarvik
