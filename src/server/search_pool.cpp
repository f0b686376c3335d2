#include "server/search_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

#include "platform/threads.h"

namespace tarvik {

namespace {

size_t BoundFromEnvironment() {
  const char* text = std::getenv("TARVIK_SEARCH_THREADS");
  if (text == nullptr) return SearchPool::kDefaultBound;
  const long n = std::strtol(text, nullptr, 10);
  return n >= 1 && n <= 1024 ? static_cast<size_t>(n) : SearchPool::kDefaultBound;
}

}  // namespace

struct SearchPool::State {
  explicit State(size_t b) : bound(b) {}
  const size_t bound;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::shared_ptr<PoolTask>> pending;
  size_t threads = 0;  // alive, starting included
  size_t idle = 0;     // waiting for a task
  bool closing = false;
  bool abandoned = false;  // the process ends: threads never return to us
};

SearchPool::SearchPool() : SearchPool(BoundFromEnvironment()) {}

SearchPool::SearchPool(size_t bound) : state_(std::make_shared<State>(bound)) {}

SearchPool::~SearchPool() {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->closing = true;
  state_->pending.clear();
  // Threads still alive here hold the library, so this is the process's
  // exit: they must not come back into code that is going away.
  if (state_->threads > 0 && platform::ProcessExiting()) state_->abandoned = true;
  state_->wake.notify_all();
}

size_t SearchPool::Bound() const { return state_->bound; }

size_t SearchPool::Threads() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->threads;
}

bool SearchPool::Submit(std::shared_ptr<PoolTask> task) {
  State& st = *state_;
  {
    std::lock_guard<std::mutex> hold(st.lock);
    if (st.closing) return false;
    st.pending.push_back(std::move(task));
    if (st.idle >= st.pending.size()) {
      st.wake.notify_one();
      return true;
    }
    if (st.threads >= st.bound) return true;  // waits its turn
    ++st.threads;
  }
  // Started outside the lock: starting a thread may wait for the system's
  // loader lock.
  auto* share = new (std::nothrow) std::shared_ptr<State>(state_);
  if (share != nullptr && platform::StartPinnedThread(&SearchPool::Loop, share)) return true;
  delete share;
  std::lock_guard<std::mutex> hold(st.lock);
  --st.threads;
  st.wake.notify_all();
  // A thread exists to take it later; else the task is not run.
  return st.threads > 0;
}

void SearchPool::Loop(void* raw) {
  std::shared_ptr<State> state = std::move(*static_cast<std::shared_ptr<State>*>(raw));
  delete static_cast<std::shared_ptr<State>*>(raw);
  State& st = *state;
  std::unique_lock<std::mutex> hold(st.lock);
  for (;;) {
    if (st.abandoned) {
      // The process is ending: stay out of the library's code until it does.
      st.wake.wait(hold, [] { return false; });
    }
    if (!st.pending.empty()) {
      std::shared_ptr<PoolTask> task = std::move(st.pending.front());
      st.pending.pop_front();
      hold.unlock();
      try {
        if (task->Claim()) task->Run();
      } catch (...) {
        // nothing thrown here may end the host's process
      }
      task.reset();
      hold.lock();
      continue;
    }
    if (st.closing) break;
    ++st.idle;
    const bool woken = st.wake.wait_for(hold, std::chrono::milliseconds(kIdleMs),
                                        [&] { return !st.pending.empty() || st.closing || st.abandoned; });
    --st.idle;
    if (!woken) break;
  }
  --st.threads;
  hold.unlock();
  state.reset();
}

}  // namespace tarvik
