// The pace at which the pieces of one frame arrive, for the reply pump. A
// reader that writes a long reply in bursts, or a line whose driver hands
// its bytes on in bursts, brings the next piece about as long after the
// last one as that one came after the one before. A wait that would end
// before the next piece is due costs a wake-up that finds nothing.
#pragma once

#include <chrono>

namespace tarvik {

class ArrivalPace {
 public:
  using Clock = std::chrono::steady_clock;

  // A piece arrived at `now`; `opens` when it is the first of a frame,
  // whose pace is then not known yet.
  void Arrived(Clock::time_point now, bool opens) {
    gap_ = opens ? Clock::duration::zero() : now - last_;
    last_ = now;
  }

  // The next piece is not due before `deadline`: the gap between the last
  // two pieces, counted from the last, ends after it.
  bool DueAfter(Clock::time_point deadline) const { return last_ + gap_ > deadline; }

 private:
  Clock::time_point last_{};
  Clock::duration gap_ = Clock::duration::zero();
};

}  // namespace tarvik
