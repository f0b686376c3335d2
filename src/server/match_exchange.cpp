#include "server/match_exchange.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "biometrics/cMatchServer.h"
#include "protocol/record_sizes.h"
#include "server/search_pool.h"

namespace tarvik {

namespace {

using Clock = std::chrono::steady_clock;
// A task that has waited for a thread this long is a saturated pool's:
// it is searched only if a search of the recent length can end in time.
constexpr auto kQueuedLong = std::chrono::milliseconds(50);

// How long searches have been taking lately (a running mean of the last
// few, in milliseconds), for the pool's choice under load.
std::atomic<int64_t> gRecentSearchMs{0};

void NoteSearchTook(Clock::duration took) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  const int64_t before = gRecentSearchMs.load();
  gRecentSearchMs.store(before == 0 ? ms : (3 * before + ms) / 4);
}

// One identification, shared by the connection thread that waits for it
// and the pool thread that runs it, so that a search outliving its wait
// never touches freed memory; it also keeps the biometric service (and
// with it the SDK) and the server's stop alive while it runs.
class Search final : public PoolTask, public StopWaiter {
 public:
  Search(const ServerContext& server, const uint8_t* template404, uint32_t securityLevel, Clock::time_point start)
      : match_(server.match), stop_(server.stop), securityLevel_(securityLevel), start_(start),
        deadline_(start + server.times.identificationWait), budget_(server.times.searchBudget),
        grace_(server.times.stopGrace) {
    std::memcpy(template_, template404, sizeof template_);
  }

  bool Claim() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (stage_ != Stage::kQueued || Expired()) {
      stage_ = Stage::kAbandoned;
      return false;
    }
    // Under load the oldest tasks are the least likely to be answered in
    // time: one that a search of the recent length cannot finish before
    // its wait ends goes to the host as not found at once, and the thread
    // takes a task it can still answer.
    const auto now = Clock::now();
    if (now - start_ > kQueuedLong && now + std::chrono::milliseconds(gRecentSearchMs.load()) > deadline_) {
      found_ = NotIdentified();
      stage_ = Stage::kFinished;
      done_.notify_all();
      return false;
    }
    stage_ = Stage::kRunning;
    return true;
  }

  bool Expired() const override { return Clock::now() >= deadline_ || Stopping(); }

  void Run() override {
    const auto began = Clock::now();
    Match m;
    if (match_ != nullptr) {
      // The SDK asks before each comparison: go on within the budget, stop
      // after it or when the server stops.
      m = match_->Identify(template_, securityLevel_, [this] {
        return Clock::now() - start_ <= budget_ && !Stopping();
      });
    }
    NoteSearchTook(Clock::now() - began);
    std::lock_guard<std::mutex> hold(lock_);
    static_cast<Match&>(found_) = m;
    stage_ = Stage::kFinished;
    done_.notify_all();
  }

  // Waits until the search has finished, the wait has ended, or the grace
  // after a stop has run out; a search not started by then never starts.
  // A stop wakes the wait at once.
  Identification Await() {
    if (stop_ != nullptr) stop_->Enrol(this);
    std::unique_lock<std::mutex> hold(lock_);
    Clock::time_point until = deadline_;
    bool stopSeen = false;
    while (stage_ != Stage::kFinished) {
      if (!stopSeen && Stopping()) {
        stopSeen = true;  // the grace counts from the first sight of the stop
        until = std::min(until, Clock::now() + grace_);
      }
      if (Clock::now() >= until) break;
      done_.wait_until(hold, until);
    }
    Identification result = NotIdentified();
    if (stage_ == Stage::kFinished) result = found_;
    else if (stage_ == Stage::kQueued) stage_ = Stage::kAbandoned;
    hold.unlock();
    if (stop_ != nullptr) stop_->Leave(this);
    return result;
  }

  void Wake() override {
    std::lock_guard<std::mutex> hold(lock_);
    done_.notify_all();
  }

 private:
  enum class Stage { kQueued, kRunning, kFinished, kAbandoned };
  bool Stopping() const { return stop_ != nullptr && stop_->stopping.load(); }

  std::shared_ptr<cMatchServer> match_;
  std::shared_ptr<const ServerStop> stop_;
  uint8_t template_[kTemplateBytes] = {};
  const uint32_t securityLevel_;
  const Clock::time_point start_, deadline_;
  const Clock::duration budget_, grace_;
  std::mutex lock_;
  std::condition_variable done_;
  Stage stage_ = Stage::kQueued;
  Identification found_;
};

}  // namespace

Identification IdentifyOnHost(const ServerContext& server, const uint8_t* template404, int32_t securityLevel) {
  const auto started = Clock::now();
  // No thread to be had, or a stop: not found, as when the wait ends.
  Identification result = NotIdentified();
  if (!server.Stopping() && server.searches != nullptr) {
    try {
      auto search = std::make_shared<Search>(server, template404, static_cast<uint32_t>(securityLevel), started);
      if (server.searches->Submit(search)) result = search->Await();
    } catch (const std::bad_alloc&) {
    }
  }
  if (result.result != 0) result.userCode = result.fingerId = result.sampleNumber = 0;
  result.milliseconds =
      static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return result;
}

}  // namespace tarvik
