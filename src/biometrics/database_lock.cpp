/*
 * Keeps a count of sharers, a count of waiting changes and a flag for the running one under a
 * short mutex; both sides wait on one condition variable until their deadline.
 */
#include "biometrics/database_lock.h"

namespace tarvik {

bool DatabaseLock::LockShared(Clock::time_point until) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!changed_.wait_until(hold, until, [&] { return !changing_ && changesWaiting_ == 0; })) return false;
  ++sharers_;
  return true;
}

void DatabaseLock::UnlockShared() {
  std::lock_guard<std::mutex> hold(lock_);
  // Earlier departures wake nobody, since a change needs sharers_ at 0.
  if (--sharers_ == 0) changed_.notify_all();
}

bool DatabaseLock::Lock(Clock::time_point until) {
  std::unique_lock<std::mutex> hold(lock_);
  ++changesWaiting_;
  const bool had = changed_.wait_until(hold, until, [&] { return !changing_ && sharers_ == 0; });
  // Dropped on a time-out too, or new sharers would stay blocked.
  --changesWaiting_;
  if (had) changing_ = true;
  else changed_.notify_all();  // sharers held back behind this change may go
  return had;
}

void DatabaseLock::Unlock() {
  std::lock_guard<std::mutex> hold(lock_);
  changing_ = false;
  changed_.notify_all();
}

}  // namespace tarvik
