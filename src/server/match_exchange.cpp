#include "server/match_exchange.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "protocol/record_sizes.h"

namespace tarvik {

namespace {

using Clock = std::chrono::steady_clock;

// One identification. Shared by the connection thread and the worker, so
// that a worker still running when the wait ends never touches freed
// memory.
struct Context {
  uint8_t templateBlock[kTemplateBytes] = {};
  int32_t securityLevel = 0;
  Identification found;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
};

void Work(const std::shared_ptr<Context>& c) {
  // Without a loaded identification database (SDK handle 0) the template
  // cannot become an SDK record: -2, and the host decides. The database is
  // loaded through the SDK binding, so until it is bound every template
  // request takes this path.
  const int32_t result = -2;
  std::lock_guard<std::mutex> hold(c->lock);
  c->found.result = result;
  c->finished = true;
  c->done.notify_all();
}

}  // namespace

Identification IdentifyOnHost(const uint8_t* template404, int32_t securityLevel) {
  const auto started = Clock::now();
  auto context = std::make_shared<Context>();
  std::memcpy(context->templateBlock, template404, sizeof context->templateBlock);
  context->securityLevel = securityLevel;

  Identification result;
  try {
    std::thread worker([context] {
      try {
        Work(context);
      } catch (...) {
      }
    });
    std::unique_lock<std::mutex> hold(context->lock);
    const bool ended = context->done.wait_for(hold, std::chrono::milliseconds(kIdentificationWaitMs),
                                              [&] { return context->finished; });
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
