#include "server/match_exchange.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "biometrics/cMatchServer.h"
#include "platform/tcp_server.h"
#include "protocol/record_sizes.h"

namespace tarvik {

namespace {

using Clock = std::chrono::steady_clock;
// After a stop, how long the wait gives a search to notice it.
constexpr auto kStopGrace = std::chrono::milliseconds(1000);

}  // namespace

// One identification. Shared by the connection thread and the worker, so
// that a worker still running when the wait ends never touches freed
// memory.
struct SearchWorker::Job {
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

namespace {

using Context = SearchWorker::Job;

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

// The worker's thread and what it shares with the connection: the next
// job, whether one runs, whether to end.
struct SearchWorker::Thread {
  std::mutex lock;
  std::condition_variable wake;
  std::shared_ptr<Job> next;
  bool busy = false;
  bool quit = false;
  bool left = false;  // the loop has returned: nothing of ours is used any more
  std::condition_variable gone;
  std::thread thread;

  static void Loop(const std::shared_ptr<Thread>& self) {
    std::unique_lock<std::mutex> hold(self->lock);
    RunJobs(self, hold);
    self->left = true;
    self->gone.notify_all();
  }

  static void RunJobs(const std::shared_ptr<Thread>& self, std::unique_lock<std::mutex>& hold) {
    for (;;) {
      self->wake.wait(hold, [&] { return self->quit || self->next != nullptr; });
      if (self->next == nullptr) return;  // told to end, nothing left
      std::shared_ptr<Job> job = std::move(self->next);
      self->busy = true;
      hold.unlock();
      try {
        Work(job);
      } catch (...) {
      }
      job.reset();
      hold.lock();
      self->busy = false;
      if (self->quit) return;
    }
  }
};

SearchWorker::~SearchWorker() { Retire(); }

// Ends the thread: joined when idle, let go when a search still runs (it
// ends with its search and frees what it shares).
void SearchWorker::Retire() {
  if (!thread_) return;
  bool idle = false;
  {
    std::unique_lock<std::mutex> hold(thread_->lock);
    thread_->quit = true;
    idle = !thread_->busy && thread_->next == nullptr;
    thread_->wake.notify_all();
    // Windows: a thread cannot end while the loader lock is held, and an
    // unloading library holds it, so only its leaving is waited for.
    if (idle && !platform::CanJoinThreadsWhileUnloading())
      thread_->gone.wait(hold, [&] { return thread_->left; });
  }
  try {
    if (idle && platform::CanJoinThreadsWhileUnloading()) thread_->thread.join();
    else thread_->thread.detach();
  } catch (const std::system_error&) {
  }
  thread_.reset();
}

bool SearchWorker::Start(std::shared_ptr<Job> job) {
  if (thread_) {
    std::lock_guard<std::mutex> hold(thread_->lock);
    if (!thread_->busy && thread_->next == nullptr) {
      thread_->next = std::move(job);
      thread_->wake.notify_all();
      return true;
    }
  }
  Retire();  // still busy with a search that outlived its wait
  auto fresh = std::make_shared<Thread>();
  fresh->next = std::move(job);
  try {
    fresh->thread = std::thread([fresh] { Thread::Loop(fresh); });
  } catch (const std::system_error&) {
    return false;
  }
  thread_ = std::move(fresh);
  return true;
}

Identification IdentifyOnHost(const ServerContext& server, const uint8_t* template404, int32_t securityLevel,
                              SearchWorker& worker) {
  const auto started = Clock::now();
  auto context = std::make_shared<Context>();
  std::memcpy(context->templateBlock, template404, sizeof context->templateBlock);
  context->securityLevel = static_cast<uint32_t>(securityLevel);
  context->match = server.match;
  context->stopping = server.stopping;
  context->start = started;

  Identification result;
  if (!worker.Start(context)) {
    result.result = -2;  // no thread: nothing could be searched
  } else {
    std::unique_lock<std::mutex> hold(context->lock);
    const auto deadline = started + std::chrono::milliseconds(kIdentificationWaitMs);
    // The wait ends at the deadline, or a grace after the server stops.
    while (!context->finished) {
      const auto until = context->Stopping() ? std::min(deadline, Clock::now() + kStopGrace) : deadline;
      if (context->done.wait_until(hold, std::min(until, Clock::now() + std::chrono::milliseconds(50))) ==
              std::cv_status::timeout &&
          Clock::now() >= until)
        break;
    }
    result = context->finished ? context->found : Identification{1, 0, 0, 0, 0};
  }
  if (result.result != 0) result.userCode = result.fingerId = result.sampleNumber = 0;
  result.milliseconds =
      static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return result;
}

}  // namespace tarvik
