// The identification database's lock. Searches, counts and saves share
// it; changes take it alone. A change that waits goes first: sharers that
// come after it wait behind it, so that steady searches cannot starve it.
// Every wait has a bound: a change gives up after its bound (4700 ms by
// default: a search's whole wait and a stop's grace, by when a search that
// heeds its budget has let go) and fails; a sharer gives up at the time it
// names.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvik {

class DatabaseLock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultChangeBound{4700};

  std::chrono::milliseconds ChangeBound() const { return std::chrono::milliseconds(changeBoundMs_.load()); }
  // For tests that shorten the server's times.
  void SetChangeBound(std::chrono::milliseconds bound) { changeBoundMs_ = bound.count(); }
  bool LockShared(Clock::time_point until);
  void UnlockShared();
  bool Lock(Clock::time_point until);
  void Unlock();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int sharers_ = 0;
  int changesWaiting_ = 0;
  bool changing_ = false;
  std::atomic<std::chrono::milliseconds::rep> changeBoundMs_{kDefaultChangeBound.count()};
};

// Holds the lock, shared or alone, until the end of the scope, when it was
// had in time: test Held().
template <bool kShared>
class DatabaseHold {
 public:
  explicit DatabaseHold(DatabaseLock& lock) : DatabaseHold(lock, DatabaseLock::Clock::now() + lock.ChangeBound()) {}
  DatabaseHold(DatabaseLock& lock, DatabaseLock::Clock::time_point until)
      : lock_(lock), held_(kShared ? lock.LockShared(until) : lock.Lock(until)) {}
  ~DatabaseHold() {
    if (!held_) return;
    if (kShared) lock_.UnlockShared();
    else lock_.Unlock();
  }
  DatabaseHold(const DatabaseHold&) = delete;
  DatabaseHold& operator=(const DatabaseHold&) = delete;
  bool Held() const { return held_; }

 private:
  DatabaseLock& lock_;
  const bool held_;
};

using SharedDatabase = DatabaseHold<true>;
using DatabaseChange = DatabaseHold<false>;

}  // namespace tarvik
