// The threads that run the host-side searches of every connection. A task
// finds an idle thread, or a new one is started, up to a bound well above
// the number of cores (searches mostly wait inside the SDK; 64, or
// TARVIK_SEARCH_THREADS); beyond it tasks wait their turn. A thread idle
// for kIdleMs ends. A task is asked whether it is still wanted before it
// runs, so a request whose wait has ended, or whose server has stopped,
// never starts a search. A task that outlives its requester keeps its
// thread until it returns.
//
// Each thread holds a reference to the library while it lives (see
// platform::StartPinnedThread): an unload the host asks for while a search
// is inside the SDK waits for that search and the thread's idle time, and
// no thread of ours is ever left in unmapped code.
#pragma once

#include <cstddef>
#include <memory>

namespace tarvik {

class PoolTask {
 public:
  virtual ~PoolTask() = default;
  // Whether the task is still wanted; a task that says yes is run.
  virtual bool Claim() = 0;
  virtual void Run() = 0;
};

class SearchPool {
 public:
  static constexpr size_t kDefaultBound = 64;
  static constexpr int kIdleMs = 2000;

  // The bound: TARVIK_SEARCH_THREADS when set (1 to 1024), else 64.
  SearchPool();
  explicit SearchPool(size_t bound);
  // Idle threads end; busy ones end after their task. Nothing waits: at
  // process exit the threads are left as they are.
  ~SearchPool();
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  // Hands a task over; false when no thread exists or can be had for it
  // and none may be started.
  bool Submit(std::shared_ptr<PoolTask> task);
  size_t Bound() const;
  // Threads alive now.
  size_t Threads() const;

 private:
  struct State;
  static void Loop(void* state);
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
