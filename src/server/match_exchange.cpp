#include "server/match_exchange.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "biometrics/cMatchServer.h"
#include "protocol/record_sizes.h"

namespace tarvik {

namespace {

using Clock = std::chrono::steady_clock;
// After a stop, how long the wait gives a search to notice it.
constexpr auto kStopGrace = std::chrono::milliseconds(1000);

// One identification. Shared by the connection thread and the worker, so
// that a worker still running when the wait ends never touches freed
// memory.
struct Context {
  uint8_t templateBlock[kTemplateBytes] = {};
  uint32_t securityLevel = 0;
  cMatchServer* match = nullptr;
  const std::atomic<bool>* stopping = nullptr;
  Clock::time_point start;
  Identification found;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;

  bool Stopping() const { return stopping != nullptr && stopping->load(); }
};

void Work(const std::shared_ptr<Context>& c) {
  Match m;
  if (c->match != nullptr) {
    // The SDK asks before each comparison: go on within the budget, stop
    // after it or when the server stops.
    m = c->match->Identify(c->templateBlock, c->securityLevel, [c] {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c->start).count();
      return elapsed <= kSearchBudgetMs && !c->Stopping();
    });
  }
  std::lock_guard<std::mutex> hold(c->lock);
  c->found.result = m.result;
  c->found.userCode = m.userCode;
  c->found.fingerId = m.fingerId;
  c->found.sampleNumber = m.sampleNumber;
  c->finished = true;
  c->done.notify_all();
}

}  // namespace

Identification IdentifyOnHost(const ServerContext& server, const uint8_t* template404, int32_t securityLevel) {
  const auto started = Clock::now();
  auto context = std::make_shared<Context>();
  std::memcpy(context->templateBlock, template404, sizeof context->templateBlock);
  context->securityLevel = static_cast<uint32_t>(securityLevel);
  context->match = server.match;
  context->stopping = server.stopping;
  context->start = started;

  Identification result;
  try {
    std::thread worker([context] {
      try {
        Work(context);
      } catch (...) {
      }
    });
    std::unique_lock<std::mutex> hold(context->lock);
    const auto deadline = started + std::chrono::milliseconds(kIdentificationWaitMs);
    // The wait ends at the deadline, or a grace after the server stops.
    bool ended = false;
    while (!(ended = context->finished)) {
      const auto until = context->Stopping() ? std::min(deadline, Clock::now() + kStopGrace) : deadline;
      if (context->done.wait_until(hold, std::min(until, Clock::now() + std::chrono::milliseconds(50))) ==
              std::cv_status::timeout &&
          Clock::now() >= until)
        break;
    }
    ended = context->finished;
    result = ended ? context->found : Identification{1, 0, 0, 0, 0};
    hold.unlock();
    if (ended) worker.join();
    else worker.detach();  // it holds its own share of the context
  } catch (const std::system_error&) {
    result.result = -2;  // no thread: nothing could be searched
  }
  if (result.result != 0) result.userCode = result.fingerId = result.sampleNumber = 0;
  result.milliseconds =
      static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return result;
}

}  // namespace tarvik
