#include "server/search_pool.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <list>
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

struct SearchPool::Worker {
  std::shared_ptr<State> state;  // the thread's own share of what it uses
  platform::Thread thread;
  bool started = false;  // under State::lock: `thread` holds it
  bool done = false;     // under State::lock: out of Loop
  bool letGo = false;    // under State::lock: detached by a shutdown; it frees itself
};

struct SearchPool::State {
  std::mutex lock;
  std::condition_variable wake;   // a task, or the shutdown
  std::condition_variable ended;  // a worker is done
  std::deque<std::shared_ptr<PoolTask>> pending;
  std::list<Worker> workers;
  size_t idle = 0;  // waiting for a task
  bool closing = false;

  size_t Alive() const {
    size_t n = 0;
    for (const Worker& w : workers) n += w.done ? 0 : 1;
    return n;
  }
  void Erase(const Worker* w) {
    for (auto it = workers.begin(); it != workers.end(); ++it)
      if (&*it == w) {
        workers.erase(it);
        return;
      }
  }
  // Moves the workers that have ended, and whose thread is held, to `out`.
  void TakeEnded(std::list<Worker>& out) {
    for (auto it = workers.begin(); it != workers.end();) {
      auto next = std::next(it);
      if (it->done && it->started) out.splice(out.end(), workers, it);
      it = next;
    }
  }
};

SearchPool::SearchPool() : SearchPool(BoundFromEnvironment()) {}

SearchPool::SearchPool(size_t bound) : bound_(bound), state_(std::make_shared<State>()) {}

SearchPool::~SearchPool() {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->closing = true;
  state_->pending.clear();
  state_->wake.notify_all();
}

size_t SearchPool::Bound() const { return bound_; }

size_t SearchPool::Threads() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->Alive();
}

bool SearchPool::Submit(std::shared_ptr<PoolTask> task) {
  State& st = *state_;
  std::list<Worker> ended;
  Worker* worker = nullptr;
  {
    std::lock_guard<std::mutex> hold(st.lock);
    if (st.closing) return false;
    st.TakeEnded(ended);
    // Every request waits as long, so tasks queue in the order their waits
    // end: those nobody waits for any more are at the front. A sweep of the
    // whole queue would make each submit slower as the queue grows.
    while (!st.pending.empty() && st.pending.front()->Expired()) st.pending.pop_front();
    st.pending.push_back(std::move(task));
    if (st.idle >= st.pending.size()) {
      st.wake.notify_one();
    } else if (st.Alive() < bound_) {
      try {
        st.workers.emplace_back();
      } catch (const std::bad_alloc&) {
        return st.Alive() > 0 || (st.pending.pop_back(), false);
      }
      worker = &st.workers.back();
      worker->state = state_;
    }
  }
  for (Worker& w : ended) w.thread.Join();  // out of Loop already: a moment at most
  if (worker == nullptr) return true;       // an idle thread takes it, or it waits its turn
  // Started outside the lock: starting a thread may wait for the system.
  const bool started = worker->thread.Start(&SearchPool::Loop, worker);
  std::lock_guard<std::mutex> hold(st.lock);
  if (started) {
    worker->started = true;
    return true;
  }
  worker->state.reset();
  st.Erase(worker);
  if (st.Alive() > 0) return true;  // a thread takes it later
  st.pending.pop_back();
  return false;
}

bool SearchPool::Shutdown(std::chrono::steady_clock::time_point until) {
  State& st = *state_;
  std::list<Worker> ended;
  bool all = false;
  {
    std::unique_lock<std::mutex> hold(st.lock);
    st.closing = true;
    st.pending.clear();
    st.wake.notify_all();
    all = st.ended.wait_until(hold, until, [&] { return st.Alive() == 0; });
    // No Submit is under way (the connections have ended), so every
    // worker's thread is held: the ended are joined, the others let go.
    st.TakeEnded(ended);
    for (Worker& w : st.workers) {
      w.letGo = true;
      w.thread.Detach();
    }
  }
  for (Worker& w : ended) w.thread.Join();
  state_ = std::make_shared<State>();
  return all;
}

void SearchPool::Loop(void* raw) {
  Worker& self = *static_cast<Worker*>(raw);
  State& st = *self.state;
  std::unique_lock<std::mutex> hold(st.lock);
  for (;;) {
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
                                        [&] { return !st.pending.empty() || st.closing; });
    --st.idle;
    if (!woken) break;
  }
  // The state outlives this function's last touch of it.
  std::shared_ptr<State> keep = self.state;
  self.done = true;
  if (self.letGo) st.Erase(&self);  // nobody joins a worker let go: it leaves the list itself
  st.ended.notify_all();
  hold.unlock();
}

}  // namespace tarvik
