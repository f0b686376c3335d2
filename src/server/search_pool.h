// The threads that run the host-side searches of every connection. A task
// finds an idle thread, or a new one is started, up to a bound well above
// the number of cores (searches mostly wait inside the SDK; 64, or
// TARVIK_SEARCH_THREADS); beyond it tasks wait their turn. A thread idle
// for kIdleMs ends. A task is asked whether it is still wanted before it
// runs, so a request whose wait has ended, or whose server has stopped,
// never starts a search. A task that outlives its requester keeps its
// thread until it returns.
//
// The server shuts the pool down when it stops: every thread ends and is
// joined then, but one whose task is still inside the SDK when the stop's
// grace ends, which is let go to end on its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace tarvik {

class PoolTask {
 public:
  virtual ~PoolTask() = default;
  // Whether the task is still wanted; a task that says yes is run.
  virtual bool Claim() = 0;
  // True once nobody waits for the task any more: it leaves the queue
  // unrun, so that tasks no thread gets to do not pile up.
  virtual bool Expired() const = 0;
  virtual void Run() = 0;
};

class SearchPool {
 public:
  static constexpr size_t kDefaultBound = 64;
  static constexpr int kIdleMs = 2000;

  // The bound: TARVIK_SEARCH_THREADS when set (1 to 1024), else 64.
  SearchPool();
  explicit SearchPool(size_t bound);
  // Waits for nothing: after a shutdown no thread is left but those let
  // go, and at process exit the threads are left as they are.
  ~SearchPool();
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  // Hands a task over; false when no thread exists or can be had for it
  // and none may be started (the task is then not kept).
  bool Submit(std::shared_ptr<PoolTask> task);
  // Ends every thread: tasks not started are dropped, idle threads end at
  // once, busy ones when their task returns, all waited for until `until`.
  // False when a task was still running then: its thread is let go, with
  // what it uses. The pool serves new tasks afterwards.
  bool Shutdown(std::chrono::steady_clock::time_point until);
  size_t Bound() const;
  // Threads alive now.
  size_t Threads() const;

 private:
  struct State;
  struct Worker;
  static void Loop(void* worker);
  const size_t bound_;
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
